// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/OutputShaper.h"

#include <cmath>

#include <sndfile.h>

namespace {

constexpr uint32_t kSeed = 0x5175696Cu;  // the same noise every run

// A 32-bit integer hash (two multiplies, three shifts; every input gives a
// different output): the noise of a sample from its place in the render, so
// no sample waits on the one before and the loop vectorises.
inline uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Whether a sample is a whole number of steps: the round-to-nearest of
// adding and taking away 1.5 x 2^52 (exact for anything near full scale).
inline bool OnStep(float sample, double steps) {
  constexpr double kRound = 6755399441055744.0;
  const double scaled = static_cast<double>(sample) * steps;
  return ((scaled + kRound) - kRound) == scaled;
}

}  // namespace

void OutputShaper::Configure(int ditherBits, uint32_t maxFrames) {
  mDitherBits = ditherBits;
  mSteps = ditherBits > 0 ? std::ldexp(1.0, ditherBits - 1) : 0.0;
  // The difference of two 16-bit uniform numbers spans -1 to 1 steps.
  mNoiseScale = ditherBits > 0 ? std::ldexp(1.0f, 1 - ditherBits) / 65536.0f : 0.0f;
  mPosition = kSeed;
  mLeft.assign(ditherBits > 0 ? maxFrames : 0, 0.0f);
  mRight.assign(ditherBits > 0 ? maxFrames : 0, 0.0f);
  mPeak = 0.0f;
  mClipped = 0;
}

void OutputShaper::Dither(const float* in, float* out, uint32_t frames, uint32_t lane) const {
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t h = Hash(mPosition + 2 * i + lane);
    const float triangular = static_cast<float>(static_cast<int32_t>(h >> 16) - static_cast<int32_t>(h & 0xFFFF));
    out[i] = OnStep(in[i], mSteps) ? in[i] : in[i] + triangular * mNoiseScale;  // held exactly: as it is
  }
}

OutputShaper::Planes OutputShaper::Apply(const float* left, const float* right, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    const float l = std::fabs(left[i]);
    const float r = std::fabs(right[i]);
    mPeak = std::fmax(mPeak, std::fmax(l, r));
    mClipped += (l > 1.0f) + (r > 1.0f);
  }
  if (mDitherBits == 0 || frames > mLeft.size()) return {left, right};
  Dither(left, mLeft.data(), frames, 0);
  Dither(right, mRight.data(), frames, 1);
  mPosition += 2 * frames;
  return {mLeft.data(), mRight.data()};
}

int DitherBitsFor(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_DWVW_12: return 12;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_ALAC_16: return 16;
    case SF_FORMAT_ALAC_20: return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24: return 24;
    default: return 0;
  }
}
