// SPDX-License-Identifier: ISC
#include "apps/render/OutputShaper.h"

#include <cmath>

#include <sndfile.h>

namespace {

constexpr uint64_t kSeed = 0x51'75'69'6C'6C'6F'6E'31ull;  // the same noise every run

}  // namespace

void OutputShaper::Configure(int ditherBits, uint32_t maxFrames) {
  mDitherBits = ditherBits;
  mStep = ditherBits > 0 ? std::ldexp(1.0f, 1 - ditherBits) : 0.0f;
  mSteps = ditherBits > 0 ? 1.0f / mStep : 0.0f;
  mState = kSeed;
  mLeft.assign(ditherBits > 0 ? maxFrames : 0, 0.0f);
  mRight.assign(ditherBits > 0 ? maxFrames : 0, 0.0f);
  mPeak = 0.0f;
  mClipped = 0;
}

// xorshift64*: the top 24 bits as a float in [0, 1).
float OutputShaper::Uniform() {
  mState ^= mState >> 12;
  mState ^= mState << 25;
  mState ^= mState >> 27;
  return static_cast<float>((mState * 0x2545F4914F6CDD1Dull) >> 40) * (1.0f / 16777216.0f);
}

float OutputShaper::Dithered(float sample) {
  const float scaled = sample * mSteps;
  if (scaled == std::nearbyint(scaled) || !std::isfinite(scaled)) return sample;  // held exactly
  return sample + (Uniform() - Uniform()) * mStep;
}

OutputShaper::Planes OutputShaper::Apply(const float* left, const float* right, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    const float l = std::fabs(left[i]);
    const float r = std::fabs(right[i]);
    mPeak = std::fmax(mPeak, std::fmax(l, r));
    mClipped += (l > 1.0f) + (r > 1.0f);
  }
  if (mDitherBits == 0 || frames > mLeft.size()) return {left, right};
  for (uint32_t i = 0; i < frames; ++i) {
    mLeft[i] = Dithered(left[i]);
    mRight[i] = Dithered(right[i]);
  }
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
