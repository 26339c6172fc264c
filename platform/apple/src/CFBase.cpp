// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Reference counting, allocators, booleans and the operations every object
// answers (equality, hash, description).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CFInternal.h"

// Gives objects their shared rules for lifetime, identity and description. References pass through
// AsObject, which answers null for a null pointer or one without the magic tag, so a call such as
// CFRelease simply ignores them; after that the call works on the object's count, type or virtual
// methods. Allocators and booleans are immortal singletons that retain and release leave alone.
// The exported constants copy pointers initialised further up, which works because initialisation
// within one source file follows the order of definition, so the constants must stay below the
// objects.
struct __CFAllocator : CFObject {
  explicit __CFAllocator(bool allocatesNothing)
      : CFObject(kTypeIDAllocator, nullptr, true), mAllocatesNothing(allocatesNothing) {}
  std::string Describe() const override { return mAllocatesNothing ? "<CFAllocator null>" : "<CFAllocator>"; }
  bool mAllocatesNothing;
};

struct __CFBoolean : CFObject {
  explicit __CFBoolean(bool value) : CFObject(kTypeIDBoolean, nullptr, true), mValue(value) {}
  std::string Describe() const override { return mValue ? "true" : "false"; }
  CFHashCode Hash() const override { return mValue ? 1 : 0; }
  bool mValue;
};

namespace {
// Made once and never destroyed, so they stay valid during exit.
__CFAllocator* const gSystemAllocator = new __CFAllocator(false);
// Hands out no memory and frees none, which suits a buffer that something else owns.
__CFAllocator* const gNullAllocator = new __CFAllocator(true);
__CFBoolean* const gTrue = new __CFBoolean(true);
__CFBoolean* const gFalse = new __CFBoolean(false);
}  // namespace

// This constant is null, so it differs from what CFAllocatorGetDefault returns. Both still lead to
// malloc, because CFAllocatorAllocate singles out just the null allocator.
const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFAllocatorRef kCFAllocatorSystemDefault = gSystemAllocator;
const CFAllocatorRef kCFAllocatorMalloc = gSystemAllocator;
const CFAllocatorRef kCFAllocatorNull = gNullAllocator;
const CFBooleanRef kCFBooleanTrue = gTrue;
const CFBooleanRef kCFBooleanFalse = gFalse;

std::string CFObject::Describe() const {
  char text[64];
  std::snprintf(text, sizeof text, "<CFType %p>", static_cast<const void*>(this));
  return text;
}

CFObject* AsObject(CFTypeRef cf) {
  if (!cf) return nullptr;
  auto* object = static_cast<CFObject*>(const_cast<void*>(cf));
  // The tag is read through the pointer, so cf must at least point to readable memory; a mismatch
  // then marks a foreign object.
  return object->mMagic == CFObject::kMagic ? object : nullptr;
}

CFHashCode HashBytes(const void* bytes, size_t length) {
  // FNV-1a over the bytes.
  uint64_t hash = 1469598103934665603ULL;
  const auto* p = static_cast<const unsigned char*>(bytes);
  // With length 0 the loop reads nothing, so bytes may be null and the starting value is the
  // result.
  for (size_t i = 0; i < length; ++i) {
    hash ^= p[i];
    hash *= 1099511628211ULL;
  }
  return static_cast<CFHashCode>(hash);
}

std::string DescribeText(CFTypeRef cf) {
  if (!cf) return "(null)";
  CFObject* object = AsObject(cf);
  if (!object) {
    char text[64];
    std::snprintf(text, sizeof text, "<%p>", cf);
    return text;
  }
  return object->Describe();
}

// ------------------------------------------------------------------ allocators

CFTypeID CFAllocatorGetTypeID(void) { return kTypeIDAllocator; }

CFAllocatorRef CFAllocatorGetDefault(void) { return gSystemAllocator; }

void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags) {
  if (size <= 0 || allocator == gNullAllocator) return nullptr;
  return std::malloc(static_cast<size_t>(size));
}

void CFAllocatorDeallocate(CFAllocatorRef allocator, void* ptr) {
  if (allocator == gNullAllocator) return;
  std::free(ptr);
}

// ------------------------------------------------------------------ any type

CFTypeRef CFRetain(CFTypeRef cf) {
  CFObject* object = AsObject(cf);
  // Relaxed order is enough to add a reference: the caller already holds one, so the count cannot
  // reach zero meanwhile.
  if (object && !object->mImmortal) object->mRefCount.fetch_add(1, std::memory_order_relaxed);
  return cf;
}

void CFRelease(CFTypeRef cf) {
  CFObject* object = AsObject(cf);
  if (!object || object->mImmortal) return;
  // fetch_sub returns the count before the decrement: from 2 it leaves 1 and the object lives,
  // from 1 the last reference is gone. The acquire-release order makes writes by other threads
  // that released earlier visible before the destructor runs.
  if (object->mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  CFObject* object = AsObject(cf);
  if (!object) return 0;
  if (object->mImmortal) return kImmortalRetainCount;
  return object->mRefCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  CFObject* object = AsObject(cf);
  return object ? object->mType : 0;
}

CFAllocatorRef CFGetAllocator(CFTypeRef cf) {
  CFObject* object = AsObject(cf);
  return object ? object->mAllocator : nullptr;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  // Identity settles the answer without calling Equal, except that two nulls compare as false.
  if (cf1 == cf2) return cf1 != nullptr;
  CFObject* a = AsObject(cf1);
  CFObject* b = AsObject(cf2);
  // Overrides of Equal cast their argument without checking it, so the types have to match before
  // the call.
  if (!a || !b || a->mType != b->mType) return false;
  return a->Equal(*b);
}

CFHashCode CFHash(CFTypeRef cf) {
  CFObject* object = AsObject(cf);
  return object ? object->Hash() : 0;
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
  // Null is returned for null here, although DescribeText has the text "(null)" for it, which
  // CFShow prints.
  if (!AsObject(cf)) return nullptr;
  return MakeString(DescribeText(cf));
}

CFStringRef CFCopyTypeIDDescription(CFTypeID typeID) {
  switch (typeID) {
    case kTypeIDAllocator: return MakeString("CFAllocator");
    case kTypeIDString: return MakeString("CFString");
    case kTypeIDNumber: return MakeString("CFNumber");
    case kTypeIDBoolean: return MakeString("CFBoolean");
    case kTypeIDData: return MakeString("CFData");
    case kTypeIDArray: return MakeString("CFArray");
    case kTypeIDDictionary: return MakeString("CFDictionary");
    case kTypeIDURL: return MakeString("CFURL");
    case kTypeIDBundle: return MakeString("CFBundle");
    default: return nullptr;
  }
}

void CFShow(CFTypeRef obj) {
  std::string text = DescribeText(obj);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// ------------------------------------------------------------------ booleans

CFTypeID CFBooleanGetTypeID(void) { return kTypeIDBoolean; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  auto* object = As<__CFBoolean>(boolean, kTypeIDBoolean);
  return object && object->mValue;
}

// ------------------------------------------------------------------ run loops
// Listener calls take a run loop; events are delivered synchronously, so
// a token is enough.

namespace {
struct RunLoopToken {
  int mUnused = 0;
};
RunLoopToken gRunLoopToken;
}  // namespace

// Both run loop calls return the same address on every thread, so comparing current with main
// gives equal everywhere.
CFRunLoopRef CFRunLoopGetCurrent(void) { return reinterpret_cast<CFRunLoopRef>(&gRunLoopToken); }
CFRunLoopRef CFRunLoopGetMain(void) { return reinterpret_cast<CFRunLoopRef>(&gRunLoopToken); }
