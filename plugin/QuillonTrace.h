// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The audio side of what Quillon shows besides its parameters: the envelope
// down-sampled to the gain trace (one peak per block of the display
// down-sampler) and the trigger light, handed to the build's editor feed (the
// editor's controls, or the LV2 adapter's notification port).
//
// Where each runs:
// - PrepareRates: under the plug-in lock while the audio thread may be running;
//   it configures the spare down-sampler (which allocates its block), and
//   CommitRates then makes the spare current.
// - CommitRates, Values, Frames, BlockEnd: under the processor's spin lock (the
//   audio side); they never allocate or wait.

#include <cstdint>

#include "core/EditorFeed.h"
#include "dsp/DownSampler.h"
#include "dsp/EnvelopeGenerator.h"
#include "model/QuillonModel.h"

class QuillonTrace {
public:
  // The feed the values go to; null feeds nothing.  Set before processing starts.
  void SetFeed(EditorFeed* feed) { mFeed = feed; }

  // Construction and reset: the down-sampler follows the sample rate; a
  // partly filled block is dropped.
  void PrepareRates(double sampleRate) {
    mDown[1 - mActive].SetRates(1, sampleRate, quillon::kTraceValuesPerSecond);
  }
  void CommitRates() { mActive = 1 - mActive; }

  // The processed frames' envelope values (after the aftertouch lift, before
  // the gain), in order: count values of a moving stage...
  static constexpr int kValuesChunk = 256;  // the most values handed over in one call
  void Values(const double* envelope, int count, bool inverse) {
    if (mFeed) mDown[mActive].ProcessValues(envelope, count, [&](double peak) { Push(peak, inverse); });
  }
  // ...or count consecutive frames with the same envelope value, in one step.
  void Frames(double envelope, int count, bool inverse) {
    if (mFeed) mDown[mActive].ProcessRun(envelope, count, [&](double peak) { Push(peak, inverse); });
  }

  // End of each block, with the envelope's stage: the trigger button's light.
  void BlockEnd(int32_t stage) {
    if (mFeed) mFeed->Light(0, stage != EnvelopeGenerator::Idle);
  }

  const PeakDetectingDownSampler& DownSampler() const { return mDown[mActive]; }

private:
  // The trace shows 1 - peak under "inverse", the lowest gain of the block.
  void Push(double peak, bool inverse) { mFeed->TraceValue(inverse ? 1.0 - peak : peak); }

  EditorFeed* mFeed = nullptr;
  // The current down-sampler and a spare that a reset configures outside the
  // audio lock; CommitRates swaps their roles.
  PeakDetectingDownSampler mDown[2];
  int mActive = 0;
};
