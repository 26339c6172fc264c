// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Buses and connections: how the plug-in's channels are grouped into buses,
// the stream formats and channel counts the host sets on them, and what feeds
// each input bus.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host_au/PluginAU.h"
#include "host_au/PropertyAnswer.h"
#include "host_au/StreamFormat.h"

// Only appends, so it expects empty bus lists. A bus starts unconnected with a host channel count
// of -1, meaning the host has set none, and covers a run of the plug-in's channels given by a
// count and a first channel.
void PluginAU::BuildBuses() {
  const int inputs = NumInChannels();
  const int outputs = NumOutChannels();
  // The base declares no side-chain channels, so every input channel is on the
  // main bus; the split below serves a plug-in that declares some.
  const int sideChain = 0;

  if (sideChain > 0 && inputs > 0) {
    mInBuses.push_back({false, -1, inputs - sideChain, 0});
    mInBuses.push_back({false, -1, sideChain, inputs - sideChain});
    SetInputBusLabel(0, "main input");
    SetInputBusLabel(1, "aux input");
  } else if (inputs > 0) {
    mInBuses.push_back({false, -1, inputs, 0});
    SetInputBusLabel(0, "input");
    SetInputBusLabel(1, "aux input");  // names no bus, but hosts may ask for it
  }
  // One connection record per input bus at the same index; the methods below use one number for
  // both lists.
  mInConnections.assign(mInBuses.size(), AUInputConnection{});

  if (IsInstrument()) {
    // Instruments get stereo buses, the last one mono when the count is odd: 5 outputs become
    // buses of 2, 2 and 1 channels starting at channels 0, 2 and 4.
    for (int i = 0; 2 * i < outputs; ++i) {
      mOutBuses.push_back({false, -1, std::min(2, outputs - 2 * i), 2 * i});
      char label[32];
      std::snprintf(label, sizeof(label), "output %i", i + 1);
      SetOutputBusLabel(i, label);
    }
  } else {
    mOutBuses.push_back({false, -1, outputs, 0});
    SetOutputBusLabel(0, "output");
  }
  AssessInputConnections();
}

// Drops what the host set but keeps the channel layout made by BuildBuses.
void PluginAU::ResetBuses() {
  for (std::size_t i = 0; i < mInBuses.size(); ++i) {
    mInBuses[i].connected = false;
    mInBuses[i].hostChannels = -1;
    mInConnections[i] = AUInputConnection{};
  }
  for (AUBus& bus : mOutBuses) {
    bus.connected = false;
    bus.hostChannels = -1;
  }
}

namespace {
// Null text becomes an empty label. An index past the end appends without leaving a gap: index 5
// with two labels stored fills index 2. Callers keep negative indices out.
void SetLabel(std::vector<std::string>& labels, int index, const char* text) {
  const std::string value = text ? text : "";
  if (index < static_cast<int>(labels.size())) {
    labels[index] = value;
  } else {
    labels.insert(labels.end(), value);  // at min(index, size): the end
  }
}
}  // namespace

void PluginAU::SetInputBusLabel(int index, const char* text) {
  if (index == 0 || index == 1) SetLabel(mInputBusLabels, index, text);
}

void PluginAU::SetOutputBusLabel(int index, const char* text) {
  if (index >= 0) SetLabel(mOutputBusLabels, index, text);
}

// Adds up the host counts of the buses that have one, whether or not they are connected. The
// result is -1 when none has been set, which differs from a set total of 0. Counts of 2, -1 and 2
// give 4, or 2 with bus 0 excluded; passing -1 excludes nothing.
int PluginAU::ConnectedHostChannels(const std::vector<AUBus>& buses, int excluded) {
  int sum = 0;
  bool any = false;
  for (int i = 0; i < static_cast<int>(buses.size()); ++i) {
    if (i == excluded || buses[i].hostChannels < 0) continue;
    sum += buses[i].hostChannels;
    any = true;
  }
  return any ? sum : -1;
}

// Judges the total the scope would have with this bus at the new count: with 2 channels set on the
// other output bus, asking for 2 here tests 4. The opposite side counts only while the unit is
// active; before that it is passed as -1, so the host can set the two sides in either order.
bool PluginAU::ChannelCountIsLegal(AudioUnitScope scope, int bus, int channels) const {
  if (scope == kAudioUnitScope_Input) {
    return LegalIO(std::max(ConnectedHostChannels(mInBuses, bus), 0) + channels,
                   mActive ? ConnectedHostChannels(mOutBuses, -1) : -1);
  }
  return LegalIO(mActive ? ConnectedHostChannels(mInBuses, -1) : -1,
                 std::max(ConnectedHostChannels(mOutBuses, bus), 0) + channels);
}

bool PluginAU::InitializeCheck() const {
  const int in = ConnectedHostChannels(mInBuses, -1);
  const int out = ConnectedHostChannels(mOutBuses, -1);
  // Two totals of 0 pass without asking LegalIO; a side whose buses were never set goes in as -1.
  return (in == 0 && out == 0) || LegalIO(in, out);
}

void PluginAU::AssessInputConnections() {
  std::scoped_lock lock(Mutex(), mRenderGuard);
  // Starting with every input channel unconnected lets the loop skip buses that nothing feeds.
  SetInputsConnected(0, NumInChannels(), false);
  for (std::size_t i = 0; i < mInBuses.size(); ++i) {
    AUBus& bus = mInBuses[i];
    AUInputConnection& c = mInConnections[i];
    // The most direct source wins. The fast procedure needs the upstream object as well, as its
    // first argument; without both, the upstream unit is used in the ordinary way.
    if (c.upstreamRender && c.upstreamObject) {
      c.kind = AUInputConnection::kDirectFastProc;
    } else if (c.upstreamUnit) {
      c.kind = AUInputConnection::kDirectNoFastProc;
    } else if (c.callback.inputProc) {
      c.kind = AUInputConnection::kRenderCallback;
    } else {
      c.kind = AUInputConnection::kNotConnected;
    }
    if (c.kind == AUInputConnection::kNotConnected) {
      bus.connected = false;
      continue;
    }
    bus.connected = true;
    // Only an unset count takes the plug-in's own; a 0 left by a refused format stays 0. A
    // two-channel bus fed with one channel then gets its first channel marked connected and its
    // second not.
    if (bus.hostChannels == -1) bus.hostChannels = bus.pluginChannels;
    SetInputsConnected(bus.firstChannel, bus.hostChannels, true);
    SetInputsConnected(bus.firstChannel + bus.hostChannels, std::max(bus.pluginChannels - bus.hostChannels, 0),
                       false);
  }
}

AUBus* PluginAU::StreamFormatBus(AudioUnitScope scope, AudioUnitElement element) {
  std::vector<AUBus>* buses = nullptr;
  // Global scope is taken to mean the outputs.
  if (scope == kAudioUnitScope_Global || scope == kAudioUnitScope_Output) buses = &mOutBuses;
  if (scope == kAudioUnitScope_Input) buses = &mInBuses;
  if (!buses || element >= buses->size()) return nullptr;
  return &(*buses)[element];
}

OSStatus PluginAU::GetStreamFormat(AudioUnitScope scope, AudioUnitElement element, PropertyRequest& r) {
  const AUBus* bus = StreamFormatBus(scope, element);
  if (!bus) return kAudioUnitErr_InvalidProperty;
  OSStatus status = noErr;
  if (!au::Writes(r, sizeof(AudioStreamBasicDescription), true, &status)) return status;
  // A count set by the host is reported even when it is 0; the plug-in's own count stands in only
  // while none is set.
  const AudioStreamBasicDescription format = au::FloatStreamFormat(
      SampleRate(), static_cast<UInt32>(bus->hostChannels >= 0 ? bus->hostChannels : bus->pluginChannels));
  au::Put(r.data, format);
  return noErr;
}

namespace {

// The one layout the render path reads and writes: native-endian 32-bit
// float, one buffer per channel (for one channel an interleaved description
// says the same).
bool IsRenderable(const AudioStreamBasicDescription& f) {
  const UInt32 flags = f.mFormatFlags;
  const bool floats = (flags & kAudioFormatFlagIsFloat) != 0 &&
                      (flags & (kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger)) == 0;
  const bool bufferPerChannel = (flags & kAudioFormatFlagIsNonInterleaved) != 0 || f.mChannelsPerFrame == 1;
  return f.mFormatID == kAudioFormatLinearPCM && floats && bufferPerChannel && f.mBitsPerChannel == 32 &&
         f.mBytesPerFrame == 4 && f.mBytesPerPacket == 4 && f.mFramesPerPacket == 1;
}

}  // namespace

// Everything is checked before anything changes: a refused format leaves the
// bus, the rate and the connections as they were.  A format that is no linear
// PCM, neither float nor packed, or whose channel count is not legal answers
// kAudioUnitErr_InvalidProperty; a PCM layout the render path cannot read or
// write (integers, 64-bit, interleaved, big-endian) and an infinite rate
// answer kAudioUnitErr_FormatNotSupported.  A rate that is not above 0 (some
// hosts give 0 for "keep the rate") leaves the rate as it is.
OSStatus PluginAU::SetStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                   const AudioStreamBasicDescription& f) {
  AUBus* bus = StreamFormatBus(scope, element);
  if (!bus) return kAudioUnitErr_InvalidProperty;
  const bool countFits = f.mChannelsPerFrame > 0 && f.mChannelsPerFrame <= static_cast<UInt32>(kMaxPullBuffers);
  const int channels = countFits ? static_cast<int>(f.mChannelsPerFrame) : 0;
  const bool floatOrPacked = (f.mFormatFlags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked)) != 0;
  if (f.mFormatID != kAudioFormatLinearPCM || !floatOrPacked || !countFits ||
      !ChannelCountIsLegal(scope, static_cast<int>(element), channels))
    return kAudioUnitErr_InvalidProperty;
  if (!IsRenderable(f) || std::isinf(f.mSampleRate)) return kAudioUnitErr_FormatNotSupported;
  bus->hostChannels = channels;
  // A new rate reaches the plug-in's time constants through a reset, as when
  // the host sets the rate on its own; the same rate again leaves queued
  // notes alone.
  if (f.mSampleRate > 0.0 && f.mSampleRate != SampleRate()) {
    SetSamplingRate(f.mSampleRate);
    OnReset();
  }
  AssessInputConnections();
  return noErr;
}

// In two steps: what the source unit says, and the StreamFormat listeners,
// are had with no lock of ours held (both are other code, which must not run
// while our render waits for the guard); then the records change under the
// plug-in lock and the render guard.
OSStatus PluginAU::SetConnection(AudioUnitScope scope, const void* data, UInt32 size) {
  AudioUnitConnection connection;
  if (!data || size < sizeof(connection)) return kAudioUnitErr_InvalidPropertyValue;
  std::memcpy(&connection, data, sizeof(connection));
  if (mRenderGuard.RenderingHere()) return kAudioUnitErr_CannotDoInCurrentContext;
  // The bus lists never change size after construction.
  if ((scope != kAudioUnitScope_Global && scope != kAudioUnitScope_Input) ||
      connection.destInputNumber >= mInBuses.size())
    return kAudioUnitErr_InvalidProperty;
  const UInt32 dest = connection.destInputNumber;
  const AudioUnit source = connection.sourceAudioUnit;

  AudioStreamBasicDescription format;
  std::memset(&format, 0, sizeof(format));
  AUInputConnection upstream;
  OSStatus status = noErr;
  if (source) {
    UInt32 formatSize = sizeof(format);
    status = AudioUnitGetProperty(source, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                  connection.sourceOutputNumber, &format, &formatSize);
    if (status == noErr && formatSize < sizeof(format)) status = kAudioUnitErr_InvalidPropertyValue;
    if (status == noErr) {
      NotifyPropertyListeners(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0);
      upstream.upstreamUnit = source;
      upstream.upstreamBus = static_cast<int>(std::min<UInt32>(connection.sourceOutputNumber, INT_MAX));
      AudioUnitRenderProc render = nullptr;
      UInt32 renderSize = sizeof(render);
      if (AudioUnitGetProperty(source, kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global,
                               kAudioUnitRenderSelect, &render, &renderSize) == noErr &&
          render) {
        upstream.upstreamRender = render;
        upstream.upstreamObject = GetComponentInstanceStorage(source);
      }
    }
  }

  std::scoped_lock lock(Mutex(), mRenderGuard);
  mInConnections[dest] = AUInputConnection{};
  OSStatus result = noErr;
  if (source) {
    if (status == noErr) status = SetStreamFormat(kAudioUnitScope_Input, dest, format);
    if (status == noErr) {
      mInConnections[dest] = upstream;
    } else {
      result = kAudioUnitErr_InvalidProperty;
    }
  }
  AssessInputConnections();
  return result;
}

OSStatus PluginAU::SetRenderCallback(AudioUnitScope scope, AudioUnitElement element,
                                     const AURenderCallbackStruct& cb) {
  if (scope != kAudioUnitScope_Input || element >= mInBuses.size()) return kAudioUnitErr_InvalidProperty;
  AUInputConnection& c = mInConnections[element];
  // Replaces any upstream connection on this bus as well; a callback without a procedure just
  // disconnects it.
  c = AUInputConnection{};
  if (cb.inputProc) c.callback = cb;
  AssessInputConnections();
  return noErr;
}
