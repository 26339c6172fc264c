// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Opens an Audio Unit from an entry linked into the test, registered with the
// component manager and driven only through the platform's calls, as a host
// does.  Two entries exist: the Quillon plug-in, and a small instrument over
// PluginAU with parameter groups, four outputs and one preset.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>

#include "core/FourCC.h"
#include "host_au/PluginAU.h"
#include "host_au/StreamFormat.h"
#include "model/QuillonModel.h"

extern "C" ComponentResult TestQuillon_Entry(ComponentParameters* params, void* storage);
extern "C" ComponentResult TestInstrument_Entry(ComponentParameters* params, void* storage);

// The MIDI messages the test instrument behind `plug` has received.
int TestInstrumentMidiMessages(PluginAU* plug);

// Quillon's parameter count, and the first parameter ID past its list.
constexpr UInt32 kQuillonParams = quillon::kNumParams;

class TestUnit {
public:
  enum Kind { kQuillon, kInstrument };

  explicit TestUnit(Kind kind = kQuillon) {
    ComponentDescription description = {kind == kQuillon ? FourCC("aumf") : FourCC("aumu"),
                                        kind == kQuillon ? FourCC("Ksqn") : FourCC("Tins"), FourCC("Ksnd"), 0, 0};
    mComponent = RegisterComponent(&description, kind == kQuillon ? TestQuillon_Entry : TestInstrument_Entry, 0,
                                   nullptr, nullptr, nullptr);
    EXPECT_NE(mComponent, nullptr);
    EXPECT_EQ(OpenAComponent(mComponent, &unit), noErr);
  }
  ~TestUnit() {
    if (unit) CloseComponent(unit);
    if (mComponent) UnregisterComponent(mComponent);
  }
  TestUnit(const TestUnit&) = delete;
  TestUnit& operator=(const TestUnit&) = delete;

  void Initialize() const { ASSERT_EQ(AudioUnitInitialize(unit), noErr); }

  // The plug-in object behind the unit, for what no host call shows.
  PluginAU* Plug() const { return reinterpret_cast<PluginAU*>(GetComponentInstanceStorage(unit)); }

  template <typename T>
  OSStatus Get(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T* value) const {
    UInt32 size = sizeof(T);
    return AudioUnitGetProperty(unit, id, scope, element, value, &size);
  }
  template <typename T>
  OSStatus Set(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value) const {
    return AudioUnitSetProperty(unit, id, scope, element, &value, sizeof(T));
  }
  Float32 Param(AudioUnitParameterID id) const {
    Float32 value = -12345.0f;
    EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value), noErr);
    return value;
  }
  OSStatus SetParam(AudioUnitParameterID id, Float32 value) const {
    return AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
  }

  AudioUnit unit = nullptr;

private:
  Component mComponent = nullptr;
};

inline AudioStreamBasicDescription FloatFormat(UInt32 channels, Float64 rate = 44100.0) {
  return au::FloatStreamFormat(rate, channels);
}

inline AudioTimeStamp SampleTime(Float64 sample) {
  AudioTimeStamp t;
  std::memset(&t, 0, sizeof(t));
  t.mSampleTime = sample;
  t.mFlags = kAudioTimeStampSampleTimeValid;
  return t;
}

// An AudioBufferList with room for n buffers.
class BufferList {
public:
  explicit BufferList(UInt32 n) : mBytes(offsetof(AudioBufferList, mBuffers) + n * sizeof(AudioBuffer) + 8) {
    List()->mNumberBuffers = n;
  }
  AudioBufferList* List() { return reinterpret_cast<AudioBufferList*>(mBytes.data()); }
  AudioBuffer& operator[](UInt32 i) { return List()->mBuffers[i]; }

private:
  std::vector<unsigned char> mBytes;
};

inline std::string Text(CFStringRef s) {
  if (!s) return "<null>";
  char buffer[256] = {};
  CFStringGetCString(s, buffer, sizeof(buffer), kCFStringEncodingUTF8);
  return buffer;
}
