// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Data, arrays and dictionaries.  Arrays and dictionaries call their
// callbacks to retain and release what they hold, to compare and hash keys
// and to describe their contents.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "CFInternal.h"

namespace {

// Keeps raw pointers in standard containers and lets callback tables decide what ownership,
// equality and hashing mean. Public functions first narrow the reference with an As helper,
// mutating ones demanding a mutable object, then check their arguments; a wrong type, an immutable
// target or a bad index leads to no change or an empty answer. When entries change, new ones are
// retained before they go in and old ones released after they leave, since a release can destroy
// the value and run other code. The kCFType tables map these steps to CFRetain, CFRelease and
// CFEqual. Locking is left to the caller.
const void* TypeRetain(CFAllocatorRef, const void* value) { return CFRetain(value); }
void TypeRelease(CFAllocatorRef, const void* value) { CFRelease(value); }

std::string DescribeWith(CFStringRef (*copyDescription)(const void*), const void* value) {
  // Without a callback the pointer is printed, so collections of plain pointers can still be
  // described.
  if (!copyDescription) {
    char text[64];
    std::snprintf(text, sizeof text, "<%p>", value);
    return text;
  }
  CFHolder description(copyDescription(value));
  return StringText(description.Get());
}

std::string Indent(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    // "a\nb" becomes "a\n    b": the first line stays where the caller puts it and later ones move
    // four spaces, so each nesting level adds four more.
    if (c == '\n') out += "    ";
  }
  return out;
}

}  // namespace

// Null elements work with this table, since CFRetain returns null unchanged and CFRelease ignores
// it.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, TypeRetain, TypeRelease, CFCopyDescription, CFEqual};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,         TypeRetain, TypeRelease,
                                                                CFCopyDescription, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, TypeRetain, TypeRelease, CFCopyDescription,
                                                                    CFEqual};

// ======================================================================= data

struct __CFData : CFObject {
  __CFData(CFAllocatorRef allocator, bool mutableData)
      : CFObject(kTypeIDData, allocator), mMutable(mutableData) {}
  bool Equal(const CFObject& other) const override {
    // Length and content decide; mMutable plays no part, so mutable and immutable data with the
    // same bytes are equal.
    return mBytes == static_cast<const __CFData&>(other).mBytes;
  }
  // At most the first 80 bytes count, which bounds the cost. Equal data still hashes equally; two
  // blocks of 100 bytes differing just at index 90 share a hash and are told apart by Equal.
  CFHashCode Hash() const override { return HashBytes(mBytes.data(), std::min<size_t>(mBytes.size(), 80)); }
  std::string Describe() const override {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "<";
    // Up to 1024 bytes become at most 2048 digits; longer data ends in "..." so a cut is visible.
    size_t shown = std::min<size_t>(mBytes.size(), 1024);
    for (size_t i = 0; i < shown; ++i) {
      // High half first: the byte 0xa7 gives "a" from 0xa7 >> 4 = 10, then "7" from 0xa7 & 15 = 7.
      out += kHex[mBytes[i] >> 4];
      out += kHex[mBytes[i] & 15];
    }
    if (shown < mBytes.size()) out += "...";
    return out + ">";
  }
  std::vector<UInt8> mBytes;
  bool mMutable;
};

namespace {
__CFData* AsData(CFTypeRef cf) { return As<__CFData>(cf, kTypeIDData); }
// The run-time flag decides, not the static type, so an immutable object cast to the mutable
// reference type comes back as null and the mutating calls leave it alone.
__CFData* AsMutableData(CFTypeRef cf) {
  __CFData* data = AsData(cf);
  return data && data->mMutable ? data : nullptr;
}
// Gives empty data a non-null address, so a null from CFDataGetBytePtr means that the reference
// was not data at all.
const UInt8 kNoBytes[1] = {0};
}  // namespace

CFTypeID CFDataGetTypeID(void) { return kTypeIDData; }

CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length) {
  // A null pointer is accepted together with length 0 and gives an empty object.
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  auto* data = new __CFData(alloc, false);
  if (length > 0) data->mBytes.assign(bytes, bytes + length);
  return data;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity) {
  // The capacity is tested for being negative and otherwise unused: it neither reserves memory nor
  // limits growth. The mutable arrays and dictionaries treat it the same way.
  if (capacity < 0) return nullptr;
  return new __CFData(alloc, true);
}

CFIndex CFDataGetLength(CFDataRef data) {
  __CFData* d = AsData(data);
  return d ? static_cast<CFIndex>(d->mBytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
  __CFData* d = AsData(data);
  if (!d) return nullptr;
  return d->mBytes.empty() ? kNoBytes : d->mBytes.data();
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
  __CFData* d = AsMutableData(data);
  // The pointer holds until the next append or change of length, which may move the storage.
  return d ? d->mBytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
  __CFData* d = AsData(data);
  if (!d || !buffer || range.location < 0 || range.length <= 0) return;
  auto size = static_cast<CFIndex>(d->mBytes.size());
  if (range.location >= size) return;
  // The request is cut to what exists: with 10 bytes, location 8 and length 5, min(5, 10 - 8) = 2
  // bytes are copied. The caller is not told the count, and the rest of the buffer stays as it
  // was.
  CFIndex count = std::min(range.length, size - range.location);
  std::memcpy(buffer, d->mBytes.data() + range.location, static_cast<size_t>(count));
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
  __CFData* d = AsMutableData(data);
  if (!d || !bytes || length <= 0) return;
  d->mBytes.insert(d->mBytes.end(), bytes, bytes + length);
}

void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
  __CFData* d = AsMutableData(data);
  if (!d || length < 0) return;
  // Growing fills with zeros, so going from 3 to 5 bytes adds two zero bytes; shrinking drops the
  // tail.
  d->mBytes.resize(static_cast<size_t>(length), 0);
}

// ===================================================================== arrays

struct __CFArray : CFObject {
  __CFArray(CFAllocatorRef allocator, const CFArrayCallBacks* callBacks, bool mutableArray)
      : CFObject(kTypeIDArray, allocator), mMutable(mutableArray) {
    // The table is copied, so the caller's may go away afterwards. With a null table the default
    // of null callbacks stays: nothing is retained or released, and values compare by address.
    if (callBacks) mCallBacks = *callBacks;
  }
  ~__CFArray() override {
    for (const void* value : mValues) Release(value);
  }

  // What the callback returns is what gets stored, and it need not be the pointer passed in;
  // callers must therefore use the result.
  const void* Retain(const void* value) const {
    return mCallBacks.retain ? mCallBacks.retain(mAllocator, value) : value;
  }
  void Release(const void* value) const {
    if (mCallBacks.release) mCallBacks.release(mAllocator, value);
  }
  bool ValuesEqual(const void* a, const void* b) const {
    // The same pointer counts as equal without asking the callback, which also covers two null
    // elements.
    return a == b || (mCallBacks.equal && mCallBacks.equal(a, b));
  }

  bool Equal(const CFObject& other) const override {
    const auto& that = static_cast<const __CFArray&>(other);
    if (mValues.size() != that.mValues.size()) return false;
    // Elements are compared in order with this array's callback; the other array's table is not
    // consulted. The size test above keeps the index valid for both.
    for (size_t i = 0; i < mValues.size(); ++i)
      if (!ValuesEqual(mValues[i], that.mValues[i])) return false;
    return true;
  }
  // The count is enough for a valid hash, because equal arrays have equal counts, and the array
  // callbacks offer no hash for elements. Arrays of the same length all collide.
  CFHashCode Hash() const override { return mValues.size(); }
  std::string Describe() const override {
    std::string out = "(";
    for (size_t i = 0; i < mValues.size(); ++i) {
      // Elements a and b come out as "(", "    a,", "    b" and ")" on four lines; an empty array
      // is "()".
      out += i ? ",\n    " : "\n    ";
      out += Indent(DescribeWith(mCallBacks.copyDescription, mValues[i]));
    }
    return out + (mValues.empty() ? ")" : "\n)");
  }

  CFArrayCallBacks mCallBacks = {0, nullptr, nullptr, nullptr, nullptr};
  std::vector<const void*> mValues;
  bool mMutable;
};

namespace {
__CFArray* AsArray(CFTypeRef cf) { return As<__CFArray>(cf, kTypeIDArray); }
__CFArray* AsMutableArray(CFTypeRef cf) {
  __CFArray* array = AsArray(cf);
  return array && array->mMutable ? array : nullptr;
}
}  // namespace

CFTypeID CFArrayGetTypeID(void) { return kTypeIDArray; }

CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  auto* array = new __CFArray(alloc, callBacks, false);
  array->mValues.reserve(static_cast<size_t>(numValues));
  for (CFIndex i = 0; i < numValues; ++i) array->mValues.push_back(array->Retain(values[i]));
  return array;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity, const CFArrayCallBacks* callBacks) {
  if (capacity < 0) return nullptr;
  return new __CFArray(alloc, callBacks, true);
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
  __CFArray* a = AsArray(theArray);
  return a ? static_cast<CFIndex>(a->mValues.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
  __CFArray* a = AsArray(theArray);
  // Null is also the answer for a stored null, so a caller that needs to tell them apart has to
  // check the index against CFArrayGetCount.
  if (!a || idx < 0 || idx >= static_cast<CFIndex>(a->mValues.size())) return nullptr;
  return a->mValues[static_cast<size_t>(idx)];
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
  __CFArray* a = AsMutableArray(theArray);
  if (a) a->mValues.push_back(a->Retain(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
  __CFArray* a = AsMutableArray(theArray);
  // An index equal to the count is allowed and appends: with 3 values, 0 to 3 are accepted.
  if (!a || idx < 0 || idx > static_cast<CFIndex>(a->mValues.size())) return;
  a->mValues.insert(a->mValues.begin() + idx, a->Retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
  __CFArray* a = AsMutableArray(theArray);
  if (!a || idx < 0 || idx > static_cast<CFIndex>(a->mValues.size())) return;
  // Retained before the old value is released, so storing the element that is already there cannot
  // drop its last reference in between.
  const void* retained = a->Retain(value);
  // Setting just past the end extends the array by one and has no old value to release.
  if (idx == static_cast<CFIndex>(a->mValues.size())) {
    a->mValues.push_back(retained);
    return;
  }
  const void* old = a->mValues[static_cast<size_t>(idx)];
  a->mValues[static_cast<size_t>(idx)] = retained;
  a->Release(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
  __CFArray* a = AsMutableArray(theArray);
  if (!a || idx < 0 || idx >= static_cast<CFIndex>(a->mValues.size())) return;
  // Kept aside so that the element has left the array before its release runs code that might look
  // at the array.
  const void* old = a->mValues[static_cast<size_t>(idx)];
  a->mValues.erase(a->mValues.begin() + idx);
  a->Release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
  __CFArray* a = AsMutableArray(theArray);
  if (!a) return;
  std::vector<const void*> old;
  // After the swap the array is already empty while the callbacks run, and the loop walks a vector
  // they cannot reach through it.
  old.swap(a->mValues);
  for (const void* value : old) a->Release(value);
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value) {
  __CFArray* a = AsArray(theArray);
  if (!a || range.location < 0 || range.length < 0) return kCFNotFound;
  auto size = static_cast<CFIndex>(a->mValues.size());
  if (range.location >= size) return kCFNotFound;
  // With 5 values, location 3 and length 10, end is 3 + min(10, 2) = 5, so indexes 3 and 4 are
  // searched.
  CFIndex end = range.location + std::min(range.length, size - range.location);  // no overflow for any length
  for (CFIndex i = range.location; i < end; ++i)
    if (a->ValuesEqual(a->mValues[static_cast<size_t>(i)], value)) return i;
  return kCFNotFound;
}

// =============================================================== dictionaries

struct __CFDictionary : CFObject {
  struct KeyHash {
    // Points at the owning dictionary's table instead of copying it, so the map can be constructed
    // before the table is filled. The dictionary must stay at its address while the map exists.
    const CFDictionaryKeyCallBacks* mCallBacks;
    size_t operator()(const void* key) const {
      // Without a hash callback the address serves. A table that supplies equal but no hash would
      // put equal keys at different addresses into different hashes, so the two belong together.
      return mCallBacks->hash ? mCallBacks->hash(key) : reinterpret_cast<uintptr_t>(key);
    }
  };
  struct KeyEqual {
    const CFDictionaryKeyCallBacks* mCallBacks;
    bool operator()(const void* a, const void* b) const {
      return a == b || (mCallBacks->equal && mCallBacks->equal(a, b));
    }
  };
  using Map = std::unordered_map<const void*, const void*, KeyHash, KeyEqual>;

  __CFDictionary(CFAllocatorRef allocator, const CFDictionaryKeyCallBacks* keyCallBacks,
                 const CFDictionaryValueCallBacks* valueCallBacks, bool mutableDictionary)
      : CFObject(kTypeIDDictionary, allocator),
        mMap(0, KeyHash{&mKeyCallBacks}, KeyEqual{&mKeyCallBacks}),
        mMutable(mutableDictionary) {
    // The map above already points at this table; filling it now is in time because no key has
    // been hashed yet.
    if (keyCallBacks) mKeyCallBacks = *keyCallBacks;
    if (valueCallBacks) mValueCallBacks = *valueCallBacks;
  }
  ~__CFDictionary() override { Clear(); }

  const void* RetainKey(const void* key) const {
    return mKeyCallBacks.retain ? mKeyCallBacks.retain(mAllocator, key) : key;
  }
  void ReleaseKey(const void* key) const {
    if (mKeyCallBacks.release) mKeyCallBacks.release(mAllocator, key);
  }
  const void* RetainValue(const void* value) const {
    return mValueCallBacks.retain ? mValueCallBacks.retain(mAllocator, value) : value;
  }
  void ReleaseValue(const void* value) const {
    if (mValueCallBacks.release) mValueCallBacks.release(mAllocator, value);
  }

  // The key must be absent. For a key already present emplace would add nothing, although both
  // callbacks had already retained, so callers look the key up first.
  void Insert(const void* key, const void* value) { mMap.emplace(RetainKey(key), RetainValue(value)); }
  // Changes the value and leaves the stored key object in place. Retaining before releasing keeps
  // a value alive when it replaces itself.
  void Replace(Map::iterator it, const void* value) {
    const void* old = it->second;
    it->second = RetainValue(value);
    ReleaseValue(old);
  }
  void Clear() {
    // The temporary map gets the same functors because swap exchanges them along with the entries.
    // Afterwards the dictionary is empty while the release callbacks run.
    Map old(0, KeyHash{&mKeyCallBacks}, KeyEqual{&mKeyCallBacks});
    old.swap(mMap);
    for (auto& [key, value] : old) {
      ReleaseKey(key);
      ReleaseValue(value);
    }
  }

  bool Equal(const CFObject& other) const override {
    const auto& that = static_cast<const __CFDictionary&>(other);
    if (mMap.size() != that.mMap.size()) return false;
    for (const auto& [key, value] : mMap) {
      // Whether a key matches is decided by the other dictionary's key callbacks, and values are
      // compared with this one's. Equal sizes were checked first, so finding every key here is
      // enough.
      auto found = that.mMap.find(key);
      if (found == that.mMap.end()) return false;
      if (value != found->second && !(mValueCallBacks.equal && mValueCallBacks.equal(value, found->second)))
        return false;
    }
    return true;
  }
  // Like arrays, dictionaries hash by count: equal ones agree, and ones of the same size collide.
  CFHashCode Hash() const override { return mMap.size(); }
  std::string Describe() const override {
    std::string out = "{";
    // Entries come in the map's iteration order, which is unspecified, so the text is not suited
    // to comparing dictionaries.
    for (const auto& [key, value] : mMap) {
      out += "\n    " + Indent(DescribeWith(mKeyCallBacks.copyDescription, key)) + " = " +
             Indent(DescribeWith(mValueCallBacks.copyDescription, value)) + ";";
    }
    return out + (mMap.empty() ? "}" : "\n}");
  }

  // Declared before mMap, so this initialiser runs before the map is built and the table outlives
  // the map on destruction.
  CFDictionaryKeyCallBacks mKeyCallBacks = {0, nullptr, nullptr, nullptr, nullptr, nullptr};
  CFDictionaryValueCallBacks mValueCallBacks = {0, nullptr, nullptr, nullptr, nullptr};
  Map mMap;
  bool mMutable;
};

namespace {
__CFDictionary* AsDictionary(CFTypeRef cf) { return As<__CFDictionary>(cf, kTypeIDDictionary); }
__CFDictionary* AsMutableDictionary(CFTypeRef cf) {
  __CFDictionary* dictionary = AsDictionary(cf);
  return dictionary && dictionary->mMutable ? dictionary : nullptr;
}
}  // namespace

CFTypeID CFDictionaryGetTypeID(void) { return kTypeIDDictionary; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  if (numValues < 0 || ((!keys || !values) && numValues > 0)) return nullptr;
  auto* dictionary = new __CFDictionary(alloc, keyCallBacks, valueCallBacks, false);
  for (CFIndex i = 0; i < numValues; ++i) {
    // A repeated key keeps its first key object and takes the last value: keys k, k with values 1,
    // 2 give one entry, k = 2.
    auto found = dictionary->mMap.find(keys[i]);
    if (found == dictionary->mMap.end()) dictionary->Insert(keys[i], values[i]);
    else dictionary->Replace(found, values[i]);
  }
  return dictionary;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  if (capacity < 0) return nullptr;
  return new __CFDictionary(alloc, keyCallBacks, valueCallBacks, true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                                     CFDictionaryRef theDict) {
  __CFDictionary* source = AsDictionary(theDict);
  if (!source || capacity < 0) return nullptr;
  // The constructor copies both tables, so the copy does not depend on the source staying alive.
  auto* copy = new __CFDictionary(alloc, &source->mKeyCallBacks, &source->mValueCallBacks, true);
  // The source's keys are already distinct under the same callbacks, so Insert's condition holds
  // without a lookup. Keys and values are retained through the callbacks, not cloned by this code.
  for (const auto& [key, value] : source->mMap) copy->Insert(key, value);
  return copy;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
  __CFDictionary* d = AsDictionary(theDict);
  return d ? static_cast<CFIndex>(d->mMap.size()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
  const void* value = nullptr;
  // The result stays null when the key is absent. A stored null looks the same, and
  // CFDictionaryGetValueIfPresent tells the two apart. The value is returned without a new
  // reference.
  CFDictionaryGetValueIfPresent(theDict, key, &value);
  return value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value) {
  __CFDictionary* d = AsDictionary(theDict);
  if (!d) return false;
  auto found = d->mMap.find(key);
  if (found == d->mMap.end()) return false;
  // Written just when the key is found, so the caller's variable keeps its old content otherwise.
  // CFDictionaryContainsKey passes null here because it needs only the answer.
  if (value) *value = found->second;
  return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
  return CFDictionaryGetValueIfPresent(theDict, key, nullptr);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* d = AsMutableDictionary(theDict);
  if (!d) return;
  auto found = d->mMap.find(key);
  if (found == d->mMap.end()) d->Insert(key, value);
  else d->Replace(found, value);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* d = AsMutableDictionary(theDict);
  // An existing entry wins: adding k = 2 where k = 1 is stored leaves 1, whereas
  // CFDictionarySetValue would store 2.
  if (d && d->mMap.find(key) == d->mMap.end()) d->Insert(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* d = AsMutableDictionary(theDict);
  if (!d) return;
  auto found = d->mMap.find(key);
  // The counterpart of adding: an absent key stays absent and the value is not retained.
  if (found != d->mMap.end()) d->Replace(found, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
  __CFDictionary* d = AsMutableDictionary(theDict);
  if (!d) return;
  auto found = d->mMap.find(key);
  if (found == d->mMap.end()) return;
  // Both pointers are saved because erase invalidates the iterator. The entry leaves the map
  // before the releases, so the map never holds a key that may already be destroyed.
  const void* oldKey = found->first;
  const void* oldValue = found->second;
  d->mMap.erase(found);
  d->ReleaseKey(oldKey);
  d->ReleaseValue(oldValue);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
  __CFDictionary* d = AsMutableDictionary(theDict);
  if (d) d->Clear();
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
  __CFDictionary* d = AsDictionary(theDict);
  if (!d) return;
  size_t i = 0;
  // Each non-null array needs room for CFDictionaryGetCount entries. The same index in both arrays
  // belongs to one entry, and nothing is retained for the caller.
  for (const auto& [key, value] : d->mMap) {
    if (keys) keys[i] = key;
    if (values) values[i] = value;
    ++i;
  }
}

void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void* context) {
  __CFDictionary* d = AsDictionary(theDict);
  if (!d || !applier) return;
  // A snapshot, so that the applier may look values up.
  std::vector<std::pair<const void*, const void*>> entries(d->mMap.begin(), d->mMap.end());
  // Entries the applier adds or removes do not change which pairs it is called with. The snapshot
  // takes no references of its own, so the entries must stay alive until their turn.
  for (const auto& [key, value] : entries) applier(key, value, context);
}
