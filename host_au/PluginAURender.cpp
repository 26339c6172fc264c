// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The render path: pulls each input bus from whatever feeds it, hands the
// host's buffers to the base and processes the block when the last connected
// output bus is rendered.  Nothing here allocates: buffer lists live on the
// stack, output buffers without data get the preallocated scratch.

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "host_au/PluginAU.h"

namespace {

// An AudioBufferList with room for the most buffers one pull hands upstream.
struct PullList {
  alignas(AudioBufferList) unsigned char bytes[offsetof(AudioBufferList, mBuffers) +
                                               PluginAU::kMaxPullBuffers * sizeof(AudioBuffer)];
  AudioBufferList* List() { return reinterpret_cast<AudioBufferList*>(bytes); }
};

constexpr UInt32 kSampleBytes = sizeof(float);

}  // namespace

OSStatus PluginAU::RenderProc(void* plug, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                              UInt32 bus, UInt32 frames, AudioBufferList* list) {
  auto* self = static_cast<PluginAU*>(plug);
  if (!self) return paramErr;
  // Without the plug-in lock when the host calls this directly: the guard
  // keeps configuration changes out for the whole call, and those asked for
  // from inside it on this thread are refused.
  OSStatus status = noErr;
  bool closeNow = false;
  {
    RenderGuard::Rendering rendering(self->mRenderGuard);
    status = self->Render(flags, timeStamp, bus, frames, list);
    // A close asked for during this render is made by its outermost holder.
    closeNow = self->mCloseDeferred && self->mRenderGuard.HeldOnceHere();
  }
  if (closeNow) Close(self);
  return status;
}

OSStatus PluginAU::Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                          UInt32 frames, AudioBufferList* list) {
  (void)flags;  // the host's action flags are not read
  constexpr OSStatus kBadValue = kAudioUnitErr_InvalidPropertyValue;
  // Render works whether the unit is initialised or not: its buffers are
  // sized at construction and by MaximumFramesPerSlice.
  if (!timeStamp || !(timeStamp->mFlags & kAudioTimeStampSampleTimeValid) || bus >= mOutBuses.size() ||
      frames > static_cast<UInt32>(mMaxFrames) || !list)
    return kBadValue;
  // Re-entered from one of our own input pulls: the connections form a cycle.
  if (mPulling) return kBadValue;
  // A host buffer must hold the whole block, or processing would write past it.
  const UInt32 blockBytes = frames * kSampleBytes;
  for (UInt32 k = 0; k < list->mNumberBuffers; ++k)
    if (list->mBuffers[k].mData && list->mBuffers[k].mDataByteSize < blockBytes) return kBadValue;

  CallRenderNotifiers(kAudioUnitRenderAction_PreRender, timeStamp, bus, frames, list);

  // Several output buses rendered for one time stamp pull the inputs once.
  if (timeStamp->mSampleTime != mLastRenderSampleTime) {
    AudioUnitRenderActionFlags pullFlags = 0;
    mPulling = true;
    for (std::size_t i = 0; i < mInBuses.size(); ++i) {
      if (!mInBuses[i].connected) continue;
      const OSStatus status = PullInput(static_cast<int>(i), &pullFlags, timeStamp, frames);
      if (status != noErr) {
        mPulling = false;
        return status;
      }
    }
    mPulling = false;
    mLastRenderSampleTime = timeStamp->mSampleTime;
  }
  AUBus& out = mOutBuses[bus];
  const int buffers = static_cast<int>(std::min<UInt32>(list->mNumberBuffers, INT32_MAX));
  if (!out.connected || out.hostChannels != buffers) {
    int n = out.hostChannels < 0 ? buffers : std::min(out.hostChannels, buffers);
    n = std::min(n, out.pluginChannels);
    SetOutputsConnected(out.firstChannel, n, true);
    SetOutputsConnected(out.firstChannel + n, std::max(out.pluginChannels - n, 0), false);
    out.connected = true;
  }

  // Buffers beyond the bus's channels have no plug-in channel to fill them:
  // they are given silence (a buffer without data is pointed at a silent
  // block), never written past the bus.
  bool silenceReady = false;
  for (int k = 0; k < buffers; ++k) {
    AudioBuffer& buffer = list->mBuffers[k];
    if (k >= out.pluginChannels) {
      if (buffer.mData) {
        std::fill_n(static_cast<float*>(buffer.mData), frames, 0.0f);
      } else {
        if (!silenceReady) std::fill_n(mDiscard.begin(), frames, 0.0f);
        silenceReady = true;
        buffer.mData = mDiscard.data();
        buffer.mDataByteSize = blockBytes;
      }
      continue;
    }
    if (!buffer.mData) {
      buffer.mData = mOutScratch.data() + static_cast<std::size_t>(out.firstChannel + k) * frames;
      buffer.mDataByteSize = blockBytes;
    }
    float* destination = static_cast<float*>(buffer.mData);
    AttachOutputs(out.firstChannel + k, 1, &destination);
  }

  // The block is processed when the last connected output bus is rendered.
  int lastConnected = static_cast<int>(mOutBuses.size()) - 1;
  for (int b = 0; b < static_cast<int>(mOutBuses.size()); ++b) {
    if (!mOutBuses[b].connected) {
      lastConnected = b - 1;
      break;
    }
  }
  if (static_cast<int>(bus) == lastConnected) {
    const int following = static_cast<int>(mOutBuses.size()) - lastConnected - 1;
    if (following > 0) SetOutputsConnected(2 * (lastConnected + 1), 2 * following, false);
    ProcessBlock(static_cast<int>(frames));  // passes the input through when bypassed
  } else {
    // The block is processed in a later call: the pulled buffers need not
    // last until then, so the inputs are converted now.
    KeepInputs(static_cast<int>(frames));
  }

  CallRenderNotifiers(kAudioUnitRenderAction_PostRender, timeStamp, bus, frames, list);
  return noErr;
}

OSStatus PluginAU::PullInput(int busIndex, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                             UInt32 frames) {
  const AUBus& bus = mInBuses[busIndex];
  const AUInputConnection& c = mInConnections[busIndex];
  // The format check keeps host channels within what one pull can carry.
  const int count = std::clamp(bus.hostChannels, 0, kMaxPullBuffers);
  const UInt32 blockBytes = frames * kSampleBytes;
  PullList storage;
  AudioBufferList* list = storage.List();
  list->mNumberBuffers = static_cast<UInt32>(count);
  for (int j = 0; j < count; ++j) list->mBuffers[j] = AudioBuffer{1, blockBytes, nullptr};
  *flags = 0;

  OSStatus status = noErr;
  switch (c.kind) {
    case AUInputConnection::kDirectFastProc:
      status = c.upstreamRender(c.upstreamObject, flags, timeStamp, static_cast<UInt32>(c.upstreamBus), frames, list);
      break;
    case AUInputConnection::kDirectNoFastProc:
      status = AudioUnitRender(c.upstreamUnit, flags, timeStamp, static_cast<UInt32>(c.upstreamBus), frames, list);
      break;
    case AUInputConnection::kRenderCallback:
      // Channels the bus has no plug-in channel for are pulled into a
      // throw-away block and dropped.
      for (int j = 0; j < count; ++j) {
        const int channel = bus.firstChannel + j;
        list->mBuffers[j].mData = j < bus.pluginChannels && channel < NumInChannels()
                                      ? mInScratch.data() + static_cast<std::size_t>(channel) * frames
                                      : mDiscard.data();
      }
      status = c.callback.inputProc(c.callback.inputProcRefCon, flags, timeStamp, static_cast<UInt32>(busIndex),
                                    frames, list);
      break;
    default:
      return noErr;
  }
  if (status != noErr) return status;

  const int filled = std::min({count, bus.pluginChannels, static_cast<int>(std::min<UInt32>(list->mNumberBuffers, kMaxPullBuffers))});
  for (int j = 0; j < filled; ++j) {
    const AudioBuffer& buffer = list->mBuffers[j];
    // A buffer the upstream left without data, or too short for the block,
    // reads as silence.
    const float* data = buffer.mData && buffer.mDataByteSize >= blockBytes ? static_cast<const float*>(buffer.mData)
                                                                           : nullptr;
    AttachInputs(bus.firstChannel + j, 1, &data, static_cast<int>(frames));
  }
  return noErr;
}

void PluginAU::CallRenderNotifiers(AudioUnitRenderActionFlags action, const AudioTimeStamp* timeStamp, UInt32 bus,
                                   UInt32 frames, AudioBufferList* list) {
  // By index, re-reading the size: a notifier may add or remove notifiers.
  for (std::size_t i = 0; i < mRenderNotifiers.size(); ++i) {
    const RenderNotifier notifier = mRenderNotifiers[i];
    AudioUnitRenderActionFlags flags = action;
    if (notifier.proc) notifier.proc(notifier.context, &flags, timeStamp, bus, frames, list);
  }
}
