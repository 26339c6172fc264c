// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The stream format the adapter renders in and every host of the component
// sets: 32-bit floats, one buffer per channel.  Header only, over the
// platform's record, so hosts that link none of the adapter use it too.

#include <AudioUnit/AudioUnit.h>

namespace au {

inline AudioStreamBasicDescription FloatStreamFormat(Float64 sampleRate, UInt32 channels) {
  AudioStreamBasicDescription format{};
  format.mSampleRate = sampleRate;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  format.mBytesPerPacket = sizeof(Float32);  // non-interleaved: one channel's sample per buffer frame
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = sizeof(Float32);
  format.mChannelsPerFrame = channels;
  format.mBitsPerChannel = 32;
  return format;
}

}  // namespace au
