#pragma once
// The host side of the render command: loads a component bundle and drives
// the Audio Unit in it through the platform's bundle, component-manager and
// Audio Unit calls only, as any host does.

#include <cstdint>
#include <string>
#include <vector>

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "apps/render/ParameterSettings.h"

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

  // Renders one block at `sampleTime`; the render callback hands the unit
  // the two input channels.
  bool Render(double sampleTime, uint32_t frames, const float* inLeft, const float* inRight, float* outLeft,
              float* outRight, std::string& reason);

private:
  static OSStatus SupplyInput(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                              UInt32 bus, UInt32 frames, AudioBufferList* list);

  // The input of the block being rendered, for the render callback.
  struct InputBlock {
    const float* mChannels[2] = {nullptr, nullptr};
    uint32_t mFrames = 0;
  };

  CFBundleRef mBundle = nullptr;
  Component mComponent = nullptr;
  AudioUnit mUnit = nullptr;
  bool mInitialized = false;
  InputBlock mInput;
};
