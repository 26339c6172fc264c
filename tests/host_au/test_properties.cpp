// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The property protocol as a host speaks it: AudioUnitGetPropertyInfo,
// AudioUnitGetProperty, AudioUnitSetProperty and the parameter calls on an
// instance opened with OpenAComponent.

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "AUTestUnit.h"
#include "plugin/Quillon.h"
#include "support/ScopedLocale.h"

namespace {

// Checks what an opened Audio Unit answers to property, parameter, listener and component calls:
// the status, the size and the values written back. Tests build their own TestUnit, so state
// carries over within a test but not from one test to the next. Much of the work is driven by case
// tables, with SCOPED_TRACE naming the row that failed. Strings and arrays received through a
// successful Get belong to the test, which releases them after its last use of them or of the
// records inside them. Where no host call shows the outcome, the plug-in object is asked through
// Plug().
constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;
constexpr AudioUnitScope kInput = kAudioUnitScope_Input;
constexpr AudioUnitScope kOutput = kAudioUnitScope_Output;
constexpr OSStatus kBadValue = kAudioUnitErr_InvalidPropertyValue;
constexpr OSStatus kBadProperty = kAudioUnitErr_InvalidProperty;

// One question to AudioUnitGetPropertyInfo and its expected answer. For a row whose status is not
// noErr, size and writable are not compared, so the zeros there claim nothing about what the call
// leaves behind.
struct InfoCase {
  const char* what;
  AudioUnitPropertyID id;
  AudioUnitScope scope;
  AudioUnitElement element;
  OSStatus status;
  UInt32 size;
  bool writable;
};

// The sizes are written as plain numbers to pin the binary layout a 64-bit host sees: 8 for a
// single pointer or Float64, 16 for a render callback (function and context), 40 for the five
// pointers of the host callbacks. A row that used sizeof would keep passing if a structure changed
// its layout.
TEST(PropertyInfo, ReportsSizeWritabilityAndScopeRules) {
  const InfoCase cases[] = {
      {"ClassInfo", kAudioUnitProperty_ClassInfo, kGlobal, 0, noErr, 8, true},
      {"MakeConnection", kAudioUnitProperty_MakeConnection, kInput, 0, noErr, 16, true},
      {"MakeConnection output", kAudioUnitProperty_MakeConnection, kOutput, 0, kBadProperty, 0, false},
      {"SampleRate", kAudioUnitProperty_SampleRate, kOutput, 0, noErr, 8, true},
      {"ParameterList", kAudioUnitProperty_ParameterList, kGlobal, 0, noErr, 4 * kQuillonParams, false},
      {"ParameterList output", kAudioUnitProperty_ParameterList, kOutput, 0, noErr, 0, false},
      {"ParameterInfo", kAudioUnitProperty_ParameterInfo, kGlobal, kQuillonParams - 1, noErr, 104, false},
      {"ParameterInfo beyond", kAudioUnitProperty_ParameterInfo, kGlobal, kQuillonParams, kAudioUnitErr_InvalidElement,
       0, 0},
      {"ParameterInfo input", kAudioUnitProperty_ParameterInfo, kInput, 0, kBadProperty, 0, false},
      {"FastDispatch render", kAudioUnitProperty_FastDispatch, kGlobal, 14, noErr, 8, false},
      {"FastDispatch other", kAudioUnitProperty_FastDispatch, kGlobal, 3, kAudioUnitErr_InvalidElement, 0, 0},
      {"StreamFormat input", kAudioUnitProperty_StreamFormat, kInput, 0, noErr, 40, true},
      {"StreamFormat global", kAudioUnitProperty_StreamFormat, kGlobal, 0, noErr, 40, true},
      {"StreamFormat input 1", kAudioUnitProperty_StreamFormat, kInput, 1, kBadProperty, 0, false},
      {"StreamFormat scope 3", kAudioUnitProperty_StreamFormat, 3, 0, kBadProperty, 0, false},
      {"ElementCount", kAudioUnitProperty_ElementCount, kInput, 0, noErr, 4, false},
      {"Latency", kAudioUnitProperty_Latency, kGlobal, 0, noErr, 8, false},
      {"Latency input", kAudioUnitProperty_Latency, kInput, 0, kBadProperty, 0, false},
      {"SupportedNumChannels", kAudioUnitProperty_SupportedNumChannels, kGlobal, 0, noErr, 4, false},
      {"MaximumFramesPerSlice", kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, noErr, 4, true},
      {"AudioChannelLayout", kAudioUnitProperty_AudioChannelLayout, kOutput, 0, kBadValue, 0, false},
      {"TailTime", kAudioUnitProperty_TailTime, kGlobal, 0, noErr, 8, false},
      {"BypassEffect", kAudioUnitProperty_BypassEffect, kGlobal, 0, noErr, 4, true},
      {"LastRenderError", kAudioUnitProperty_LastRenderError, kGlobal, 0, noErr, 4, false},
      {"SetRenderCallback", kAudioUnitProperty_SetRenderCallback, kInput, 0, noErr, 16, true},
      {"SetRenderCallback no bus", kAudioUnitProperty_SetRenderCallback, kInput, 1, kBadProperty, 0, false},
      {"SetRenderCallback output", kAudioUnitProperty_SetRenderCallback, kOutput, 0, kBadProperty, 0, false},
      {"FactoryPresets", kAudioUnitProperty_FactoryPresets, kGlobal, 0, noErr, 8, false},
      {"HostCallbacks", kAudioUnitProperty_HostCallbacks, kGlobal, 0, noErr, 40, true},
      {"HostCallbacks input", kAudioUnitProperty_HostCallbacks, kInput, 0, kBadProperty, 0, false},
      {"CurrentPreset", kAudioUnitProperty_CurrentPreset, kGlobal, 0, noErr, 16, true},
      {"PresentPreset", kAudioUnitProperty_PresentPreset, kGlobal, 0, noErr, 16, true},
      {"ElementName (needs data)", kAudioUnitProperty_ElementName, kInput, 0, kBadProperty, 0, false},
      {"SupportedChannelLayoutTags", kAudioUnitProperty_SupportedChannelLayoutTags, kOutput, 0, kBadProperty, 0, 0},
      {"ParameterStringFromValue", kAudioUnitProperty_ParameterStringFromValue, kGlobal, 0, noErr, 24, false},
      {"ParameterValueFromString", kAudioUnitProperty_ParameterValueFromString, kGlobal, 0, noErr, 24, false},
      {"ParameterIDName", kAudioUnitProperty_ParameterIDName, kGlobal, 0, noErr, 16, false},
      {"ParameterClumpName", kAudioUnitProperty_ParameterClumpName, kGlobal, 0, noErr, 16, false},
      {"InstrumentCount", kMusicDeviceProperty_InstrumentCount, kGlobal, 0, kBadProperty, 0, false},
      {"unknown", 9999, kGlobal, 0, kBadProperty, 0, false},
  };
  TestUnit unit;
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both outputs start with values the call has to replace. No row expects a size of 0xDEAD, so
    // an unwritten size fails at once. An unwritten writable of 7 counts as true, so it is the
    // read-only rows that would reveal it.
    UInt32 size = 0xDEAD;
    Boolean writable = 7;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit.unit, c.id, c.scope, c.element, &size, &writable), c.status);
    if (c.status != noErr) continue;
    EXPECT_EQ(size, c.size);
    // Boolean is a byte in which any non-zero value means true, hence the comparison with 0 before
    // it is matched against a bool.
    EXPECT_EQ(writable != 0, c.writable);
  }
}

// One scalar property and its value. The expected number is kept as a double for both kinds, which
// is exact because a double holds any UInt32 without rounding; the test casts it back for the
// integer rows.
struct ValueCase {
  const char* what;
  AudioUnitPropertyID id;
  AudioUnitScope scope;
  AudioUnitElement element;
  OSStatus status;
  bool isFloat64;  // else UInt32
  double value;
};

// Reads a unit that has been opened but neither initialized nor configured, so the expected
// numbers are the defaults: 44100 Hz, 1024 frames per slice, no bypass and no render error. A
// scope without elements still answers ElementCount with success and 0.
TEST(GetProperty, ScalarValues) {
  const ValueCase cases[] = {
      {"SampleRate", kAudioUnitProperty_SampleRate, kInput, 0, noErr, true, 44100.0},
      {"ElementCount global", kAudioUnitProperty_ElementCount, kGlobal, 0, noErr, false, 1},
      {"ElementCount input", kAudioUnitProperty_ElementCount, kInput, 0, noErr, false, 1},
      {"ElementCount output", kAudioUnitProperty_ElementCount, kOutput, 0, noErr, false, 1},
      {"ElementCount scope 4", kAudioUnitProperty_ElementCount, 4, 0, noErr, false, 0},
      {"Latency", kAudioUnitProperty_Latency, kGlobal, 0, noErr, true, 0.0},
      {"TailTime", kAudioUnitProperty_TailTime, kGlobal, 0, noErr, true, 0.0},
      {"MaximumFramesPerSlice", kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, noErr, false, 1024},
      {"BypassEffect", kAudioUnitProperty_BypassEffect, kGlobal, 0, noErr, false, 0},
      {"LastRenderError", kAudioUnitProperty_LastRenderError, kGlobal, 0, noErr, false, 0},
      {"BypassEffect output", kAudioUnitProperty_BypassEffect, kOutput, 0, kBadProperty, false, 0},
  };
  TestUnit unit;
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Eight bytes hold either kind of scalar. Offering the larger room for a UInt32 as well means
    // the size written back must shrink to 4, which shows that the unit reports what it wrote and
    // not what it was offered.
    unsigned char bytes[8] = {};
    UInt32 size = sizeof(bytes);
    // A wrong status ends the whole test here, not just the row, because the bytes that follow
    // would mean nothing.
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, c.id, c.scope, c.element, bytes, &size), c.status);
    if (c.status != noErr) continue;
    if (c.isFloat64) {
      Float64 v;
      // The value is copied out because a byte array has no alignment guarantee for a Float64, and
      // reading it through a cast pointer would break the aliasing rules.
      std::memcpy(&v, bytes, 8);
      EXPECT_EQ(size, 8u);
      EXPECT_DOUBLE_EQ(v, c.value);
    } else {
      UInt32 v;
      std::memcpy(&v, bytes, 4);
      EXPECT_EQ(size, 4u);
      EXPECT_EQ(v, static_cast<UInt32>(c.value));
    }
  }
}

TEST(GetProperty, ListsAndRecords) {
  TestUnit unit;
  UInt32 ids[kQuillonParams] = {};
  UInt32 size = sizeof(ids);
  ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterList, kGlobal, 0, ids, &size), noErr);
  EXPECT_EQ(size, 4 * kQuillonParams);
  // IDs equal their positions, 0 to kQuillonParams - 1. AllParams below depends on this when it
  // uses a loop index as a parameter ID.
  for (UInt32 i = 0; i < kQuillonParams; ++i) EXPECT_EQ(ids[i], i);
  // Another scope lists nothing: size 0 and success, with or without a buffer.
  for (UInt32* buffer : {ids, static_cast<UInt32*>(nullptr)}) {
    // The size is both input and output. The first pass leaves 0 in it, so without this reset the
    // second pass would offer no room and would not test the null buffer on its own.
    size = sizeof(ids);
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterList, kOutput, 0, buffer, &size), noErr);
    EXPECT_EQ(size, 0u);
  }

  // Room for two records is offered although one is expected. The returned size of 4 is one
  // AUChannelInfo, two 16-bit counts, so the host learns that stereo in and stereo out is the
  // single configuration listed.
  AUChannelInfo channels[2] = {};
  size = sizeof(channels);
  ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_SupportedNumChannels, kGlobal, 0, channels, &size),
            noErr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(channels[0].inChannels, 2);
  EXPECT_EQ(channels[0].outChannels, 2);

  AudioStreamBasicDescription format;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_StreamFormat, kInput, 0, &format), noErr);
  EXPECT_EQ(format.mFormatID, UInt32(kAudioFormatLinearPCM));
  // 41 is 1 + 8 + 32: float, packed and non-interleaved. The flags explain the bytes per frame
  // below: with one buffer per channel a frame is one 32-bit sample, 4 bytes, even though the
  // format has two channels.
  EXPECT_EQ(format.mFormatFlags, 41u);
  EXPECT_EQ(format.mChannelsPerFrame, 2u);
  EXPECT_EQ(format.mBitsPerChannel, 32u);
  EXPECT_EQ(format.mBytesPerFrame, 4u);
  EXPECT_DOUBLE_EQ(format.mSampleRate, 44100.0);

  // The functions handed out are the ones the entry uses.
  AudioUnitGetParameterProc getParam = nullptr;
  // Both function pointers start as null, and the calls below go straight through them, so the two
  // Gets that fill them are ASSERTs: a failed one must stop the test before a null function is
  // called.
  AudioUnitSetParameterProc setParam = nullptr;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_FastDispatch, kGlobal, kAudioUnitGetParameterSelect, &getParam), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_FastDispatch, kGlobal, kAudioUnitSetParameterSelect, &setParam), noErr);
  // Functions from FastDispatch take the component's storage as their first argument, not the
  // AudioUnit. Passing the unit itself would make them treat the component instance as the plug-in
  // object.
  void* storage = GetComponentInstanceStorage(unit.unit);
  EXPECT_EQ(setParam(storage, 3, kGlobal, 0, 250.0f, 0), noErr);
  Float32 value = 0.0f;
  EXPECT_EQ(getParam(storage, 3, kGlobal, 0, &value), noErr);
  EXPECT_EQ(value, 250.0f);
  EXPECT_EQ(getParam(storage, 3, kInput, 0, &value), kBadProperty);
  // The value set through the direct function is read back through the ordinary component call,
  // which shows that both routes reach the same parameter.
  EXPECT_EQ(unit.Param(3), 250.0f);
}

// Names come from the plug-in's labels, and a label may exist for an element that has no bus. The
// two failures differ: an element past the labels is an invalid element, while the global scope
// has no named elements and is an invalid scope.
TEST(GetProperty, ElementNames) {
  struct Case {
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus status;
    const char* name;
  };
  const Case cases[] = {
      {kInput, 0, noErr, "input"},
      {kInput, 1, noErr, "aux input"},  // a label without a bus
      {kInput, 2, kAudioUnitErr_InvalidElement, nullptr},
      {kOutput, 0, noErr, "output"},
      {kOutput, 1, kAudioUnitErr_InvalidElement, nullptr},
      {kGlobal, 0, kAudioUnitErr_InvalidScope, nullptr},
  };
  TestUnit unit;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scope) + "/" + std::to_string(c.element));
    CFStringRef name = nullptr;
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ElementName, c.scope, c.element, &name), c.status);
    // Rows without a name are refused ones. They return no string, so there is nothing to compare
    // or release.
    if (!c.name) continue;
    EXPECT_EQ(Text(name), c.name);
    CFRelease(name);
  }
}

// Compares the record a host uses to build its controls. On/off parameters and those with a short
// list of texts get the Boolean and Indexed units and carry no unit name; the others use the
// custom unit, whose label travels in unitName.
TEST(GetProperty, ParameterInfo) {
  struct Case {
    UInt32 index;
    const char* name;
    UInt32 unit;
    const char* unitName;
    Float32 min, max, value;
  };
  const Case cases[] = {
      {0, "attack time", kAudioUnitParameterUnit_CustomUnit, "ms", 0, 1000, 20},
      {2, "sustain level", kAudioUnitParameterUnit_CustomUnit, "%", 0, 100, 90},
      {4, "velocity", kAudioUnitParameterUnit_Boolean, nullptr, 0, 1, 0},
      {5, "attack shape", kAudioUnitParameterUnit_Indexed, nullptr, 0, 2, 1},
      {7, "bottom level", kAudioUnitParameterUnit_CustomUnit, "dB", -60, -0.1f, -60},
      {14, "release time x 10", kAudioUnitParameterUnit_Boolean, nullptr, 0, 1, 0},
  };
  TestUnit unit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioUnitParameterInfo info;
    // The record is filled with 0xAB first so that a field the plug-in forgets is noticed. A null
    // unitName or a clumpID of 0, for instance, can then only come from the plug-in and not from
    // memory that happened to be clear.
    std::memset(&info, 0xAB, sizeof(info));
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterInfo, kGlobal, c.index, &info), noErr);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(Text(info.cfNameString), c.name);
    EXPECT_EQ(info.unit, c.unit);
    // unitName is an additional string that exists just for custom units, and the test releases it
    // separately from cfNameString. CFRelease must not be given null, so the release stays inside
    // this branch.
    if (c.unitName) {
      EXPECT_EQ(Text(info.unitName), c.unitName);
      CFRelease(info.unitName);
    } else {
      EXPECT_EQ(info.unitName, nullptr);
    }
    EXPECT_EQ(info.minValue, c.min);
    EXPECT_EQ(info.maxValue, c.max);
    EXPECT_EQ(info.defaultValue, c.value);
    EXPECT_EQ(info.flags, 0xC8000010u);  // readable, writable, CF name to release; no clump
    EXPECT_EQ(info.clumpID, 0u);
    CFRelease(info.cfNameString);
  }
}

// Covers properties that hand out Core Foundation objects, where ownership matters as much as
// content: the test releases the arrays and the preset name it receives, and on a refusal it
// receives nothing to release.
TEST(GetProperty, ValueStringsPresetsAndNoEditor) {
  TestUnit unit;
  CFArrayRef strings = nullptr;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterValueStrings, kGlobal, 5, &strings), noErr);
  ASSERT_EQ(CFArrayGetCount(strings), 3);
  // Texts for the values 0, 1, 2 of "attack shape".
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 0))), "[analog 2]");
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 1))), "[analog 1]");
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 2))), "[digital]");
  // A count of 1 means that the caller holds the sole reference, so the release below destroys the
  // array. A higher count here would be a leak for a host that asks repeatedly.
  EXPECT_EQ(CFGetRetainCount(strings), 1);
  CFRelease(strings);
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterValueStrings, kGlobal, kQuillonParams, &strings),
            kAudioUnitErr_InvalidElement);

  CFArrayRef presets = nullptr;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_FactoryPresets, kGlobal, 0, &presets), noErr);
  // The factory library in its declared order, numbered from 0.
  const std::vector<PresetDeclaration> library = Quillon::FactoryPresets();
  ASSERT_EQ(CFArrayGetCount(presets), static_cast<CFIndex>(library.size()));
  for (CFIndex i = 0; i < CFArrayGetCount(presets); ++i) {
    // The array's elements are AUPreset records, not Core Foundation objects. The pointer and the
    // name inside it belong to the array, so they may be used only until the array is released
    // below.
    const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
    EXPECT_EQ(preset->presetNumber, i);
    EXPECT_EQ(Text(preset->presetName), library[static_cast<size_t>(i)].name);
  }
  CFRelease(presets);

  // The number starts at -1 so that the expected 0 has to be written by the call. The returned
  // name is released by the test after it is compared.
  AUPreset current = {-1, nullptr};
  ASSERT_EQ(unit.Get(kAudioUnitProperty_CurrentPreset, kGlobal, 0, &current), noErr);
  EXPECT_EQ(current.presetNumber, 0);
  EXPECT_EQ(Text(current.presetName), "init");
  CFRelease(current.presetName);

  // Recalling a preset that does not exist succeeds and changes nothing.
  const AUPreset missing = {static_cast<SInt32>(library.size()), nullptr};
  EXPECT_EQ(unit.Set(kAudioUnitProperty_PresentPreset, kGlobal, 0, missing), noErr);
  EXPECT_EQ(unit.Plug()->CurrentPresetIndex(), 0);
}

// A Get whose buffer is smaller than the property, or missing, is refused and
// writes nothing; the same for a Set with short or missing data.
TEST(PropertySizes, ShortOrMissingHostDataIsRefusedUntouched) {
  // The size is the exact number of bytes the property needs. The loops derive their short buffer
  // from it by taking one byte off, so a row with too large a size would no longer test the
  // boundary.
  struct Case {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    UInt32 size;
  };
  const Case gets[] = {
      {kAudioUnitProperty_ClassInfo, kGlobal, 0, 8},
      {kAudioUnitProperty_SampleRate, kGlobal, 0, 8},
      {kAudioUnitProperty_ParameterList, kGlobal, 0, 4 * kQuillonParams},
      {kAudioUnitProperty_ParameterInfo, kGlobal, 0, 104},
      {kAudioUnitProperty_FastDispatch, kGlobal, 14, 8},
      {kAudioUnitProperty_StreamFormat, kInput, 0, 40},
      {kAudioUnitProperty_ElementCount, kGlobal, 0, 4},
      {kAudioUnitProperty_SupportedNumChannels, kGlobal, 0, 4},
      {kAudioUnitProperty_ParameterValueStrings, kGlobal, 5, 8},
      {kAudioUnitProperty_FactoryPresets, kGlobal, 0, 8},
      {kAudioUnitProperty_CurrentPreset, kGlobal, 0, 16},
      {kAudioUnitProperty_ElementName, kOutput, 0, 8},
      {kAudioUnitProperty_ParameterStringFromValue, kGlobal, 0, 24},
      {kAudioUnitProperty_ParameterIDName, kGlobal, 0, 16},
  };
  TestUnit unit;
  for (const Case& c : gets) {
    SCOPED_TRACE("get " + std::to_string(c.id));
    const AudioUnitElement element = c.element;
    std::vector<unsigned char> buffer(c.size, 0xAB);
    // One byte too few is the tightest refusal. For SampleRate the host offers 7 bytes of the 8
    // needed; the answer must be kBadValue, with the 7 still in the size and the 0xAB pattern
    // intact.
    UInt32 size = c.size - 1;
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, c.id, c.scope, element, buffer.data(), &size), kBadValue);
    EXPECT_EQ(size, c.size - 1);
    EXPECT_EQ(buffer, std::vector<unsigned char>(c.size, 0xAB));
    // These two properties carry their question, the parameter ID, inside the host's buffer. With
    // no buffer there is no question, and the call answers with success, as the info test finds
    // for them. ElementName is reported as not available without data, and the remaining rows are
    // refused as a bad value.
    const bool requestInData = c.id == kAudioUnitProperty_ParameterStringFromValue ||
                               c.id == kAudioUnitProperty_ParameterIDName;
    const OSStatus withoutData = requestInData                                ? noErr
                                 : c.id == kAudioUnitProperty_ElementName ? kBadProperty
                                                                              : kBadValue;
    // The full size is offered again so that the missing buffer is the one thing wrong with this
    // call.
    size = c.size;
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, c.id, c.scope, element, nullptr, &size), withoutData);
  }

  const Case sets[] = {
      {kAudioUnitProperty_ClassInfo, kGlobal, 0, 8},
      {kAudioUnitProperty_MakeConnection, kInput, 0, 16},
      {kAudioUnitProperty_SampleRate, kGlobal, 0, 8},
      {kAudioUnitProperty_StreamFormat, kInput, 0, 40},
      {kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, 4},
      {kAudioUnitProperty_BypassEffect, kGlobal, 0, 4},
      {kAudioUnitProperty_SetRenderCallback, kInput, 0, 16},
      {kAudioUnitProperty_HostCallbacks, kGlobal, 0, 40},
      {kAudioUnitProperty_CurrentPreset, kGlobal, 0, 16},
      {kAudioUnitProperty_OfflineRender, kGlobal, 0, 4},
      {kAudioUnitProperty_AUHostIdentifier, kGlobal, 0, 16},
  };
  // Data that would change something if it were read.
  std::vector<unsigned char> data(64, 0x11);
  for (const Case& c : sets) {
    SCOPED_TRACE("set " + std::to_string(c.id));
    // The two calls separate the two faults: a valid pointer with a size one byte short, then a
    // null pointer with the full size. Testing both at once would not show that each is refused on
    // its own.
    EXPECT_EQ(AudioUnitSetProperty(unit.unit, c.id, c.scope, 0, data.data(), c.size - 1), kBadValue);
    EXPECT_EQ(AudioUnitSetProperty(unit.unit, c.id, c.scope, 0, nullptr, c.size), kBadValue);
  }
  // After the refused Sets the unit must still hold its defaults. Had the 0x11 bytes been taken,
  // the rate, slice size, bypass and channel count read here would differ. bypass starts at 7 so
  // that its 0 must come from the unit.
  Float64 rate = 0.0;
  UInt32 frames = 0, bypass = 7;
  AudioStreamBasicDescription format;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_SampleRate, kGlobal, 0, &rate), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, &frames), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_BypassEffect, kGlobal, 0, &bypass), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_StreamFormat, kInput, 0, &format), noErr);
  EXPECT_EQ(rate, 44100.0);
  EXPECT_EQ(frames, 1024u);
  EXPECT_EQ(bypass, 0u);
  EXPECT_EQ(format.mChannelsPerFrame, 2u);
  // The offline flag and the host version are read from the plug-in object. Both start clear, so a
  // Set that slipped through would show as true or as a non-zero version.
  EXPECT_FALSE(unit.Plug()->IsOfflineRender());
  EXPECT_EQ(unit.Plug()->HostVersion(), 0);
}

// First refused values, then accepted ones through the same two properties. The accepted pair
// matters: without it, a unit that refused any change at all would pass.
TEST(SetProperty, RefusesValuesThePluginCannotUse) {
  TestUnit unit;
  const Float64 badRates[] = {0.0, -44100.0, std::numeric_limits<Float64>::quiet_NaN(),
                              std::numeric_limits<Float64>::infinity()};
  for (Float64 rate : badRates) EXPECT_EQ(unit.Set(kAudioUnitProperty_SampleRate, kGlobal, 0, rate), kBadValue);
  // The frame counts sit at the edges of the legal range: 0, the first value above
  // kMaxFramesLimit, and the largest UInt32, which would turn into -1 if it were converted to a
  // signed int before the comparison.
  for (UInt32 frames : {0u, PluginAU::kMaxFramesLimit + 1, 0xFFFFFFFFu})
    EXPECT_EQ(unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, frames), kBadValue);
  Float64 rate = 0.0;
  UInt32 frames = 0;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_SampleRate, kGlobal, 0, &rate), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, &frames), noErr);
  EXPECT_EQ(rate, 44100.0);
  EXPECT_EQ(frames, 1024u);

  EXPECT_EQ(unit.Set(kAudioUnitProperty_SampleRate, kGlobal, 0, Float64(48000.0)), noErr);
  EXPECT_EQ(unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, UInt32(4096)), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_SampleRate, kGlobal, 0, &rate), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, &frames), noErr);
  EXPECT_EQ(rate, 48000.0);
  EXPECT_EQ(frames, 4096u);
}

// ---- parameters ----

std::vector<Float32> AllParams(const TestUnit& unit) {
  std::vector<Float32> values;
  for (UInt32 i = 0; i < kQuillonParams; ++i) values.push_back(unit.Param(i));
  return values;
}

// Takes a snapshot of the parameters, sends requests that must be refused, and compares at the
// end. Each route into a parameter has its own check to pass: direct get and set, the text
// conversions, the names and the scheduled events.
TEST(Parameters, IdsBeyondTheListAndNonFiniteValuesTouchNothing) {
  TestUnit unit;
  const std::vector<Float32> before = AllParams(unit);
  const Float32 nan = std::numeric_limits<Float32>::quiet_NaN();
  const Float32 inf = std::numeric_limits<Float32>::infinity();
  constexpr OSStatus kBadParam = kAudioUnitErr_InvalidParameter;

  Float32 value = 0.0f;
  EXPECT_EQ(AudioUnitGetParameter(unit.unit, kQuillonParams, kGlobal, 0, &value), kBadParam);
  EXPECT_EQ(AudioUnitGetParameter(unit.unit, 0xFFFFFFFFu, kGlobal, 0, &value), kBadParam);
  // The first ID is the one just past the list, which catches an off-by-one. The second,
  // 0x80000000, becomes negative as a signed int and would pass a test that looked only at the
  // upper bound.
  for (UInt32 id : {kQuillonParams, 0x80000000u}) EXPECT_EQ(unit.SetParam(id, 1.0f), kBadParam);
  for (Float32 v : {nan, inf, -inf}) EXPECT_EQ(unit.SetParam(0, v), kBadParam);
  // A wrong scope is reported as a bad property and not as a bad parameter, although ID 0 and the
  // value 5 are both valid.
  EXPECT_EQ(AudioUnitSetParameter(unit.unit, 0, kInput, 0, 5.0f, 0), kBadProperty);

  const Float32 half = 0.5f;
  // The record holds the ID, a pointer to the value and the output string. The string starts as
  // null and must stay null after a refusal, so a host that releases only what it received has
  // nothing to release.
  AudioUnitParameterStringFromValue toText = {kQuillonParams, &half, nullptr};
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterStringFromValue, kGlobal, 0, &toText), kBadParam);
  toText = {0, &nan, nullptr};
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterStringFromValue, kGlobal, 0, &toText), kBadParam);
  EXPECT_EQ(toText.outString, nullptr);
  AudioUnitParameterValueFromString fromText = {kQuillonParams, CFSTR("1"), 7.0f};
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterValueFromString, kGlobal, 0, &fromText), kBadParam);
  EXPECT_EQ(fromText.outValue, 7.0f);
  AudioUnitParameterNameInfo name = {kQuillonParams, -1, nullptr};
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterIDName, kGlobal, 0, &name), kBadParam);
  for (UInt32 clump : {0u, 1u}) {  // Quillon has no parameter groups
    // 0 is the clump ID of a parameter without a group, and 1 is the first number a group would
    // get. Neither names a group here, so both are answered with PropertyNotInUse.
    name = {clump, -1, nullptr};
    EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterClumpName, kGlobal, 0, &name), kAudioUnitErr_PropertyNotInUse);
    EXPECT_EQ(name.outName, nullptr);
  }

  // Events run in order until the first refusal.
  AudioUnitParameterEvent events[3];
  std::memset(events, 0, sizeof(events));
  events[0].parameter = 0;
  events[0].eventType = kParameterEvent_Immediate;
  events[0].eventValues.immediate.value = 55.0f;
  // The copies keep the value 55, so the third event would be valid on its own. If the events went
  // on past the refused second one, parameter 1 would change from 100 to 55 and the final
  // comparison would fail.
  events[1] = events[0];
  events[1].parameter = kQuillonParams;
  events[2] = events[0];
  events[2].parameter = 1;
  EXPECT_EQ(AudioUnitScheduleParameters(unit.unit, events, 3), kBadParam);
  EXPECT_EQ(unit.Param(0), 55.0f);
  events[0].eventValues.immediate.value = nan;
  EXPECT_EQ(AudioUnitScheduleParameters(unit.unit, events, 1), kBadParam);
  EXPECT_EQ(unit.Param(0), 55.0f);

  std::vector<Float32> after = AllParams(unit);
  // Parameter 0 was changed on purpose, from 20 to 55, by the first event. Putting the old value
  // back in the copy lets one comparison cover the others.
  after[0] = before[0];
  EXPECT_EQ(after, before);
}

// An immediate value out of range is accepted and held to the limit, so 5000 becomes 1000. A ramp
// is answered with success but not applied: parameter 1 stays at 100, which is neither the ramp's
// start of 1 nor its end of 2.
TEST(Parameters, SetClampsAndRampsAreIgnored) {
  TestUnit unit;
  EXPECT_EQ(unit.SetParam(0, 5000.0f), noErr);
  EXPECT_EQ(unit.Param(0), 1000.0f);
  AudioUnitParameterEvent ramp;
  std::memset(&ramp, 0, sizeof(ramp));
  ramp.parameter = 1;
  ramp.eventType = kParameterEvent_Ramped;
  ramp.eventValues.ramp.startValue = 1.0f;
  ramp.eventValues.ramp.endValue = 2.0f;
  EXPECT_EQ(AudioUnitScheduleParameters(unit.unit, &ramp, 1), noErr);
  EXPECT_EQ(unit.Param(1), 100.0f);
}

TEST(Parameters, TextConversions) {
  TestUnit unit;
  struct ToText {
    UInt32 id;
    bool hasValue;
    Float32 value;
    const char* text;
  };
  const ToText toTexts[] = {
      {5, true, 2.0f, "[digital]"},
      {7, true, -60.0f, "-Inf "},
      {8, true, 1.0f, "on"},
      {6, false, 0.0f, "[analog 1]"},  // no value: the current one
  };
  for (const ToText& c : toTexts) {
    SCOPED_TRACE(c.text);
    // The value is passed by address, and a null address asks for the text of the parameter's
    // current value. The pointer refers to the table row, which outlives the call.
    AudioUnitParameterStringFromValue request = {c.id, c.hasValue ? &c.value : nullptr, nullptr};
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterStringFromValue, kGlobal, 0, &request), noErr);
    EXPECT_EQ(Text(request.outString), c.text);
    CFRelease(request.outString);
  }

  struct FromText {
    UInt32 id;
    const char* text;
    Float32 value;
  };
  // A display text gives its value, matched byte for byte; a text that is one
  // number gives it, held to the range; anything else leaves the host's 7.
  const FromText fromTexts[] = {
      {5, "[digital]", 2.0f}, {8, "on", 1.0f}, {8, "On", 7.0f}, {8, " off", 7.0f}, {7, "-Inf ", -60.0f},
      {7, "-inf", 7.0f},
      {0, "0.0", 0.0f},
      {0, "12.5", 12.5f},  // a time typed by the user (its texts are the snap texts)
      {0, " +12.5e1 ", 125.0f}, {5, "1", 1.0f},         {8, "1", 1.0f},
      {0, "1e40", 1000.0f},     {0, "1e400", 1000.0f},  {0, "-3", 0.0f}, {0, "1e-400", 0.0f},
      {5, "nothing", 7.0f},     {4, "maybe", 7.0f},     {8, "garbage", 7.0f}, {0, "nan", 7.0f},
      {0, "inf", 7.0f},         {0, "12.5 ms", 7.0f},   {0, "", 7.0f},        {0, "0x10", 7.0f},
      {0, "1.5.2", 7.0f},
  };
  // The call answers noErr even for a text it cannot use, so the status tells a host nothing; the
  // sign is that outValue keeps what the host put in. The 7 is chosen for that purpose, since no
  // usable text in the table yields 7.
  for (const FromText& c : fromTexts) {
    SCOPED_TRACE(c.text);
    CFStringRef text = CFStringCreateWithCString(nullptr, c.text, kCFStringEncodingUTF8);
    AudioUnitParameterValueFromString request = {c.id, text, 7.0f};
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterValueFromString, kGlobal, 0, &request), noErr);
    EXPECT_EQ(request.outValue, c.value);
    CFRelease(text);
  }

  // The length is the number of characters the host has room for, and -1 asks for the full name.
  // For "attack time x 10", 6 gives "attack" and 0 gives an empty string; a length beyond the end,
  // such as 100 for "attack time", gives the whole name.
  struct Name {
    UInt32 id;
    SInt32 length;
    const char* name;
  };
  const Name names[] = {{12, -1, "attack time x 10"}, {12, 6, "attack"}, {12, 0, ""}, {0, 100, "attack time"}};
  for (const Name& c : names) {
    SCOPED_TRACE(c.name);
    AudioUnitParameterNameInfo request = {c.id, c.length, nullptr};
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterIDName, kGlobal, 0, &request), noErr);
    EXPECT_EQ(Text(request.outName), c.name);
    CFRelease(request.outName);
  }

  // Other scopes answer success and do nothing.
  AudioUnitParameterNameInfo request = {0, -1, nullptr};
  // A request in another scope succeeds without being answered, so a host must look at outName and
  // not only at the status. It stays null here, and nothing is released.
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterIDName, kOutput, 0, &request), noErr);
  EXPECT_EQ(request.outName, nullptr);
}

// ---- a plug-in with groups, several outputs and a preset ----

TEST(Instrument, BusesGroupsPresetsAndLayouts) {
  TestUnit unit(TestUnit::kInstrument);
  UInt32 count = 0;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_ElementCount, kOutput, 0, &count), noErr);
  // The instrument declares "0-4", no inputs and four outputs. Its outputs appear as two stereo
  // buses, so elements 0 and 1 exist in the output scope and element 2 is the first invalid one.
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_ElementCount, kInput, 0, &count), noErr);
  EXPECT_EQ(count, 0u);
  // This property exists for an instrument only: the info test shows Quillon, which is opened as
  // an effect, refusing it as a bad property.
  ASSERT_EQ(unit.Get(kMusicDeviceProperty_InstrumentCount, kGlobal, 0, &count), noErr);
  EXPECT_EQ(count, 1u);
  CFStringRef name = nullptr;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_ElementName, kOutput, 1, &name), noErr);
  EXPECT_EQ(Text(name), "output 2");
  CFRelease(name);

  AudioChannelLayoutTag tag = 0;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_SupportedChannelLayoutTags, kOutput, 1, &tag), noErr);
  EXPECT_EQ(tag, AudioChannelLayoutTag(kAudioChannelLayoutTag_Stereo));
  EXPECT_EQ(unit.Get(kAudioUnitProperty_SupportedChannelLayoutTags, kInput, 0, &tag), kBadProperty);
  EXPECT_EQ(unit.Get(kAudioUnitProperty_SupportedChannelLayoutTags, kOutput, 2, &tag),
            kAudioUnitErr_InvalidElement);

  // Groups are numbered from 1 in the order parameter info first names them.
  struct Clump {
    UInt32 index;
    UInt32 clump;
    UInt32 flags;
  };
  // The order of the rows is part of the test. Asking for parameter 2 first makes "stereo" group
  // 1; parameter 0 then makes "mix" group 2, and parameter 3 reuses that 2. In declaration order
  // "mix" would have come first. Grouped parameters add the flag 0x00100000. Parameter 3, not
  // automatable and marked as meta, loses the writable bit 0x80000000 and gains 0x20000000.
  for (const Clump c : {Clump{2, 1, 0xC8100010u}, Clump{0, 2, 0xC8100010u}, Clump{3, 2, 0x68100010u},
                        Clump{1, 0, 0xC8000010u}}) {
    SCOPED_TRACE(c.index);
    AudioUnitParameterInfo info;
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterInfo, kGlobal, c.index, &info), noErr);
    EXPECT_EQ(info.clumpID, c.clump);
    EXPECT_EQ(info.flags, c.flags);
    CFRelease(info.cfNameString);
    if (info.unitName) CFRelease(info.unitName);
  }
  // The names are looked up by the numbers handed out in the loop above, so that loop has to run
  // first.
  for (auto [clump, text] : {std::pair{1u, "stereo"}, std::pair{2u, "mix"}}) {
    AudioUnitParameterNameInfo request = {clump, -1, nullptr};
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterClumpName, kGlobal, 0, &request), noErr);
    EXPECT_EQ(Text(request.outName), text);
    CFRelease(request.outName);
  }
  AudioUnitParameterNameInfo beyond = {3, -1, nullptr};
  EXPECT_EQ(unit.Get(kAudioUnitProperty_ParameterClumpName, kGlobal, 0, &beyond), kAudioUnitErr_PropertyNotInUse);

  // An enumerated parameter without display texts has no value strings.
  UInt32 size = 99;
  // The size starts at 99 because the refusal is expected to write 0 into it. A host that ignores
  // the status then still sees that there is nothing to fetch.
  Boolean writable = 0;
  EXPECT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_ParameterValueStrings, kGlobal, 1, &size,
                                     &writable),
            kBadProperty);
  EXPECT_EQ(size, 0u);

  // A continuous parameter without display texts reads the decimal number
  // its text starts with whatever the locale (no hexadecimal, a point only),
  // held to the range (0 to 100 here); a text that starts with no number
  // leaves the host's 9.
  const struct {
    UInt32 id;
    const char* text;
    Float32 value;
  } numbers[] = {
      {2, "33.5", 33.5f},     {2, " \t12.25 ", 12.25f}, {2, "+7", 7.0f},     {2, ".5", 0.5f},
      {2, "1.5e2", 100.0f},   {2, "-12.25", 0.0f},      {2, "12.25 dB", 12.25f}, {2, "0x10", 0.0f},
      {2, "0,5", 0.0f},       {2, "inf", 9.0f},         {2, "-nan", 9.0f},    {2, "wide", 9.0f},
      {2, "", 9.0f},          {2, "+-3", 9.0f},         {2, "1e39", 100.0f},  {2, "-1e400", 0.0f},
      {2, "1e-400", 0.0f},
      {3, "-0.25", 0.25f},  // negated display
      {3, "0.25", 0.0f},
  };
  // These rules are looser than those for Quillon's parameters with display texts, where "12.5 ms"
  // is left alone; here "12.25 dB" gives 12.25. Reading comes before clamping: "1.5e2" is 150 and
  // is held to 100. With a negated display the sign turns first, so "0.25" becomes -0.25 and is
  // held to the minimum of 0.
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.text);
    CFStringRef text = CFStringCreateWithCString(nullptr, c.text, kCFStringEncodingUTF8);
    AudioUnitParameterValueFromString fromText = {c.id, text, 9.0f};
    ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterValueFromString, kGlobal, 0, &fromText), noErr);
    EXPECT_EQ(fromText.outValue, c.value);
    CFRelease(text);
  }
  {
    // A host that sets a locale with a decimal comma reads the same.
    ScopedLocale german(LC_NUMERIC, {"de_DE.UTF-8", "de_DE.utf8", "de_DE"});
    // Without a German locale on the machine this part is passed over and the rest of the test
    // goes on. Under a decimal comma the C library's own number parsing would stop at the point
    // and give 12, not 12.5.
    if (german.Active()) {
      AudioUnitParameterValueFromString fromText = {2, CFSTR("12.5"), 9.0f};
      ASSERT_EQ(unit.Get(kAudioUnitProperty_ParameterValueFromString, kGlobal, 0, &fromText), noErr);
      EXPECT_EQ(fromText.outValue, 12.5f);
    }
  }

  CFArrayRef presets = nullptr;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_FactoryPresets, kGlobal, 0, &presets), noErr);
  // The instrument declares room for two presets and fills one. The list must show just the filled
  // one, so the count is 1 and not the declared 2.
  ASSERT_EQ(CFArrayGetCount(presets), 1);
  const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, 0));
  EXPECT_EQ(preset->presetNumber, 0);
  EXPECT_EQ(Text(preset->presetName), "first");
  CFStringRef description = CFCopyDescription(presets);
  // The array describes its values with the presets' own description.
  for (const char* part : {"AUPreset:", "preset number = 0", "preset name = first"})
    EXPECT_NE(Text(description).find(part), std::string::npos) << Text(description);
  CFRelease(description);
  CFArrayRef again = nullptr;
  ASSERT_EQ(unit.Get(kAudioUnitProperty_FactoryPresets, kGlobal, 0, &again), noErr);
  EXPECT_TRUE(CFEqual(presets, again));  // equal numbers and names
  CFRelease(again);
  // The array holds the only reference to the preset's name.
  EXPECT_EQ(CFGetRetainCount(preset->presetName), 1);
  CFRelease(presets);

  // A recall goes by number, so the name may be null. Preset 0 holds 3, 1, 25 and 0.5 in parameter
  // order, which moves "width" from its default of 50 to 25.
  const AUPreset first = {0, nullptr};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_PresentPreset, kGlobal, 0, first), noErr);
  EXPECT_EQ(unit.Param(2), 25.0f);

  // No editor: no view to offer.
  ComponentDescription view;
  EXPECT_EQ(unit.Get(kAudioUnitProperty_GetUIComponentList, kGlobal, 0, &view), kBadProperty);
  AudioUnitCocoaViewInfo cocoa;
  EXPECT_EQ(unit.Get(kAudioUnitProperty_CocoaUI, kGlobal, 0, &cocoa), kBadProperty);
}

// ---- formats, channel counts and initialization ----

TEST(StreamFormat, ChannelCountsAndInitialize) {
  TestUnit unit;
  EXPECT_EQ(AudioUnitInitialize(unit.unit), noErr);  // no formats set: both counts unknown
  EXPECT_EQ(AudioUnitUninitialize(unit.unit), noErr);

  AudioStreamBasicDescription format;
  // The refused format also carries a new rate. The rate of 44100 read back below shows that the
  // format is taken or refused as a whole, with no half of it applied.
  EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kInput, 0, FloatFormat(1, 48000.0)), kBadProperty);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_StreamFormat, kInput, 0, &format), noErr);
  EXPECT_EQ(format.mChannelsPerFrame, 2u);  // a refused format changes nothing
  EXPECT_EQ(format.mSampleRate, 44100.0);
  EXPECT_EQ(AudioUnitInitialize(unit.unit), noErr);
  EXPECT_EQ(AudioUnitUninitialize(unit.unit), noErr);

  // The rate belongs to the whole unit: setting 48000 on the input is seen on the output. The next
  // Set, on the output, uses FloatFormat's default rate and so brings the unit back to 44100
  // before it is initialized.
  EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kInput, 0, FloatFormat(2, 48000.0)), noErr);
  ASSERT_EQ(unit.Get(kAudioUnitProperty_StreamFormat, kOutput, 0, &format), noErr);
  EXPECT_EQ(format.mSampleRate, 48000.0);
  EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kOutput, 0, FloatFormat(2)), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit.unit), noErr);
  // Active: the other side's count takes part.
  EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kInput, 0, FloatFormat(2)), noErr);
  EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kInput, 0, FloatFormat(1)), kBadProperty);
  // Mono described as interleaved is the same layout.
  AudioStreamBasicDescription mono = FloatFormat(1);
  // This replaces the flags and drops the non-interleaved one. With a single channel both
  // descriptions have 4 bytes per frame and the same order of samples, so the layout is acceptable
  // and the refusal comes from the channel count.
  mono.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
  EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kInput, 0, mono), kBadProperty);  // legal layout, 1-2 is not
}

// Formats that are not float or packed linear PCM, or that the render path
// cannot read or write, and an infinite rate, are refused and change nothing:
// the unit still initialises and renders.
TEST(StreamFormat, RefusedFormatsChangeNothing) {
  // Starts from an acceptable stereo format and lets the row spoil what it is about, so that a
  // refusal has one cause. The base rate of 48000 differs from the unit's 44100, which makes a
  // partly applied format visible.
  const auto with = [](auto change) {
    AudioStreamBasicDescription f = FloatFormat(2, 48000.0);
    change(f);
    return f;
  };
  struct Bad {
    const char* what;
    AudioStreamBasicDescription format;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus status;
  };
  const OSStatus kFormat = kAudioUnitErr_FormatNotSupported;
  const Bad bads[] = {
      {"not lpcm", with([](auto& f) { f.mFormatID = FourCC("aac "); }), kOutput, 0, kBadProperty},
      {"int16 interleaved", with([](auto& f) {
         f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
         f.mBitsPerChannel = 16;
         f.mBytesPerFrame = f.mBytesPerPacket = 4;
       }), kInput, 0, kFormat},
      {"float64", with([](auto& f) {
         f.mBitsPerChannel = 64;
         f.mBytesPerFrame = f.mBytesPerPacket = 8;
       }), kOutput, 0, kFormat},
      {"float32 interleaved stereo", with([](auto& f) {
         f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
         f.mBytesPerFrame = f.mBytesPerPacket = 8;
       }), kInput, 0, kFormat},
      {"big-endian", with([](auto& f) { f.mFormatFlags |= kAudioFormatFlagIsBigEndian; }), kOutput, 0, kFormat},
      {"neither float nor packed", with([](auto& f) { f.mFormatFlags = kAudioFormatFlagIsNonInterleaved; }),
       kOutput, 0, kBadProperty},
      {"rate infinite", FloatFormat(2, HUGE_VAL), kInput, 0, kFormat},
      {"no channels", FloatFormat(0), kInput, 0, kBadProperty},
      {"huge channel count", FloatFormat(0x80000002u), kOutput, 0, kBadProperty},
      {"no such bus", FloatFormat(2), kOutput, 1, kBadProperty},
      {"no such scope", FloatFormat(2), 3, 0, kBadProperty},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.what);
    // A new unit for each row keeps a format that was wrongly accepted in one row from disturbing
    // the rows after it.
    TestUnit unit;
    EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, b.scope, b.element, b.format), b.status);
    for (const AudioUnitScope scope : {kInput, kOutput}) {
      AudioStreamBasicDescription format;
      ASSERT_EQ(unit.Get(kAudioUnitProperty_StreamFormat, scope, 0, &format), noErr);
      EXPECT_EQ(format.mChannelsPerFrame, 2u);
      EXPECT_EQ(format.mSampleRate, 44100.0);
    }
    ASSERT_EQ(AudioUnitInitialize(unit.unit), noErr);
    // The buffers start at 9 so that the expected zeros must have been written by the render. If
    // they started at 0, a render that returned success without touching them would pass.
    std::vector<float> left(64, 9.0f), right(64, 9.0f);
    BufferList list(2);
    list[0] = AudioBuffer{1, 64 * 4, left.data()};
    list[1] = AudioBuffer{1, 64 * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = SampleTime(0);
    EXPECT_EQ(AudioUnitRender(unit.unit, &flags, &stamp, 0, 64, list.List()), noErr);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));  // silence in, the idle envelope's gain of 0
  }
}

// A format whose rate is 0, negative or not a number is taken for its
// channel count: the rate stays (some hosts give 0 for "keep the rate").
TEST(StreamFormat, ARateThatIsNoRateKeepsTheRate) {
  for (const Float64 rate : {0.0, -1.0, std::nan("")}) {
    SCOPED_TRACE(rate);
    TestUnit unit;
    // The rate is first moved away from the default. Keeping 48000 can then be told apart from
    // falling back to 44100 when the second format arrives with 0, -1 or NaN as its rate.
    ASSERT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kOutput, 0, FloatFormat(2, 48000.0)), noErr);
    EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kInput, 0, FloatFormat(2, rate)), noErr);
    AudioStreamBasicDescription format;
    ASSERT_EQ(unit.Get(kAudioUnitProperty_StreamFormat, kInput, 0, &format), noErr);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mSampleRate, 48000.0);
  }
}

// Appends the property and scope to the vector passed as context, so the vector records the order
// of the calls as well. The element is expected to be 0 even when the host named another: the Set
// of property 9999 on element 3 is reported with 0.
void CountingListener(void* context, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                      AudioUnitElement element) {
  auto* seen = static_cast<std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>>*>(context);
  EXPECT_EQ(element, 0u);
  seen->push_back({id, scope});
}

TEST(Listeners, CalledBeforeEverySetWhateverTheOutcome) {
  TestUnit unit;
  std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>> seen;
  std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>> other;
  for (AudioUnitPropertyID id : {9999u, UInt32(kAudioUnitProperty_SampleRate), UInt32(kAudioUnitProperty_StreamFormat)})
    ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, id, CountingListener, &seen), noErr);
  // Same id and function again, even with another context: still one entry.
  ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, 9999, CountingListener, &other), noErr);

  // The first two Sets are refused, one for an unknown property and one for a negative rate, yet
  // both appear in the record. A listener therefore cannot take a call as proof that the value
  // changed.
  const Float64 badRate = -1.0;
  EXPECT_EQ(unit.Set(9999, kOutput, 3, UInt32(1)), kBadProperty);
  EXPECT_EQ(unit.Set(kAudioUnitProperty_SampleRate, kGlobal, 0, badRate), kBadValue);
  EXPECT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, kInput, 0, FloatFormat(2)), noErr);
  using Seen = std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>>;
  // 2 is SampleRate and 8 is StreamFormat. 9999 appears once although it was registered twice, and
  // under the first context, so the second registration neither added an entry nor replaced the
  // one there.
  EXPECT_EQ(seen, (Seen{{9999u, kOutput}, {2u, kGlobal}, {8u, kInput}}));
  EXPECT_TRUE(other.empty());

  // Removal with user data compares the context; removal by function does not.
  ASSERT_EQ(AudioUnitRemovePropertyListenerWithUserData(unit.unit, 9999, CountingListener, &other), noErr);
  // The entry was kept with the context of seen, so the removal that named other matched nothing,
  // though it answered noErr. This Set is therefore still reported and brings the record to four
  // entries.
  EXPECT_EQ(unit.Set(9999, kGlobal, 0, UInt32(1)), kBadProperty);
  EXPECT_EQ(seen.size(), 4u);
  // The removal by function ignores the context and does take the entry out, so the Set after it
  // leaves the count at four.
  ASSERT_EQ(AudioUnitRemovePropertyListener(unit.unit, 9999, CountingListener), noErr);
  EXPECT_EQ(unit.Set(9999, kGlobal, 0, UInt32(1)), kBadProperty);
  EXPECT_EQ(seen.size(), 4u);

  // A preset change reaches PresentPreset's listeners only.
  seen.clear();
  for (AudioUnitPropertyID id : {UInt32(kAudioUnitProperty_CurrentPreset), UInt32(kAudioUnitProperty_PresentPreset)})
    ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, id, CountingListener, &seen), noErr);
  unit.Plug()->InformHostOfPresetChange();
  // 36 is PresentPreset. Both properties have a listener here, so a notification for CurrentPreset
  // would show up as a second entry.
  EXPECT_EQ(seen, (Seen{{36u, kGlobal}}));
}

// Listeners that remove themselves or others while they are notified.
struct Remover {
  AudioUnit unit = nullptr;
  std::vector<int>* calls = nullptr;
  int tag = 0;
  AudioUnitPropertyListenerProc removes = nullptr;  // removed when this one is called
  static void Called(void* context, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
    auto* r = static_cast<Remover*>(context);
    // The call is recorded before the removal, so a listener that removes itself still counts for
    // the round in which it does so.
    r->calls->push_back(r->tag);
    if (r->removes) {
      EXPECT_EQ(AudioUnitRemovePropertyListener(r->unit, id, r->removes), noErr);
    }
  }
};
// Distinct functions, as hosts register them.
void First(void* c, AudioUnit u, AudioUnitPropertyID id, AudioUnitScope s, AudioUnitElement e) {
  Remover::Called(c, u, id, s, e);
}
void Second(void* c, AudioUnit u, AudioUnitPropertyID id, AudioUnitScope s, AudioUnitElement e) {
  Remover::Called(c, u, id, s, e);
}
void Third(void* c, AudioUnit u, AudioUnitPropertyID id, AudioUnitScope s, AudioUnitElement e) {
  Remover::Called(c, u, id, s, e);
}

// Runs two rounds per case, the first with a removal in the middle of the notification and the
// second over what is left. A plain walk by index would, once an entry is erased, move the next
// listener into a position already passed and skip it.
TEST(Listeners, RemovalDuringANotificationSkipsNoOtherListener) {
  struct Case {
    const char* what;
    int remover;                          // which of the three removes
    AudioUnitPropertyListenerProc target;  // and what
    std::vector<int> first, second;       // calls in two rounds
  };
  const Case cases[] = {
      {"the first removes itself", 0, First, {0, 1, 2}, {1, 2}},
      {"the second removes itself", 1, Second, {0, 1, 2}, {0, 2}},
      {"the first removes the second", 0, Second, {0, 2}, {0, 2}},
      {"the second removes the first", 1, First, {0, 1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUnit unit;
    std::vector<int> calls;
    Remover removers[3] = {{unit.unit, &calls, 0}, {unit.unit, &calls, 1}, {unit.unit, &calls, 2}};
    // When the first removes the second, the second has not had its turn and must not be called:
    // 0, 2. When the second removes the first, that one has already run, so the first round is 0,
    // 1, 2 and the loss shows only in the second: 1, 2.
    removers[c.remover].removes = c.target;
    // The three need separate functions because entries are identified by property and function.
    // One shared function would make a single entry out of the three registrations, and the
    // removal could not pick one of them.
    const AudioUnitPropertyListenerProc procs[3] = {First, Second, Third};
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, kAudioUnitProperty_BypassEffect, procs[i], &removers[i]),
                noErr);
    // Bypass is already 0, so this Set changes nothing. Listeners are notified all the same, which
    // lets the test start a round without altering the unit.
    ASSERT_EQ(unit.Set(kAudioUnitProperty_BypassEffect, kGlobal, 0, UInt32(0)), noErr);
    EXPECT_EQ(calls, c.first);
    calls.clear();
    // Cleared so that the second round does no removing of its own and shows just the effect of
    // the first.
    removers[c.remover].removes = nullptr;
    ASSERT_EQ(unit.Set(kAudioUnitProperty_BypassEffect, kGlobal, 0, UInt32(0)), noErr);
    EXPECT_EQ(calls, c.second);
  }
}

// Collects what the event listener saw. types and ids grow together, so the same index in both
// describes one event, while unit keeps only the most recent sender.
struct Received {
  std::vector<AudioUnitEventType> types;
  std::vector<AudioUnitParameterID> ids;
  AudioUnit unit = nullptr;
};

// Reads the parameter member of the event's argument. That is valid because the test registers
// nothing but parameter events; for a property event the union would hold a different record.
void EventListener(void* context, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
  auto* received = static_cast<Received*>(context);
  received->types.push_back(event->mEventType);
  received->ids.push_back(event->mArgument.mParameter.mParameterID);
  received->unit = event->mArgument.mParameter.mAudioUnit;
}

// Types 0, 1 and 2 are the value change, the start of a gesture and its end. The editor's sequence
// of begin, change, end must arrive in that order, so the expected list is 1, 0, 2 and not the
// order of registration.
TEST(Listeners, ParameterGesturesReachEventListeners) {
  TestUnit unit;
  Received received;
  AUEventListenerRef listener = nullptr;
  // No run loop is given and both intervals are 0. The checks below follow the calls directly,
  // without waiting, so they count on the listener having run before the notifying call returns.
  ASSERT_EQ(AUEventListenerCreate(EventListener, &received, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  for (AudioUnitEventType type : {0u, 1u, 2u}) {
    AudioUnitEvent event;
    std::memset(&event, 0, sizeof(event));
    event.mEventType = type;
    event.mArgument.mParameter = {unit.unit, 3, kGlobal, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
  }
  PluginAU* plug = unit.Plug();
  plug->BeginInformHostOfParamChange(3);
  plug->SetParameterFromGUI(3, 0.5);
  plug->EndInformHostOfParamChange(3);
  plug->InformHostOfParamChange(4, 1.0);  // not registered
  EXPECT_EQ(received.types, (std::vector<AudioUnitEventType>{1, 0, 2}));
  EXPECT_EQ(received.ids, (std::vector<AudioUnitParameterID>{3, 3, 3}));
  EXPECT_EQ(received.unit, unit.unit);
  // Disposed of before the test ends because the listener holds the address of received, a local
  // variable, and names a unit that is about to be closed.
  AUListenerDispose(listener);
}

// ---- the entry's selectors ----

ComponentResult CallWithSlots(AudioUnit unit, SInt16 what, int slots) {
  // ComponentParameters ends in a one-element array, so the extra longs give room behind it for
  // further parameters. The block is cleared first, which means that a parameter read by mistake
  // would be a null pointer or 0.
  struct {
    ComponentParameters head;
    long more[8];
  } block;
  std::memset(&block, 0, sizeof(block));
  block.head.what = what;
  // paramSize counts bytes and fits in one byte. With 8-byte longs, 3 slots give 24; 32 slots
  // would give 256 and wrap to 0, so the callers must keep the number small.
  block.head.paramSize = static_cast<UInt8>(slots * sizeof(long));
  return CallComponent(unit, &block.head);
}

TEST(Entry, CanDoVersionAndUnknownSelectors) {
  TestUnit unit;
  for (SInt16 selector : std::initializer_list<SInt16>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17})
    EXPECT_EQ(CallComponentCanDo(unit.unit, selector), 1) << selector;
  // A 0 here does not mean that a call fails. 0x101 is the MIDI event selector, which further down
  // answers paramErr for a short block and not badComponentSelector, and -4 is the version
  // request, which works just below.
  for (SInt16 selector : std::initializer_list<SInt16>{8, 12, 13, 18, 0x101, 0x105, -1, -4, 0})
    EXPECT_EQ(CallComponentCanDo(unit.unit, selector), 0) << selector;
  EXPECT_EQ(CallComponentVersion(unit.unit), 0x00010000);
  EXPECT_EQ(CallWithSlots(unit.unit, 8, 0), OSStatus(badComponentSelector));
  EXPECT_EQ(CallWithSlots(unit.unit, 0x200, 0), OSStatus(badComponentSelector));
  // A parameter block shorter than the selector's parameters is not read.
  EXPECT_EQ(CallWithSlots(unit.unit, kAudioUnitGetPropertySelect, 3), OSStatus(paramErr));
  // Render takes five parameters besides the unit: flags, time stamp, bus, frame count and
  // buffers. Four slots are one short, so the call has to be refused before the missing buffer
  // list is used.
  EXPECT_EQ(CallWithSlots(unit.unit, kAudioUnitRenderSelect, 4), OSStatus(paramErr));
  EXPECT_EQ(CallWithSlots(unit.unit, kMusicDeviceMIDIEventSelect, 0), OSStatus(paramErr));
}

TEST(Entry, HostIdentification) {
  TestUnit unit;
  // At open the host is named by the program's bundle identifier.
  EXPECT_EQ(unit.Plug()->GetHostCode(), 0);
  // The version bytes run from the least significant up: two for the pre-release part, one that
  // packs minor and bug-fix numbers into its two halves, and the major number. {0, 0, 0x23, 10} is
  // thus 10.2.3, which the plug-in keeps as 0x0A0203.
  AUHostIdentifier host = {CFSTR("Logic Pro X"), {0, 0, 0x23, 10}};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_AUHostIdentifier, kGlobal, 0, host), noErr);
  EXPECT_EQ(unit.Plug()->GetHostCode(), 21);
  EXPECT_EQ(unit.Plug()->HostVersion(), (10 << 16) | (2 << 8) | 3);
  // A null name is accepted and treated as an unknown host: the code goes back from 21 to 0 and
  // does not keep the earlier answer.
  host.hostName = nullptr;
  ASSERT_EQ(unit.Set(kAudioUnitProperty_AUHostIdentifier, kGlobal, 0, host), noErr);
  EXPECT_EQ(unit.Plug()->GetHostCode(), 0);
}

TEST(Entry, MusicDeviceCalls) {
  TestUnit unit;
  NoteInstanceID id = 0;
  MusicDeviceNoteParams note;
  std::memset(&note, 0, sizeof(note));
  // Two arguments, pitch and velocity, mean that no further controls follow in the record.
  note.argCount = 2;
  note.mPitch = 64.7f;
  note.mVelocity = 100.0f;
  ASSERT_EQ(MusicDeviceStartNote(unit.unit, 0, 0, &id, 12, &note), noErr);
  // The fractional pitch is cut and not rounded, so 64.7 starts note 64. The ID handed back is the
  // note number, and the host passes it to the stop call below.
  EXPECT_EQ(id, 64u);
  EXPECT_EQ(MusicDeviceStopNote(unit.unit, 0, id, 40), noErr);
  // Pitches are valid from 0 up to but not including 128, so -1 and 128 lie just outside. NaN and
  // 1e30 must be caught before the conversion to an integer, which C++ leaves undefined for values
  // that do not fit.
  for (Float32 bad : {std::numeric_limits<Float32>::quiet_NaN(), -1.0f, 128.0f, 1e30f}) {
    note.mPitch = bad;
    EXPECT_EQ(MusicDeviceStartNote(unit.unit, 0, 0, &id, 0, &note), OSStatus(paramErr));
  }
  EXPECT_EQ(MusicDeviceStartNote(unit.unit, 0, 0, &id, 0, nullptr), OSStatus(paramErr));
  const UInt8 sysex[] = {0xF0, 0x7E, 0xF7};
  EXPECT_EQ(MusicDeviceSysEx(unit.unit, sysex, 3), noErr);
  // The length claims 3 bytes but there is no data, so the pointer has to be checked before the
  // message is read.
  EXPECT_EQ(MusicDeviceSysEx(unit.unit, nullptr, 3), OSStatus(paramErr));
  EXPECT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x90, 60, 100, 0), noErr);
}

}  // namespace
