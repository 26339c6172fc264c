// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "dsp/FilteredDownSampler.h"

#include <algorithm>

FilteredDownSampler::FilteredDownSampler(int channels, double inputRate, double outputRate) {
  FilteredDownSampler::SetRates(channels, inputRate, outputRate);
}

void FilteredDownSampler::SetRates(int channels, double inputRate, double outputRate) {
  DownSamplerBase::SetRates(channels, inputRate, outputRate);

  mResampler.Restart(0.0);
  mResampler.SetStreamRates(inputRate, inputRate / mRatio);
  mResampler.SetInputDriven(false);
  // Sinc on leaves no IIR stage.
  mResampler.Configure(false, 1, true, kTaps, kPhases);

  double* area = nullptr;
  const int needed = mResampler.RequestInput(1, channels, &area);
  if (needed > 0) {
    mThreshold = needed;
    mLatency = needed - mRatio;
  } else {
    // Refused channel count: never ready, so nothing is ever handed out.
    mThreshold = INT32_MAX;
    mLatency = 0;
  }
  mResampler.Restart(0.0);

  if (needed > 0) {
    mPending.reserve(2 * static_cast<size_t>(mThreshold));
    mOutput.reserve((2 * static_cast<size_t>(mThreshold) / mRatio + 1) * static_cast<size_t>(channels));
  }
}

int FilteredDownSampler::GetOutputs(double*& out) {
  if (!mReady) return 0;
  int wanted = (mCount - mLatency) / mRatio;
  double* area = nullptr;
  int given = 0;
  // The converter's request can exceed what is buffered by a frame when the
  // rate ratio it computes is a hair below the integer ratio; ask for one
  // output less then, rather than promise input that is not there.
  while (wanted > 0) {
    given = mResampler.RequestInput(wanted, mChannels, &area);
    if (given <= mCount) break;
    --wanted;
  }
  if (wanted <= 0 || area == nullptr) return 0;

  const int channels = mChannels;
  if (channels == 1) {
    std::copy(mPending.begin(), mPending.begin() + given, area);
  } else {
    for (int f = 0; f < given; ++f) {
      double* frame = area + static_cast<size_t>(f) * channels;
      frame[0] = mPending[f];
      std::fill(frame + 1, frame + channels, 0.0);
    }
  }
  mOutput.resize(static_cast<size_t>(wanted) * channels);
  out = mOutput.data();
  const int produced = mResampler.Produce(mOutput.data(), given, wanted, channels);
  Consume(given);
  return produced;
}
