// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Object model shared by the Core Foundation files of the stand-in.

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Type ids handed out by the *GetTypeID functions.
enum : CFTypeID {
  kTypeIDAllocator = 1,
  kTypeIDString,
  kTypeIDNumber,
  kTypeIDBoolean,
  kTypeIDData,
  kTypeIDArray,
  kTypeIDDictionary,
  kTypeIDURL,
  kTypeIDBundle,
};

constexpr CFIndex kImmortalRetainCount = 0x7FFFFFFF;

// Every object starts with this base.  Objects made at load time (constant
// strings, booleans, allocators) are immortal: retain and release leave them
// alone.
struct CFObject {
  static constexpr uint32_t kMagic = 0x43464F42;  // "CFOB"

  CFObject(CFTypeID type, CFAllocatorRef allocator, bool immortal = false)
      : mType(type), mAllocator(allocator), mImmortal(immortal) {}
  virtual ~CFObject() { mMagic = 0; }
  CFObject(const CFObject&) = delete;
  CFObject& operator=(const CFObject&) = delete;

  // Called only with an object of the same type id.
  virtual bool Equal(const CFObject& other) const { return this == &other; }
  virtual CFHashCode Hash() const { return reinterpret_cast<uintptr_t>(this); }
  virtual std::string Describe() const;

  uint32_t mMagic = kMagic;
  CFTypeID mType;
  std::atomic<CFIndex> mRefCount{1};
  CFAllocatorRef mAllocator;
  bool mImmortal;
};

// The object behind cf when it is one of ours of the given type, else null.
CFObject* AsObject(CFTypeRef cf);
template <typename T>
T* As(CFTypeRef cf, CFTypeID type) {
  CFObject* object = AsObject(cf);
  return object && object->mType == type ? static_cast<T*>(object) : nullptr;
}

// A new string object (one reference) holding UTF-8 text known to be valid.
CFStringRef MakeString(std::string_view utf8);
// The UTF-8 text of a string object; empty for anything else.
std::string StringText(CFTypeRef cf);
// The description of any value as text (CFCopyDescription's text).
std::string DescribeText(CFTypeRef cf);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points above U+10FFFF).
bool IsValidUTF8(std::string_view bytes);
CFHashCode HashBytes(const void* bytes, size_t length);

// Reads an XML property list; null when malformed.
CFPropertyListRef ParsePropertyList(const char* bytes, size_t length);

// Owns one reference, released at scope end.
class CFHolder {
public:
  CFHolder() = default;
  explicit CFHolder(CFTypeRef cf) : mRef(cf) {}
  ~CFHolder() {
    if (mRef) CFRelease(mRef);
  }
  CFHolder(const CFHolder&) = delete;
  CFHolder& operator=(const CFHolder&) = delete;
  CFTypeRef Get() const { return mRef; }
  CFTypeRef Release() {
    CFTypeRef ref = mRef;
    mRef = nullptr;
    return ref;
  }
  void Reset(CFTypeRef cf) {
    if (mRef) CFRelease(mRef);
    mRef = cf;
  }

private:
  CFTypeRef mRef = nullptr;
};

// Appends one Unicode code point to out as UTF-8 (the caller has checked it).
inline void AppendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
