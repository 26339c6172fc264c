// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "dsp/DownSampler.h"

#include <cmath>

int32_t DownSamplerBase::RatioFor(double inputRate, double outputRate) {
  // Written so that NaN fails every test.
  const bool usable = inputRate > 0.0 && outputRate > 0.0 && std::isfinite(inputRate) && std::isfinite(outputRate);
  if (!usable) return 1;
  const double quotient = inputRate / outputRate;
  if (!(quotient >= 1.0)) return 1;
  if (quotient >= static_cast<double>(kMaxRatio)) return kMaxRatio;
  return static_cast<int32_t>(std::trunc(quotient));
}

void DownSamplerBase::SetRates(int channels, double inputRate, double outputRate) {
  mRatio = RatioFor(inputRate, outputRate);
  mChannels = channels;
  mReady = false;
  mCount = 0;
  mPending.clear();
}

void DownSamplerBase::Consume(int32_t n) {
  if (n >= mCount) {
    mPending.clear();
    mCount = 0;
  } else if (n > 0) {
    mPending.erase(mPending.begin(), mPending.begin() + n);
    mCount -= n;
  }
  mReady = mCount >= mThreshold;
}

PeakDetectingDownSampler::PeakDetectingDownSampler(int channels, double inputRate, double outputRate) {
  PeakDetectingDownSampler::SetRates(channels, inputRate, outputRate);
}

void PeakDetectingDownSampler::SetRates(int channels, double inputRate, double outputRate) {
  DownSamplerBase::SetRates(channels, inputRate, outputRate);
  mThreshold = mRatio;
  mPending.reserve(static_cast<size_t>(mThreshold));
}

namespace {
// Plain greater-than scan: ties keep the earliest value and a NaN never wins
// against a number, while a leading NaN is never replaced.
double BlockMaximum(const double* block, int32_t length) {
  double peak = block[0];
  for (int32_t i = 1; i < length; ++i) {
    if (block[i] > peak) peak = block[i];
  }
  return peak;
}
}  // namespace

double PeakDetectingDownSampler::TakeBlockMaximum() {
  const double peak = BlockMaximum(mPending.data(), mThreshold);
  Consume(mThreshold);
  return peak;
}

int PeakDetectingDownSampler::GetOutputs(double** out, int maxOutputs) {
  if (out == nullptr || out[0] == nullptr) return 0;
  int blocks = mCount / mThreshold;
  if (blocks > maxOutputs) blocks = maxOutputs > 0 ? maxOutputs : 0;
  // Scan every complete block first and drop them together, so many pending
  // blocks cost one move of the remainder instead of one per block.
  for (int b = 0; b < blocks; ++b) {
    out[0][b] = BlockMaximum(mPending.data() + static_cast<size_t>(b) * mThreshold, mThreshold);
  }
  Consume(blocks * mThreshold);
  return blocks;
}

bool PeakDetectingDownSampler::GetOutput(double& out) {
  if (!mReady) return false;
  out = TakeBlockMaximum();
  return true;
}
