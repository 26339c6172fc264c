// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The host side of the render command: loads a component bundle and drives
// the Audio Unit in it through the platform's bundle, component-manager and
// Audio Unit calls only, as any host does.

#include <cstdint>
#include <string>
#include <vector>

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "apps/render/OutputShaper.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/SampleLayout.h"

// One block as the unit saw it, shown twice: its input channels as planar
// floats at full scale 1 when the unit takes them (mOut and mGain null),
// then its output channels and the gain the unit reported for each frame
// (mIn null; mGain null when its gain trace is off).  Valid during the call
// only.
struct RenderedBlock {
  double mSampleTime = 0.0;
  uint32_t mFrames = 0;
  const float* mIn[2] = {nullptr, nullptr};
  const float* mOut[2] = {nullptr, nullptr};
  const float* mGain = nullptr;
};

class RenderObserver {
public:
  virtual ~RenderObserver() = default;
  virtual void Rendered(const RenderedBlock& block) = 0;
};

class HostedUnit {
public:
  HostedUnit() = default;
  HostedUnit(const HostedUnit&) = delete;
  HostedUnit& operator=(const HostedUnit&) = delete;
  ~HostedUnit();

  // Opens the bundle, registers the component its Info.plist describes and
  // opens an instance.
  bool Load(const std::string& bundlePath, std::string& reason);

  // The parameters with their ranges, units and texts, through the
  // parameter list, parameter info and value-string properties.
  bool ReadParameters(std::vector<HostParameter>& out, std::string& reason);

  // Sample rate, maximum block size, stereo float formats on both sides, the
  // input render callback; then initializes the unit.
  bool Prepare(double sampleRate, int maxFrames, std::string& reason);

  bool SetParameter(uint32_t id, float value, std::string& reason);
  bool GetParameter(uint32_t id, float& value, std::string& reason);

  // The open unit and its bundle, for hosts that go on to its editor.
  AudioUnit Unit() const { return mUnit; }
  CFBundleRef Bundle() const { return mBundle; }

  // A channel message for the coming block, `offset` frames into it.
  bool SendMidi(uint8_t status, uint8_t data1, uint8_t data2, uint32_t offset, std::string& reason);

  // The input of one block: `mChannels` (1 or 2) interleaved samples a
  // frame laid out as `mLayout`; floats are multiplied by `mScale` on the way
  // into the unit.
  struct InterleavedInput {
    const void* mSamples = nullptr;
    SampleLayout mLayout = SampleLayout::Float;
    int mChannels = 2;
    float mScale = 1.0f;
  };

  // Renders one block at `sampleTime`, through the render function the unit
  // hands out for fast dispatch (which takes no lock a host thread may hold)
  // where it offers one.  The render callback converts the
  // input straight into the unit's input buffers in one pass (a NaN or
  // infinite sample becomes 0 there and is counted), and the unit's output
  // buffers are converted straight into `out` (interleaved stereo laid out
  // as `outLayout`, floats multiplied by `outScale`) in one pass.
  bool Render(double sampleTime, uint32_t frames, const InterleavedInput& input, void* out, SampleLayout outLayout,
              float outScale, std::string& reason);

  // Passes every rendered block through `shaper` (null: none) on its way to
  // `out`: level metering and dither.  Configure it for the block size first.
  void SetOutputShaper(OutputShaper* shaper) { mShaper = shaper; }

  // Shows every block's input to `observer` (null: none) as the unit takes
  // it, and its output after the render call.  Call after Prepare.
  void SetObserver(RenderObserver* observer);

  // Turns the unit's gain trace on (the kPluginAUProperty_GainTrace property):
  // from then on the observer sees the gain of every frame, read after each
  // render call through kPluginAUProperty_GainTraceFrames.  Call after Prepare.
  bool EnableGainTrace(std::string& reason);

  // Input samples that were NaN or infinite and went in as 0.
  int64_t ReplacedSamples() const { return mInput.mReplaced; }

private:
  static OSStatus SupplyInput(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                              UInt32 bus, UInt32 frames, AudioBufferList* list);

  // The input of the block being rendered, for the render callback, and
  // buffers for an upstream list that comes without its own.
  struct InputBlock {
    InterleavedInput mSource;
    uint32_t mFrames = 0;
    int64_t mReplaced = 0;
    std::vector<float> mScratch;  // two channels of the largest block
    RenderObserver* mObserver = nullptr;
    double mSampleTime = 0.0;
  };

  bool ReadGainTrace(uint32_t frames, std::string& reason);
  void Observe(double sampleTime, uint32_t frames, const float* left, const float* right);
  static void ObserveInput(const InputBlock& input, uint32_t frames, const float* left, const float* right);

  CFBundleRef mBundle = nullptr;
  Component mComponent = nullptr;
  AudioUnit mUnit = nullptr;
  bool mInitialized = false;
  AudioUnitRenderProc mRenderProc = nullptr;  // the fast-dispatch render function
  void* mStorage = nullptr;                   // its first argument
  InputBlock mInput;
  int mMaxFrames = 0;
  bool mGainTrace = false;
  std::vector<float> mGain;  // the last block's gain trace, one value a frame
  OutputShaper* mShaper = nullptr;
};
