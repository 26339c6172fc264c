// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The stored state as the host keeps it: the ClassInfo dictionary.

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AUTestUnit.h"

namespace {

// Drives a TestUnit through the ClassInfo property at global scope, checking that saved state
// comes back exactly and that a refused dictionary leaves the unit as it was. The tests take a
// dictionary from a unit, usually edit a copy, set it back and compare the parameters with a
// snapshot or an expected list. Each test builds its own units, so none depends on another having
// run.
constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;

// Reads parameters in index order, so comparing two results also catches a change to a parameter
// the test did not aim at.
std::vector<Float32> AllParams(const TestUnit& unit) {
  std::vector<Float32> values;
  for (UInt32 i = 0; i < kQuillonParams; ++i) values.push_back(unit.Param(i));
  return values;
}

// Get hands over a reference, released here once the copy exists. The caller owns the returned
// copy and must release it.
CFMutableDictionaryRef SavedCopy(const TestUnit& unit) {
  CFPropertyListRef saved = nullptr;
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ClassInfo, kGlobal, 0, &saved), noErr);
  CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved));
  CFRelease(saved);
  return copy;
}

// The key must be present and hold a number. Codes come back signed, which is why callers cast
// them to OSType before comparing with FourCC.
SInt32 NumberAt(CFDictionaryRef d, CFStringRef key) {
  SInt32 value = -1;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(d, key)), kCFNumberSInt32Type, &value);
  return value;
}

TEST(ClassInfo, RoundTripRestoresEveryParameter) {
  TestUnit unit;
  // A value of its own range for every parameter (a new one's row goes here).
  const Float32 values[] = {12.5f, 250, 40, 600, 1, 2, 1, -12, 1, 1, 0, 0, 1, 0, 1};
  // Breaks the build when the parameter count changes, before the loops below could read past the
  // array.
  static_assert(std::size(values) == kQuillonParams, "a value for every parameter");
  for (UInt32 i = 0; i < kQuillonParams; ++i) ASSERT_EQ(unit.SetParam(i, values[i]), noErr);

  CFPropertyListRef saved = nullptr;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_ClassInfo, kGlobal, 0, &saved), noErr);
  ASSERT_EQ(CFGetTypeID(saved), CFDictionaryGetTypeID());
  const auto d = static_cast<CFDictionaryRef>(saved);
  EXPECT_EQ(NumberAt(d, CFSTR("version")), 0x00010000);
  EXPECT_EQ(OSType(NumberAt(d, CFSTR("type"))), FourCC("aumf"));
  EXPECT_EQ(OSType(NumberAt(d, CFSTR("subtype"))), FourCC("Ksqn"));
  EXPECT_EQ(OSType(NumberAt(d, CFSTR("manufacturer"))), FourCC("Ksnd"));
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(d, CFSTR("name")))), "init");  // the current preset
  // One double per parameter, though the host side uses Float32: 15 parameters make 120 bytes.
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(d, CFSTR("data")))),
            CFIndex(kQuillonParams * sizeof(double)));
  // The test must hold the only reference, so that the CFRelease at the end frees the dictionary.
  EXPECT_EQ(CFGetRetainCount(saved), 1);

  // Without this overwrite, a Set that returned noErr and did nothing would still pass the
  // comparison.
  for (UInt32 i = 0; i < kQuillonParams; ++i) ASSERT_EQ(unit.SetParam(i, 0.0f), noErr);
  ASSERT_EQ(unit.Set(kAudioUnitProperty_ClassInfo, kGlobal, 0, saved), noErr);
  EXPECT_EQ(AllParams(unit), std::vector<Float32>(std::begin(values), std::end(values)));
  CFRelease(saved);
}

// The good dictionary stores 300 for parameter 0 while the unit holds 5, so a refused load that
// was partly applied would show. Loading the unspoiled dictionary at the end proves that the
// refusals came from the edits.
TEST(ClassInfo, WrongIdentityOrTypesAreRefusedBeforeAnyChange) {
  struct Case {
    const char* what;
    std::function<void(CFMutableDictionaryRef)> spoil;
  };
  auto number = [](SInt32 v) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v); };
  auto number64 = [](SInt64 v) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v); };
  auto real = [](Float64 v) { return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v); };
  // Takes over the caller's reference: the dictionary keeps its own, so the one from
  // CFNumberCreate is released here. CFSTR constants bypass this helper because there is nothing
  // to release.
  auto put = [](CFMutableDictionaryRef d, CFStringRef key, CFTypeRef value) {
    CFDictionarySetValue(d, key, value);
    CFRelease(value);
  };
  // Each case spoils one entry, so a refusal can only come from that entry. In the truncation
  // cases, 2^32 + code has the code as its low 32 bits, and code + 0.5 becomes the code once the
  // fraction is dropped; a check made after narrowing would let both through.
  const Case cases[] = {
      {"another subtype", [&](auto d) { put(d, CFSTR("subtype"), number(SInt32(FourCC("Xxxx")))); }},
      {"another manufacturer", [&](auto d) { put(d, CFSTR("manufacturer"), number(1)); }},
      {"no type", [](auto d) { CFDictionaryRemoveValue(d, CFSTR("type")); }},
      {"no version", [](auto d) { CFDictionaryRemoveValue(d, CFSTR("version")); }},
      {"no name", [](auto d) { CFDictionaryRemoveValue(d, CFSTR("name")); }},
      {"no data", [](auto d) { CFDictionaryRemoveValue(d, CFSTR("data")); }},
      {"version as text", [](auto d) { CFDictionarySetValue(d, CFSTR("version"), CFSTR("65536")); }},
      {"type as text", [](auto d) { CFDictionarySetValue(d, CFSTR("type"), CFSTR("aumf")); }},
      {"name as number", [&](auto d) { put(d, CFSTR("name"), number(3)); }},
      {"data as number", [&](auto d) { put(d, CFSTR("data"), number(3)); }},
      {"data as text", [](auto d) { CFDictionarySetValue(d, CFSTR("data"), CFSTR("AAAA")); }},
      // Numbers that only truncate to the component's codes.
      {"type with high bits", [&](auto d) { put(d, CFSTR("type"), number64((SInt64(1) << 32) | FourCC("aumf"))); }},
      {"subtype with a fraction", [&](auto d) { put(d, CFSTR("subtype"), real(FourCC("Ksqn") + 0.5)); }},
      {"manufacturer beyond 32 bits",
       [&](auto d) { put(d, CFSTR("manufacturer"), real(FourCC("Ksnd") + 4294967296.0)); }},
  };
  TestUnit unit;
  ASSERT_EQ(unit.SetParam(0, 300.0f), noErr);
  CFMutableDictionaryRef good = SavedCopy(unit);
  ASSERT_EQ(unit.SetParam(0, 5.0f), noErr);
  const std::vector<Float32> before = AllParams(unit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case keeps one edit from leaking into the next and leaves the good
    // dictionary intact for the final load.
    CFMutableDictionaryRef spoiled = CFDictionaryCreateMutableCopy(nullptr, 0, good);
    c.spoil(spoiled);
    CFPropertyListRef plist = spoiled;
    EXPECT_EQ(unit.Set(kAudioUnitProperty_ClassInfo, kGlobal, 0, plist), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(AllParams(unit), before);
    CFRelease(spoiled);
  }
  CFPropertyListRef notADictionary = CFSTR("state");
  EXPECT_EQ(unit.Set(kAudioUnitProperty_ClassInfo, kGlobal, 0, notADictionary), kAudioUnitErr_InvalidPropertyValue);
  CFPropertyListRef none = nullptr;
  EXPECT_EQ(unit.Set(kAudioUnitProperty_ClassInfo, kGlobal, 0, none), kAudioUnitErr_InvalidPropertyValue);
  EXPECT_EQ(AllParams(unit), before);

  CFPropertyListRef plist = good;
  EXPECT_EQ(unit.Set(kAudioUnitProperty_ClassInfo, kGlobal, 0, plist), noErr);
  EXPECT_EQ(unit.Param(0), 300.0f);
  CFRelease(good);

  // Codes that other writers store as 64-bit or floating-point numbers load
  // when the number is exactly the code.
  ASSERT_EQ(unit.SetParam(0, 5.0f), noErr);
  // Saved while parameter 0 is 5, then the unit moves to 7, so reading 5 afterwards shows that the
  // load took effect.
  CFMutableDictionaryRef wide = SavedCopy(unit);
  ASSERT_EQ(unit.SetParam(0, 7.0f), noErr);
  put(wide, CFSTR("type"), number64(FourCC("aumf")));
  put(wide, CFSTR("subtype"), real(FourCC("Ksqn")));
  plist = wide;
  EXPECT_EQ(unit.Set(kAudioUnitProperty_ClassInfo, kGlobal, 0, plist), noErr);
  EXPECT_EQ(unit.Param(0), 5.0f);
  CFRelease(wide);
}

// A block of fewer whole values loads those; one that holds no whole value or
// ends inside one is refused and changes nothing.  A longer block (a later
// version's with more parameters, or trailing bytes) loads the first value of
// every parameter and ignores the rest, whatever its length.
TEST(ClassInfo, ABlockLoadsTheValuesWhollyPresentUpToOnePerParameter) {
  constexpr int n = quillon::kNumParams;
  constexpr CFIndex whole = n * CFIndex(sizeof(double));
  // Every parameter's own value, then what a later version might store after them.
  std::vector<double> values(2 * n + 1, -1e30);
  // Three distinct values make the short blocks tell apart: 16 bytes load 55 and 444, 24 bytes add
  // 80. Slots from n on keep -1e30, which no expected list contains.
  values[0] = 55.0;
  values[1] = 444.0;
  values[2] = 80.0;
  {
    TestUnit unit;
    // A parameter's own maximum lies within its range, so limiting to that range would not alter
    // it.
    for (int i = 3; i < n; ++i) values[i] = unit.Plug()->GetParam(i)->Max();
  }
  struct Case {
    const char* what;
    CFIndex bytes;
    int applied;  // -1: refused
  };
  // 20 bytes are two values plus 4 bytes and are refused, while whole + 3 also ends inside a value
  // but loads, because every parameter already has its 8 bytes.
  const Case cases[] = {{"empty", 0, -1},
                        {"7 bytes", 7, -1},
                        {"16 bytes", 16, 2},
                        {"20 bytes", 20, -1},
                        {"24 bytes", 24, 3},
                        {"one value per parameter", whole, n},
                        {"one value too many", whole + 8, n},
                        {"three trailing bytes", whole + 3, n},
                        {"twice the parameters and more", CFIndex(values.size() * sizeof(double)), n}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUnit unit;
    CFMutableDictionaryRef info = SavedCopy(unit);
    // Copies the bytes, so the vector can serve every case. The length must not exceed the
    // vector's 2n + 1 doubles, which the last case uses in full.
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(values.data()), c.bytes);
    CFDictionarySetValue(info, CFSTR("data"), data);
    CFRelease(data);
    // Starts from the new unit's own values, so parameters beyond a short block are expected to
    // keep them. With applied at -1 the loop does not run and nothing may change.
    std::vector<Float32> expected = AllParams(unit);
    for (int i = 0; i < c.applied; ++i) expected[i] = Float32(values[i]);
    CFPropertyListRef plist = info;
    EXPECT_EQ(unit.Set(kAudioUnitProperty_ClassInfo, kGlobal, 0, plist),
              c.applied < 0 ? OSStatus(kAudioUnitErr_InvalidPropertyValue) : OSStatus(noErr));
    EXPECT_EQ(AllParams(unit), expected);
    CFRelease(info);
  }
}

}  // namespace
