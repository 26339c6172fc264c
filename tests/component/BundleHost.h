// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A host's view of the component: the bundle opened with CFBundleCreate, the
// entry found by the name its Info.plist gives, registered under the plist's
// description and opened with OpenAComponent.  Nothing here knows the
// plug-in's classes.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>

#include "core/FourCC.h"
#include "host_au/StreamFormat.h"

// Registers the component once per process and gives each test an opened instance to drive.
// Bundle::Get holds the registration, and each HostedUnit opens its own unit from it. A test calls
// Prepare, then Initialize, then Render. During a render the unit pulls its input from
// Feed::Callback, which computes it with Sample from channel and sample time, so a test can
// recompute the input of any frame without storing it.
inline std::string Text(CFStringRef s) {
  if (!s) return "<null>";
  char buffer[512] = {};
  CFStringGetCString(s, buffer, sizeof(buffer), kCFStringEncodingUTF8);
  return buffer;
}

// The bundle and its registered component, made once per process.
struct Bundle {
  CFBundleRef bundle = nullptr;
  // Borrowed from the bundle's info dictionary, so it is not released and stays valid while bundle
  // is held.
  CFDictionaryRef description = nullptr;  // AudioComponents[0]
  ComponentDescription component = {};
  Component registered = nullptr;

  static Bundle& Get() {
    static Bundle instance;
    return instance;
  }

private:
  // Every failure returns early and leaves registered null; the tests look at the fields to learn
  // how far it came.
  Bundle() {
    const char* path = QUILLON_COMPONENT_DIR;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                           static_cast<CFIndex>(std::strlen(path)), true);
    bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    if (!bundle) return;
    auto components =
        static_cast<CFArrayRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("AudioComponents")));
    if (!components || CFArrayGetCount(components) < 1) return;
    description = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(components, 0));
    auto code = [&](CFStringRef key) {
      return FourCC(Text(static_cast<CFStringRef>(CFDictionaryGetValue(description, key))));
    };
    component = {code(CFSTR("type")), code(CFSTR("subtype")), code(CFSTR("manufacturer")), 0, 0};
    auto entryName = static_cast<CFStringRef>(CFDictionaryGetValue(description, CFSTR("factoryFunction")));
    // The lookup loads the bundle's code if it is not loaded yet.
    void* entry = CFBundleGetFunctionPointerForName(bundle, entryName);
    if (entry)
      registered = RegisterComponent(&component, reinterpret_cast<ComponentRoutineUPP>(entry), 0, nullptr, nullptr,
                                     nullptr);
  }
};

// Depends on nothing but channel and time, so block size cannot change it. Channel 1 runs at twice
// the frequency of channel 0, which makes swapped channels show. The + 1.0 keeps frame 0 off zero:
// channel 0 starts at about 0.0248.
inline float Sample(UInt32 channel, double time) {
  return float(0.8 * std::sin(0.031 * (time + 1.0) * (channel + 1.0)));
}

// A render callback that feeds the known signal and counts its calls.
struct Feed {
  int calls = 0;
  // The context must be a Feed. Each buffer is taken as one channel of floats, and the buffer's
  // index is the channel.
  static OSStatus Callback(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                           UInt32 frames, AudioBufferList* list) {
    ++static_cast<Feed*>(context)->calls;
    for (UInt32 j = 0; j < list->mNumberBuffers; ++j) {
      auto* data = static_cast<float*>(list->mBuffers[j].mData);
      for (UInt32 i = 0; i < frames; ++i) data[i] = Sample(j, time->mSampleTime + i);
    }
    return noErr;
  }
};

inline AudioStreamBasicDescription StereoFloat(Float64 rate) {
  return au::FloatStreamFormat(rate, 2);
}

// One opened instance, set up as a host sets it up before rendering.
class HostedUnit {
public:
  // Given to the unit as its largest slice, so no Render call may ask for more frames.
  static constexpr UInt32 kMaxFrames = 4096;

  HostedUnit() {
    EXPECT_NE(Bundle::Get().registered, nullptr);
    EXPECT_EQ(OpenAComponent(Bundle::Get().registered, &unit), noErr);
  }
  // The body closes the unit before the member feed, whose address the unit may hold, is
  // destroyed.
  ~HostedUnit() {
    if (!unit) return;
    AudioUnitUninitialize(unit);
    CloseComponent(unit);
  }
  // A copy would close the same unit twice.
  HostedUnit(const HostedUnit&) = delete;
  HostedUnit& operator=(const HostedUnit&) = delete;

  // Formats, slice size and (unless the input comes from elsewhere) the feed.
  void Prepare(bool feedInput = true) {
    // A failed ASSERT leaves only this method, not the calling test.
    const AudioStreamBasicDescription format = StereoFloat(44100.0);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                   sizeof(format)),
              noErr);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                   sizeof(format)),
              noErr);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                   &kMaxFrames, sizeof(kMaxFrames)),
              noErr);
    if (feedInput) {
      const AURenderCallbackStruct callback = {Feed::Callback, &feed};
      ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                     sizeof(callback)),
                noErr);
    }
  }
  void Initialize() { ASSERT_EQ(AudioUnitInitialize(unit), noErr); }

  void SetParam(AudioUnitParameterID id, Float32 value) {
    ASSERT_EQ(AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0), noErr);
  }
  Float32 Param(AudioUnitParameterID id) {
    Float32 value = 0.0f;
    EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value), noErr);
    return value;
  }

  // Renders frames at sample time `time` into left and right.
  OSStatus Render(double time, UInt32 frames, float* left, float* right) {
    // AudioBufferList declares a single buffer, so two channels need a struct of the same layout.
    // The pad fills the gap before the 8-byte aligned buffers.
    struct {
      UInt32 count;
      UInt32 pad;
      AudioBuffer buffers[2];
    } list = {2, 0, {{1, frames * 4, left}, {1, frames * 4, right}}};
    AudioTimeStamp stamp;
    std::memset(&stamp, 0, sizeof(stamp));
    stamp.mSampleTime = time;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    return AudioUnitRender(unit, &flags, &stamp, 0, frames, reinterpret_cast<AudioBufferList*>(&list));
  }

  AudioUnit unit = nullptr;
  Feed feed;
};
