// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Core Foundation objects: reference counts, collection callbacks, number
// conversions, strings and formats, URLs.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Makes a CFString comparable with EXPECT_EQ and does not release it, so ownership stays with the
// caller. A null string and one that cannot be converted come back as marker texts, so a failed
// creation shows up as a readable mismatch.
std::string Text(CFStringRef s) {
  if (!s) return "<null>";
  char buffer[1024];
  // The characters are copied into the returned std::string before the local buffer goes away. At
  // most 1023 bytes of UTF-8 fit, since the closing zero needs the last one.
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<too long>";
}

// Releases the owned object at scope end.
struct Owned {
  // Takes over the caller's reference without retaining it, so pass only results of Create or Copy
  // functions. A borrowed reference would be released once too often.
  explicit Owned(CFTypeRef r) : ref(r) {}
  ~Owned() {
    // Creation functions can return null, and CFRelease must not be given null.
    if (ref) CFRelease(ref);
  }
  // A copy would release the same single reference a second time.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  CFTypeRef ref;
};

// The number copies the value during the call, so the address of a parameter is enough. The caller
// owns the result, as with Str below.
CFNumberRef Int32(int32_t v) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v); }
// Returns null when the bytes are not valid UTF-8, which EncodingsAndLengths relies on.
CFStringRef Str(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8); }

}  // namespace

TEST(CFBase, RetainReleaseAndTypeIds) {
  CFStringRef s = Str("hello");
  EXPECT_EQ(CFGetRetainCount(s), 1);
  EXPECT_EQ(CFRetain(s), s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  EXPECT_EQ(CFGetRetainCount(s), 1);

  // These wrappers release their objects when the test ends, even after a failed expectation. The
  // mutable array and dictionary are checked against the same type ids that immutable ones have.
  Owned n(Int32(7));
  Owned d(CFDataCreate(nullptr, nullptr, 0));
  Owned a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  Owned m(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
  EXPECT_EQ(CFGetTypeID(n.ref), CFNumberGetTypeID());
  EXPECT_EQ(CFGetTypeID(d.ref), CFDataGetTypeID());
  EXPECT_EQ(CFGetTypeID(a.ref), CFArrayGetTypeID());
  EXPECT_EQ(CFGetTypeID(m.ref), CFDictionaryGetTypeID());
  EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
  EXPECT_NE(CFStringGetTypeID(), CFNumberGetTypeID());
  // Drops the last reference, so the type checks on s have to come before this line.
  CFRelease(s);

  // Constant strings are shared per text and outlive any release.
  CFStringRef c1 = CFSTR("constant");
  // Compares addresses, not contents: both uses of the same literal text must yield one object.
  EXPECT_EQ(c1, CFSTR("constant"));
  CFRelease(c1);
  CFRelease(c1);
  EXPECT_EQ(Text(c1), "constant");
  // The temporary Owned lives until the end of the full expression, so its string is still valid
  // while CFEqual reads it.
  EXPECT_TRUE(CFEqual(c1, Owned(Str("constant")).ref));
}

// Objects that compare equal must also hash alike, or a dictionary would miss a key that is equal
// to a stored one. Integer 3 and floating 3.0 are the pair that could break this.
TEST(CFBase, EqualityAndHashAcrossTypes) {
  int32_t three = 3;
  double threeF = 3.0;
  Owned i(CFNumberCreate(nullptr, kCFNumberSInt32Type, &three));
  Owned f(CFNumberCreate(nullptr, kCFNumberFloat64Type, &threeF));
  EXPECT_TRUE(CFEqual(i.ref, f.ref));
  EXPECT_EQ(CFHash(i.ref), CFHash(f.ref));
  // Equality needs the same kind of object: the number 3 and the text "3" differ.
  EXPECT_FALSE(CFEqual(i.ref, Owned(Str("3")).ref));
  // Two nulls are not equal to each other; the call simply returns false.
  EXPECT_FALSE(CFEqual(nullptr, nullptr));

  const UInt8 bytes[] = {1, 2, 3};
  Owned d1(CFDataCreate(nullptr, bytes, 3));
  Owned d2(CFDataCreate(nullptr, bytes, 3));
  Owned d3(CFDataCreate(nullptr, bytes, 2));
  EXPECT_TRUE(CFEqual(d1.ref, d2.ref));
  EXPECT_FALSE(CFEqual(d1.ref, d3.ref));
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(d3.ref)), 2);
  EXPECT_EQ(CFDataGetBytePtr(static_cast<CFDataRef>(d1.ref))[2], 3);
  // A null pointer is accepted only with length 0, as in RetainReleaseAndTypeIds. Here four bytes
  // are promised without a source, so no object is made and nothing needs releasing.
  EXPECT_EQ(CFDataCreate(nullptr, nullptr, 4), nullptr);
  EXPECT_EQ(CFDataCreate(nullptr, bytes, -1), nullptr);
}

// Follows the counts through set, replace, remove and destruction. Each object starts at 1 for the
// test's own reference, so a count of 2 means that the dictionary holds it as well.
TEST(CFDictionary, TypeCallbacksRetainKeysAndValues) {
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef key = Str("version");
  CFNumberRef v1 = Int32(1);
  CFNumberRef v2 = Int32(2);

  CFDictionarySetValue(dict, key, v1);
  EXPECT_EQ(CFGetRetainCount(key), 2);
  EXPECT_EQ(CFGetRetainCount(v1), 2);
  // An equal key made separately finds the value (CFEqual and CFHash).
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("version")), v1);

  CFDictionarySetValue(dict, CFSTR("version"), v2);  // replaces the value, keeps the key
  EXPECT_EQ(CFDictionaryGetCount(dict), 1);
  // The replaced value lost the dictionary's reference (2 to 1) and the new one gained it (1 to
  // 2). The key stays at 2 because the entry still uses the first key object, not the constant
  // passed in the second call.
  EXPECT_EQ(CFGetRetainCount(v1), 1);
  EXPECT_EQ(CFGetRetainCount(v2), 2);
  EXPECT_EQ(CFGetRetainCount(key), 2);

  CFDictionaryAddValue(dict, key, v1);  // present: no change
  EXPECT_EQ(CFDictionaryGetValue(dict, key), v2);
  // Replace acts only on a key that is present, the reverse of Add, so no entry appears.
  CFDictionaryReplaceValue(dict, CFSTR("absent"), v1);
  EXPECT_FALSE(CFDictionaryContainsKey(dict, CFSTR("absent")));

  CFDictionaryRemoveValue(dict, key);
  EXPECT_EQ(CFDictionaryGetCount(dict), 0);
  EXPECT_EQ(CFGetRetainCount(key), 1);
  EXPECT_EQ(CFGetRetainCount(v2), 1);

  // Fills the dictionary again so that the release below has an entry to let go of.
  CFDictionarySetValue(dict, key, v2);
  CFRelease(dict);  // releases what it held
  EXPECT_EQ(CFGetRetainCount(key), 1);
  EXPECT_EQ(CFGetRetainCount(v2), 1);
  CFRelease(key);
  CFRelease(v1);
  CFRelease(v2);
}

namespace {
// Custom key callbacks: keys are C strings compared without case; every
// retain and release is counted.
int gKeyRetains = 0;
// Global because the callbacks get no context pointer; a test has to reset both counters before
// use.
int gKeyReleases = 0;
// The returned pointer is what the dictionary stores as its key. Returning v unchanged means no
// copy is made, so the key text must outlive the entry; the test passes string literals.
const void* CountRetain(CFAllocatorRef, const void* v) {
  ++gKeyRetains;
  return v;
}
void CountRelease(CFAllocatorRef, const void*) { ++gKeyReleases; }
Boolean NoCaseEqual(const void* a, const void* b) {
  return strcasecmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}
// Lowers each letter before mixing it in, so that keys equal under NoCaseEqual get the same hash.
// "Ab" and "AB" both give 97 * 31 + 98 = 3105. Changing only one of the two functions would make
// lookups fail.
CFHashCode NoCaseHash(const void* v) {
  CFHashCode h = 0;
  for (const char* p = static_cast<const char*>(v); *p; ++p) h = h * 31 + static_cast<CFHashCode>(tolower(*p));
  return h;
}
}  // namespace

TEST(CFDictionary, CustomKeyCallbacksDecideEqualityAndOwnership) {
  // In order: version, retain, release, description, equal, hash. The description callback is left
  // null.
  CFDictionaryKeyCallBacks keys = {0, CountRetain, CountRelease, nullptr, NoCaseEqual, NoCaseHash};
  gKeyRetains = gKeyReleases = 0;
  // Null value callbacks mean that values are plain pointers, neither retained nor released, which
  // is why addresses of ints will do.
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &keys, nullptr);
  static int a = 1, b = 2;
  CFDictionarySetValue(dict, "Attack", &a);
  CFDictionarySetValue(dict, "ATTACK", &b);  // the same key
  CFDictionarySetValue(dict, "decay", &a);
  EXPECT_EQ(CFDictionaryGetCount(dict), 2);
  EXPECT_EQ(CFDictionaryGetValue(dict, "attack"), &b);
  // Three sets but two retains: "ATTACK" found the entry of "Attack", whose key was kept, and only
  // the value changed to &b.
  EXPECT_EQ(gKeyRetains, 2);

  // A null-callback dictionary compares by address: equal texts at
  // different addresses are different keys.
  char k1[] = "x", k2[] = "x";
  CFMutableDictionaryRef plain = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  CFDictionarySetValue(plain, k1, &a);
  EXPECT_EQ(CFDictionaryGetValue(plain, k2), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(plain, k1), &a);
  CFRelease(plain);

  CFRelease(dict);
  // Can only be read after the dictionary is gone, since its destruction is what releases the two
  // keys.
  EXPECT_EQ(gKeyReleases, 2);
}

namespace {
// A counted record as an array element: retain and release adjust its own
// count, and the last release frees it.
struct CountedPreset {
  int32_t number;
  CFStringRef name;
  // Starts at 1 for the maker. It is a plain int, so a preset may be retained and released by one
  // thread only.
  int count;
};
// Counts deletions, so that tests can tell when the last reference went away. Each test resets it.
int gPresetsFreed = 0;
// Raises the preset's count and its name's count together; PresetRelease lowers both. The
// const_cast is needed because array callbacks receive const pointers.
const void* PresetRetain(CFAllocatorRef, const void* v) {
  auto* p = static_cast<CountedPreset*>(const_cast<void*>(v));
  ++p->count;
  CFRetain(p->name);
  return v;
}
// The name is released before the count is tested, because p may be deleted below and its name
// could not be read afterwards.
void PresetRelease(CFAllocatorRef, const void* v) {
  auto* p = static_cast<CountedPreset*>(const_cast<void*>(v));
  CFRelease(p->name);
  if (--p->count == 0) {
    ++gPresetsFreed;
    delete p;
  }
}
// Returns a new string that the caller has to release. The %@ conversion inserts the text of the
// name object.
CFStringRef PresetDescription(const void* v) {
  auto* p = static_cast<const CountedPreset*>(v);
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("AUPreset:\npreset number = %d\npreset name = %@"),
                                  p->number, p->name);
}
// Compares contents, so two presets allocated separately can be equal. The reference count plays
// no part.
Boolean PresetEqual(const void* a, const void* b) {
  auto* x = static_cast<const CountedPreset*>(a);
  auto* y = static_cast<const CountedPreset*>(b);
  return x->number == y->number && CFEqual(x->name, y->name);
}
const CFArrayCallBacks kPresetCallBacks = {0, PresetRetain, PresetRelease, PresetDescription, PresetEqual};

CFMutableArrayRef MakePresetArray(const char* name) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kPresetCallBacks);
  // Each count the preset holds carries one reference to its name.
  auto* preset = new CountedPreset{0, Str(name), 1};
  // Appending runs PresetRetain: the preset's count goes from 1 to 2, and the name's with it. The
  // release on the next line brings both back to 1.
  CFArrayAppendValue(array, preset);
  PresetRelease(nullptr, preset);  // the maker's reference; the array keeps the only one
  return array;
}
}  // namespace

TEST(CFArray, CustomCallbacksOwnDescribeAndCompare) {
  gPresetsFreed = 0;
  CFMutableArrayRef a = MakePresetArray("Soft");
  CFMutableArrayRef b = MakePresetArray("Soft");
  CFMutableArrayRef c = MakePresetArray("Hard");
  ASSERT_EQ(CFArrayGetCount(a), 1);
  auto* first = static_cast<const CountedPreset*>(CFArrayGetValueAtIndex(a, 0));
  EXPECT_EQ(first->count, 1);
  // An index at the count or below zero yields null instead of reading outside the array.
  EXPECT_EQ(CFArrayGetValueAtIndex(a, 1), nullptr);
  EXPECT_EQ(CFArrayGetValueAtIndex(a, -1), nullptr);

  // The arrays hold different preset objects, so this passes only if elements are compared through
  // PresetEqual. The third array differs in the name alone.
  EXPECT_TRUE(CFEqual(a, b));
  EXPECT_FALSE(CFEqual(a, c));
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(a, CFRangeMake(0, 1), first), 0);

  // The array's description includes that of each element, obtained from PresetDescription. The
  // checks search for parts of the text, so the wording around them is left open.
  Owned description(CFCopyDescription(a));
  EXPECT_NE(Text(static_cast<CFStringRef>(description.ref)).find("preset number = 0"), std::string::npos);
  EXPECT_NE(Text(static_cast<CFStringRef>(description.ref)).find("preset name = Soft"), std::string::npos);

  CFRelease(a);
  CFRelease(b);
  EXPECT_EQ(gPresetsFreed, 2);
  // Removing an element releases it at once: the third preset is freed while its array still
  // exists.
  CFArrayRemoveValueAtIndex(c, 0);
  EXPECT_EQ(gPresetsFreed, 3);
  EXPECT_EQ(CFArrayGetCount(c), 0);
  CFRelease(c);
}

TEST(CFArray, TypeCallbacksAndImmutableArrays) {
  CFStringRef s = Str("x");
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, s);
  CFArrayInsertValueAtIndex(array, 0, s);
  // One reference for the test and one for each of the two slots holding the same string. An array
  // does not merge duplicates.
  EXPECT_EQ(CFGetRetainCount(s), 3);
  // Overwriting slot 1 releases its old element, so s falls from 3 to 2 and stays only in slot 0.
  CFArraySetValueAtIndex(array, 1, CFSTR("y"));
  EXPECT_EQ(CFGetRetainCount(s), 2);
  // Ranges reaching past the end are cut to the array, whatever their length.
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(1, std::numeric_limits<CFIndex>::max()), CFSTR("y")), 1);
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(0, 1), CFSTR("y")), kCFNotFound);
  // The range starts beyond the two elements, so nothing is searched, even though s is in the
  // array.
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(5, 1), s), kCFNotFound);
  CFArrayRemoveAllValues(array);
  EXPECT_EQ(CFGetRetainCount(s), 1);
  CFRelease(array);

  const void* values[] = {s};
  CFArrayRef fixed = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
  // The cast only satisfies the parameter type; the object itself stays immutable.
  CFArrayAppendValue(const_cast<CFMutableArrayRef>(fixed), s);  // an immutable array ignores changes
  EXPECT_EQ(CFArrayGetCount(fixed), 1);
  CFRelease(fixed);
  // A stray retain from the ignored append would leave 2 here.
  EXPECT_EQ(CFGetRetainCount(s), 1);
  CFRelease(s);
}

namespace {
// One row of the conversion table: a source value with its type, the type to read it back as, and
// the expected outcome.
struct NumberCase {
  const char* what;
  CFNumberType fromType;
  double fromFloat;   // used when fromType is a floating type
  int64_t fromInt;    // otherwise
  CFNumberType toType;
  double expected;    // compared after converting the result to double
  // The expected return value of CFNumberGetValue: true only when the conversion lost nothing.
  bool exact;
};

// Copies the bytes into a variable of the right type, since a raw byte buffer may not be read
// through a cast pointer. Types without a case are read as an eight-byte double, so alias types
// must be mapped to a sized type first.
double ReadAs(CFNumberType type, const unsigned char* raw) {
  switch (type) {
    case kCFNumberSInt8Type: { int8_t v; memcpy(&v, raw, 1); return v; }
    case kCFNumberSInt16Type: { int16_t v; memcpy(&v, raw, 2); return v; }
    case kCFNumberSInt32Type: { int32_t v; memcpy(&v, raw, 4); return v; }
    case kCFNumberSInt64Type: { int64_t v; memcpy(&v, raw, 8); return static_cast<double>(v); }
    case kCFNumberFloat32Type: { float v; memcpy(&v, raw, 4); return v; }
    default: { double v; memcpy(&v, raw, 8); return v; }
  }
}
}  // namespace

TEST(CFNumber, ConversionTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Some rows worked out: 300 is 256 + 44, so its low eight bits give 44. 2^53 + 1 has no exact
  // double and becomes 9007199254740992, and 2^24 + 1 likewise becomes 16777216 as a float.
  // Floating values outside an integer type's range stop at its limit, whereas integers narrowed
  // to a smaller integer type keep their low bits.
  const NumberCase cases[] = {
      {"int to double", kCFNumberSInt32Type, 0, 3, kCFNumberFloat64Type, 3.0, true},
      {"float truncates", kCFNumberFloat64Type, 2.9, 0, kCFNumberSInt32Type, 2, false},
      {"negative truncates towards zero", kCFNumberFloat64Type, -2.9, 0, kCFNumberSInt32Type, -2, false},
      {"whole float is exact", kCFNumberFloat64Type, 2.0, 0, kCFNumberSInt8Type, 2, true},
      {"too large saturates", kCFNumberFloat64Type, 1e20, 0, kCFNumberSInt32Type, INT32_MAX, false},
      {"too small saturates", kCFNumberFloat64Type, -1e20, 0, kCFNumberSInt64Type, -9223372036854775808.0, false},
      {"NaN gives zero", kCFNumberFloat64Type, nan, 0, kCFNumberSInt32Type, 0, false},
      {"narrowing keeps low bits", kCFNumberSInt32Type, 0, 300, kCFNumberSInt8Type, 44, false},
      {"narrowing that fits", kCFNumberSInt64Type, 0, -1, kCFNumberSInt16Type, -1, true},
      {"int64 beyond double precision", kCFNumberSInt64Type, 0, (int64_t{1} << 53) + 1, kCFNumberFloat64Type,
       9007199254740992.0, false},
      {"int beyond float precision", kCFNumberSInt32Type, 0, (1 << 24) + 1, kCFNumberFloat32Type, 16777216.0,
       false},
      {"double to float rounds", kCFNumberFloat64Type, 0.1, 0, kCFNumberFloat32Type, static_cast<double>(0.1f),
       false},
      {"double to float exact", kCFNumberFloat64Type, 0.5, 0, kCFNumberFloat32Type, 0.5, true},
      {"float to double exact", kCFNumberFloat32Type, static_cast<double>(0.1f), 0, kCFNumberFloat64Type,
       static_cast<double>(0.1f), true},
      {"double overflows float", kCFNumberFloat64Type, 1e300, 0, kCFNumberFloat32Type, inf, false},
      {"alias types", kCFNumberIntType, 0, -5, kCFNumberLongLongType, -5, true},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char in[8] = {};
    // CFNumberCreate reads as many bytes as the type says, so the value is first stored in exactly
    // that width. In this table the last branch serves only the 64-bit integer type; a row with
    // another source type needs a branch of its own.
    if (c.fromType == kCFNumberFloat32Type) {
      float f = static_cast<float>(c.fromFloat);
      memcpy(in, &f, 4);
    } else if (c.fromType == kCFNumberFloat64Type) {
      memcpy(in, &c.fromFloat, 8);
    } else if (c.fromType == kCFNumberSInt32Type || c.fromType == kCFNumberIntType) {
      auto v = static_cast<int32_t>(c.fromInt);
      memcpy(in, &v, 4);
    } else {
      memcpy(in, &c.fromInt, 8);
    }
    Owned n(CFNumberCreate(nullptr, c.fromType, in));
    ASSERT_NE(n.ref, nullptr);
    unsigned char out[8] = {};
    // The output is written even when the result is false; the inexact rows depend on that.
    Boolean exact = CFNumberGetValue(static_cast<CFNumberRef>(n.ref), c.toType, out);
    // Without this mapping ReadAs would take the alias for a double and misread the integer's
    // bytes.
    CFNumberType sized = c.toType == kCFNumberLongLongType ? CFNumberType{kCFNumberSInt64Type} : c.toType;
    // An exact comparison works because every expected value is itself a double, infinity
    // included. NaN could not be expected here, as it never equals itself.
    EXPECT_EQ(ReadAs(sized, out), c.expected);
    EXPECT_EQ(exact != 0, c.exact);
  }

  int32_t v = 1;
  Owned alias(CFNumberCreate(nullptr, kCFNumberIntType, &v));
  // An alias is stored under its sized type, so the type read back is not the one passed in.
  EXPECT_EQ(CFNumberGetType(static_cast<CFNumberRef>(alias.ref)), kCFNumberSInt32Type);
  // An unknown type and a null value pointer both give null rather than an object.
  EXPECT_EQ(CFNumberCreate(nullptr, 99, &v), nullptr);
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
}

TEST(CFString, EncodingsAndLengths) {
  Owned ascii(Str("Quillon"));
  // The literal is split because a hex escape takes in every hex digit that follows: the "ca" of
  // "cay" would become part of \xA9.
  Owned accented(Str("d\xC3\xA9" "cay"));       // "décay": 5 UTF-16 units
  Owned emoji(Str("\xF0\x9F\x98\x80!"));        // U+1F600: a surrogate pair, then "!"
  EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(ascii.ref)), 7);
  EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(accented.ref)), 5);
  EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(emoji.ref)), 3);
  // 0x1F600 - 0x10000 = 0xF600, whose upper ten bits are 0x3D, and 0xD800 + 0x3D = 0xD83D. Indexes
  // count UTF-16 units, so index 0 is only half of the character.
  EXPECT_EQ(CFStringGetCharacterAtIndex(static_cast<CFStringRef>(emoji.ref), 0), 0xD83D);
  EXPECT_EQ(CFStringGetCharacterAtIndex(static_cast<CFStringRef>(accented.ref), 1), 0xE9);

  // Invalid UTF-8: truncated sequence, overlong form, encoded surrogate.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80"})
    EXPECT_EQ(Str(bad), nullptr) << "bytes " << bad;

  char buffer[8];
  auto accentedRef = static_cast<CFStringRef>(accented.ref);
  EXPECT_TRUE(CFStringGetCString(accentedRef, buffer, 7, kCFStringEncodingUTF8));  // 6 bytes + zero
  EXPECT_STREQ(buffer, "d\xC3\xA9" "cay");
  // Six bytes hold the text but not the closing zero. On failure the buffer becomes an empty
  // string, not a shortened text.
  EXPECT_FALSE(CFStringGetCString(accentedRef, buffer, 6, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "");
  // The buffer is large enough; this fails because ASCII has no é. Latin-1 has it as the single
  // byte E9, so the next call succeeds.
  EXPECT_FALSE(CFStringGetCString(accentedRef, buffer, sizeof buffer, kCFStringEncodingASCII));
  EXPECT_TRUE(CFStringGetCString(accentedRef, buffer, sizeof buffer, kCFStringEncodingISOLatin1));
  EXPECT_STREQ(buffer, "d\xE9" "cay");
  Owned latin(CFStringCreateWithCString(nullptr, "\xE9t\xE9", kCFStringEncodingISOLatin1));
  EXPECT_TRUE(CFEqual(latin.ref, CFSTR("\xC3\xA9t\xC3\xA9")));
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xE9", kCFStringEncodingASCII), nullptr);

  EXPECT_EQ(CFStringCompare(CFSTR("Attack"), CFSTR("attack"), kCFCompareCaseInsensitive), kCFCompareEqualTo);
  // Without the option the order goes by character code: "A" (0x41) comes before "a" (0x61).
  EXPECT_EQ(CFStringCompare(CFSTR("Attack"), CFSTR("attack"), 0), kCFCompareLessThan);
}

TEST(CFString, Formats) {
  Owned name(Str("Quillon"));
  int32_t n = 42;
  Owned number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &n));
  // Each row owns the string made while the table is built. In "%*d|%.*f" the arguments are width
  // 4, value 1, precision 1 and value 2.25, which lies exactly halfway and rounds to the even
  // digit, 2.2. An unknown conversion such as %y is copied as it stands and takes no argument, so
  // the 5 goes to %d.
  struct {
    CFStringRef made;
    const char* expected;
  } cases[] = {
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d:%s"), -3, "abc"), "-3:abc"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ v%d.%d.%d"), name.ref, 10, 2, 3), "Quillon v10.2.3"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%@]"), number.ref), "[42]"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%5.2f|%-4d|%03u"), 3.14159, 7, 5u), " 3.14|7   |005"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%lld %lu %x %%"), -9000000000LL, 7ul, 255u),
       "-9000000000 7 ff %"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%*d|%.*f"), 4, 1, 1, 2.25), "   1|2.2"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ %s"), nullptr, nullptr), "(null) (null)"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%y and %d"), 5), "%y and 5"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("trailing %")), "trailing %"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Text(c.made), c.expected);
    // A failed creation is reported as "<null>" by the line above, so only real strings are
    // released.
    if (c.made) CFRelease(c.made);
  }
  // %n writes nothing and takes its argument.
  int untouched = 17;
  // The 9 shows that %n used up its pointer argument; otherwise %d would have been given the
  // pointer.
  Owned safe(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("a%nb%d"), &untouched, 9));
  EXPECT_EQ(Text(static_cast<CFStringRef>(safe.ref)), "ab9");
  EXPECT_EQ(untouched, 17);
}

TEST(CFURL, PathsRoundTrip) {
  const char* path = "/tmp/Quillon.component/";
  Owned url(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                    static_cast<CFIndex>(strlen(path)), true));
  auto u = static_cast<CFURLRef>(url.ref);
  UInt8 buffer[256];
  // The file system form drops the closing slash of a directory, while the URL string keeps it.
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(u, true, buffer, sizeof buffer));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/tmp/Quillon.component");
  EXPECT_TRUE(CFURLHasDirectoryPath(u));
  EXPECT_EQ(Text(CFURLGetString(u)), "file:///tmp/Quillon.component/");
  // The path has 22 characters and needs 23 bytes with its zero, so a limit of 10 makes the call
  // fail.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(u, true, buffer, 10));

  Owned child(CFURLCreateCopyAppendingPathComponent(nullptr, u, CFSTR("Contents"), true));
  Owned childPath(CFURLCopyFileSystemPath(static_cast<CFURLRef>(child.ref), kCFURLPOSIXPathStyle));
  EXPECT_EQ(Text(static_cast<CFStringRef>(childPath.ref)), "/tmp/Quillon.component/Contents");
  Owned last(CFURLCopyLastPathComponent(static_cast<CFURLRef>(child.ref)));
  EXPECT_EQ(Text(static_cast<CFStringRef>(last.ref)), "Contents");
  // The length is passed explicitly because a C string would end at the embedded zero. The string
  // itself is valid, but a path cannot contain a zero byte, so appending it must fail.
  Owned withZero(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("a\0b"), 3,
                                         kCFStringEncodingUTF8, false));
  ASSERT_NE(withZero.ref, nullptr);
  EXPECT_EQ(CFURLCreateCopyAppendingPathComponent(nullptr, u, static_cast<CFStringRef>(withZero.ref), false),
            nullptr);

  // A relative path is taken against the working directory.
  Owned relative(CFURLCreateWithFileSystemPath(nullptr, CFSTR("some dir/file.wav"), kCFURLPOSIXPathStyle, false));
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(static_cast<CFURLRef>(relative.ref), true, buffer, sizeof buffer));
  char cwd[200];
  // getcwd returns null if the directory does not fit in 200 bytes, and the test stops before
  // using cwd.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), std::string(cwd) + "/some dir/file.wav");
  // The space is percent-encoded only in the URL's string; the file system path above keeps it as
  // it is.
  EXPECT_NE(Text(CFURLGetString(static_cast<CFURLRef>(relative.ref))).find("some%20dir"), std::string::npos);

  // Neither an empty path nor one with a zero byte inside its stated length yields a URL.
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(""), 0, false), nullptr);
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>("a\0b"), 3, false),
            nullptr);
}
