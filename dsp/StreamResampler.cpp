// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "dsp/StreamResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "dsp/SincKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Last filter angle, the five coefficients shared by every stage, then
// (x1, x2, y1, y2) for each channel and stage; channel c, stage s sits at
// c * (stage count) + s.
struct StreamResampler::IirBlock {
  double lastAngle = -1.0;
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double state[kMaxChannels * kMaxIirStages][4] = {};
};

namespace {

bool ChannelsValid(int channels) { return channels >= 1 && channels <= StreamResampler::kMaxChannels; }

// A usable rate is a finite number of at least 1 Hz; anything else counts as 1.
double SaneRate(double rate) { return (rate >= 1.0 && std::isfinite(rate)) ? rate : 1.0; }

// Flushes zero and subnormal values (all exponent bits clear) to +0 so the
// recursion never runs on denormals.
double FlushTiny(double y) {
  uint64_t bits;
  std::memcpy(&bits, &y, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0 ? 0.0 : y;
}

// Copies frames [from, to) of interleaved `src` into one run per channel:
// channel c's frame n goes to dst[c * stride + n].
void SplitChannels(const double* src, int64_t channels, int64_t from, int64_t to, double* dst, int64_t stride) {
  if (channels == 2) {
    double* left = dst;
    double* right = dst + stride;
    int64_t f = from;
#if defined(__SSE2__)
    for (; f + 2 <= to; f += 2) {
      const __m128d a = _mm_loadu_pd(src + 2 * f);      // L0 R0
      const __m128d b = _mm_loadu_pd(src + 2 * f + 2);  // L1 R1
      _mm_storeu_pd(left + f, _mm_unpacklo_pd(a, b));
      _mm_storeu_pd(right + f, _mm_unpackhi_pd(a, b));
    }
#endif
    for (; f < to; ++f) {
      left[f] = src[2 * f];
      right[f] = src[2 * f + 1];
    }
    return;
  }
  for (int64_t c = 0; c < channels; ++c) {
    double* d = dst + c * stride;
    for (int64_t f = from; f < to; ++f) d[f] = src[f * channels + c];
  }
}

}  // namespace

StreamResampler::StreamResampler() = default;
StreamResampler::~StreamResampler() = default;

void StreamResampler::Configure(bool linear, int iirCount, bool sinc, int sincSize, int sincPhases) {
  mSincSize = (sinc && sincSize >= 4) ? std::min(sincSize & ~1, kMaxSincSize) : 0;
  mSincPhases = (mSincSize == 0 || sincPhases < 2) ? 1 : std::min(sincPhases, kMaxSincPhases);
  mIirCount = (mSincSize != 0 || iirCount <= 0) ? 0 : std::min(iirCount, kMaxIirStages);
  mLinear = linear && mSincSize == 0;
  if (mSincSize == 0) {
    // Release the memory too: a large table can take hundreds of megabytes.
    std::vector<float>().swap(mSincTable);
    std::vector<double>().swap(mPaddedTable);
    mPadded = nullptr;
    mBuiltSize = 0;
  }
  if (mIirCount == 0) mIir.reset();
}

void StreamResampler::Restart(double fraction) {
  mPromised = 0;
  mHistory = 0;
  mFrames = 0;
  mStreamChannels = 0;
  mPlanarValid = 0;
  // A read position outside one frame (negative, NaN, infinite or beyond the
  // first frame) would index before or far past the input; start on the frame.
  mReadPosition = (fraction >= 0.0 && fraction < 1.0) ? fraction : 0.0;
  if (mIir) {
    for (auto& s : mIir->state) s[0] = s[1] = s[2] = s[3] = 0.0;
  }
}

void StreamResampler::SetStreamRates(double inputRate, double outputRate) {
  inputRate = SaneRate(inputRate);
  outputRate = SaneRate(outputRate);
  if (inputRate == mInputRate && outputRate == mOutputRate) return;
  mInputRate = inputRate;
  mOutputRate = outputRate;
  mRatio = inputRate / outputRate;
}

double StreamResampler::LatencySeconds() const {
  return std::max(0.0, static_cast<double>(mFrames - mHistory) / mInputRate);
}

bool StreamResampler::ResizeArea(int64_t values) {
  if (values < 0 || values > 2 * kMaxAreaValues + int64_t{2} * kMaxSincSize * kMaxChannels) return false;
  try {
    mInput.resize(static_cast<size_t>(values));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

int StreamResampler::RequestInput(int count, int channels, double** area) {
  if (!ChannelsValid(channels)) return 0;
  // Held frames laid out for another channel count cannot be read as this
  // one: they are dropped and the stream starts over.
  if (mStreamChannels != 0 && channels != mStreamChannels) {
    mFrames = 0;
    mHistory = 0;
    mPlanarValid = 0;
  }
  const int64_t ch = channels;
  const int sinc = mSincSize < 2 ? 0 : mSincSize;
  if (sinc >= 4) {
    const int reach = sinc / 2 - 1;
    if (mFrames < reach) {
      if (!ResizeArea(reach * ch)) return 0;
      // Silence in front of the stream puts the kernel's centre on the first
      // real frame.
      mHistory += reach - mFrames;
      mFrames = reach;
      std::fill(mInput.begin(), mInput.end(), 0.0);
      mPlanarValid = 0;
    }
  }

  int64_t need;
  if (mInputDriven) {
    need = count;
  } else {
    // trunc(count * ratio) in double, clamped before converting: a huge ratio
    // or count must not overflow the integer.
    const double scaled = std::trunc(static_cast<double>(count) * mRatio);
    const double total = sinc + std::clamp(scaled, -4.0e9, 4.0e9) - mFrames + 4;
    need = static_cast<int64_t>(total);
  }
  need = std::max<int64_t>(need, 0);
  const int64_t roomFrames = kMaxAreaValues / ch - mFrames;
  need = std::min(need, std::max<int64_t>(roomFrames, 0));

  bool grown = ResizeArea((mFrames + need) * ch);
  while (!grown && need > 4) {
    need /= 2;
    grown = ResizeArea((mFrames + need) * ch);
  }
  if (!grown) need = std::max<int64_t>(0, static_cast<int64_t>(mInput.size()) / ch - mFrames);

  if (area != nullptr) *area = mInput.data() + mFrames * ch;
  mPromised = static_cast<int32_t>(need);
  mStreamChannels = channels;
  return mPromised;
}

int StreamResampler::Produce(double* out, int given, int wanted, int channels) {
  if (!ChannelsValid(channels)) return 0;
  if (mStreamChannels != 0 && channels != mStreamChannels) return 0;
  if (wanted > 0 && out == nullptr) return 0;
  given = std::max(given, 0);
  wanted = std::max(wanted, 0);
  const int64_t ch = channels;

  // Only frames that were promised exist in the area; more than that is never
  // read, and the promise is used up by this call.
  const int taken = std::min(given, mPromised);
  if (mIirCount > 0 && taken > 0 && mRatio > 1.0) {
    RunIirCascade(static_cast<double>(mFilterPosition) / mRatio, mInput.data() + mFrames * ch, taken,
                  channels);
  }
  mFrames += taken;
  int64_t available = mFrames;
  if (given < mPromised) {
    // End of stream: zeros after the real input fill the filter's reach.
    const int64_t extra = 2 * (int64_t{mPromised} - given + mSincSize);
    if (ResizeArea((mFrames + extra) * ch)) {
      std::fill(mInput.begin() + mFrames * ch, mInput.end(), 0.0);
      available = mFrames + extra;
    }
  }
  mPromised = 0;

  double p = mReadPosition;
  int produced = 0;
  int reach = 0;
  if (mSincSize > 0) {
    BuildSincTable(mRatio > 1.0 ? 1.0 / (1.03 * mRatio) : 1.0);
    if (mBuiltSize >= 2) {
      reach = mBuiltSize / 2 - 1;
      produced = InterpolateSinc(p, static_cast<int>(available), wanted, channels, out);
    } else {
      mPlanarValid = 0;
      // No table could be built: silence, with the sinc's timing.
      reach = mSincSize / 2 - 1;
      const double limit = static_cast<double>(available - mSincSize - 1);
      while (produced < wanted && p < limit) {
        std::fill(out + produced * ch, out + (produced + 1) * ch, 0.0);
        ++produced;
        p += mRatio;
      }
    }
  } else if (mLinear) {
    mPlanarValid = 0;
    produced = InterpolateLinear(p, static_cast<int>(available), wanted, channels, out);
  } else {
    mPlanarValid = 0;
    produced = InterpolateNearest(p, static_cast<int>(available), wanted, channels, out);
  }

  if (mIirCount > 0 && produced > 0 && mRatio < 1.0) {
    RunIirCascade(mRatio * static_cast<double>(mFilterPosition), out, produced, channels);
  }

  // Outputs centred beyond the real end were computed from the appended zeros.
  if (produced > 0 && mFrames < available) {
    const double excess = (reach + (p - mFrames)) / mRatio;
    if (excess > 0.0) {
      const double drop = std::trunc(excess + 0.5);
      produced = drop >= produced ? 0 : produced - static_cast<int>(drop);
    }
  }

  // Drop the whole frames the read position has passed; keep the rest (the
  // filter's reach) at the front for the next cycle.
  const double whole = std::trunc(p);
  mReadPosition = p - whole;
  if (whole >= mFrames) {
    mFrames = 0;
    mPlanarValid = 0;
    mPlanarStart = 0;
  } else {
    const int64_t j = static_cast<int64_t>(whole);
    mFrames -= static_cast<int32_t>(j);
    // The split frames move with the held ones, by moving where the runs start.
    mPlanarStart += j;
    mPlanarValid = std::max<int64_t>(mPlanarValid - j, 0);
    if (mPlanarValid == 0) mPlanarStart = 0;
    if (j > 0) std::memmove(mInput.data(), mInput.data() + j * ch, sizeof(double) * mFrames * ch);
  }
  return produced;
}

int StreamResampler::InterpolateSinc(double& position, int available, int wanted, int channels,
                                     double* out) {
  const int64_t ch = channels;
  const int taps = mBuiltSize;
  // Only the frames the wanted outputs can reach (and the few more a padded
  // kernel reads with zero taps) are split into channels.
  const double lastRead = std::min(position + static_cast<double>(wanted) * mRatio,
                                   static_cast<double>(available));
  const int64_t used = std::min<int64_t>(available, static_cast<int64_t>(lastRead) + taps + 2 + kSincPad);

  SincRun run;
  run.table = mSincTable.data();
  run.taps = taps;
  run.phases = mBuiltPhases;
  run.channels = channels;
  run.available = available;
  run.ratio = mRatio;
  run.wanted = wanted;
  run.out = out;
  run.padded = mPadded;
  if (channels == 1) {
    mPlanarValid = 0;
    run.input = mInput.data();
    run.stride = 0;
  } else {
    // Held frames split in an earlier call are still in the runs; only the
    // frames after them are split now.
    const int64_t valid = std::min<int64_t>(mPlanarValid, mFrames);
    const int64_t span = std::max(used, valid);
    if (mPlanarStart + span > mPlanarStride || static_cast<int64_t>(mPlanar.size()) < mPlanarStride * ch) {
      if (span <= mPlanarStride && static_cast<int64_t>(mPlanar.size()) >= mPlanarStride * ch) {
        // Back to the front of each run.
        for (int64_t c = 0; c < ch; ++c) {
          double* run0 = mPlanar.data() + c * mPlanarStride;
          std::memmove(run0, run0 + mPlanarStart, sizeof(double) * static_cast<size_t>(valid));
        }
      } else {
        // Room for a few calls' worth of input past the end, so the move
        // above is rare.
        const int64_t stride = (span + std::clamp<int64_t>(3 * span, 1024, 65536) + 7) & ~int64_t{7};
        std::vector<double> grown;
        try {
          grown.resize(static_cast<size_t>(stride * ch));
        } catch (const std::bad_alloc&) {
          mPlanarValid = 0;
          return 0;
        } catch (const std::length_error&) {
          mPlanarValid = 0;
          return 0;
        }
        for (int64_t c = 0; c < ch; ++c) {
          const double* from = mPlanar.data() + c * mPlanarStride + mPlanarStart;
          std::copy(from, from + valid, grown.data() + c * stride);
        }
        mPlanar.swap(grown);
        mPlanarStride = stride;
      }
      mPlanarStart = 0;
    }
    double* const base = mPlanar.data() + mPlanarStart;
    SplitChannels(mInput.data(), ch, valid, used, base, mPlanarStride);
    // Frames past the real input (end-of-stream zeros) are split again next
    // time: new input takes their place.
    mPlanarValid = std::min<int64_t>(span, mFrames);
    run.input = base;
    run.stride = mPlanarStride;
    // Every wanted output lies below used - taps - 1, so this only tells the
    // kernel where the split frames end.
    run.available = used;
  }
  return RunSincInterpolation(run, position, BestSincIsa());
}

int StreamResampler::InterpolateLinear(double& position, int available, int wanted, int channels,
                                       double* out) const {
  const double limit = static_cast<double>(available) - 1.0;
  const double* x = mInput.data();
  double p = position;
  int produced = 0;
  while (produced < wanted && p < limit) {
    const int64_t i = static_cast<int64_t>(p);
    const double f = p - static_cast<double>(i);
    const double* a = x + i * channels;
    const double* b = a + channels;
    double* o = out + static_cast<int64_t>(produced) * channels;
    for (int c = 0; c < channels; ++c) o[c] = a[c] * (1.0 - f) + b[c] * f;
    ++produced;
    p += mRatio;
  }
  position = p;
  return produced;
}

int StreamResampler::InterpolateNearest(double& position, int available, int wanted, int channels,
                                        double* out) const {
  const double limit = static_cast<double>(available);
  const double* x = mInput.data();
  double p = position;
  int produced = 0;
  while (produced < wanted && p < limit) {
    const int64_t i = static_cast<int64_t>(p);
    std::memcpy(out + static_cast<int64_t>(produced) * channels, x + i * channels, sizeof(double) * channels);
    ++produced;
    p += mRatio;
  }
  position = p;
  return produced;
}

void StreamResampler::BuildSincTable(double cutoff) {
  if (cutoff == mBuiltCutoff && mSincSize == mBuiltSize && mSincPhases == mBuiltPhases) return;
  const int taps = mSincSize;
  const int phases = mSincPhases;
  mBuiltPhases = phases;
  mBuiltCutoff = cutoff;
  const size_t size = static_cast<size_t>(taps) * static_cast<size_t>(phases + 1);
  try {
    mSincTable.resize(size);
  } catch (const std::bad_alloc&) {
    std::vector<float>().swap(mSincTable);
    std::vector<double>().swap(mPaddedTable);
    mPadded = nullptr;
    mBuiltSize = 0;
    return;
  }
  mBuiltSize = taps;

  const double pi = std::numbers::pi;
  const double half = taps / 2;
  double sum = 0.0;
  for (int r = 0; r <= phases; ++r) {
    const double offset = static_cast<double>(r) / phases;
    float* row = mSincTable.data() + static_cast<size_t>(r) * taps;
    for (int t = 0; t < taps; ++t) {
      // The centre tap is exactly 1 and stays out of the sum.
      if ((r == 0 && t == taps / 2) || (r == phases && t == taps / 2 - 1)) {
        row[t] = 1.0f;
        continue;
      }
      const double x = t + offset;
      const double q = x / taps;
      // Four-term Blackman-Harris window.
      const double w = 0.35875 - 0.48829 * std::cos(2.0 * pi * q) + 0.14128 * std::cos(4.0 * pi * q) -
                       0.01168 * std::cos(6.0 * pi * q);
      const double a = (x - half) * pi * cutoff;
      const double value = std::sin(a) * w / a;
      row[t] = static_cast<float>(value);
      if (r < phases) sum += value;
    }
  }
  // The phases' taps then sum to `phases`: unity gain at 0 Hz on average.
  const double scale = phases / (sum + 1.0);
  for (float& tap : mSincTable) tap = static_cast<float>(static_cast<double>(tap) * scale);
  mPadded = PadSincTable(mSincTable.data(), taps, phases, mPaddedTable);
}

void StreamResampler::RunIirCascade(double angle, double* frames, int count, int channels) {
  if (!mIir) {
    mIir.reset(new (std::nothrow) IirBlock);
    if (!mIir) return;
  }
  IirBlock& iir = *mIir;
  if (!(std::fabs(angle - iir.lastAngle) < 1e-6)) {
    iir.lastAngle = angle;
    const double omega = angle * std::numbers::pi;
    const double cs = std::cos(omega);
    const double alpha = std::sin(omega) / (2.0 * static_cast<double>(mFilterQ));
    const double g = 1.0 / (1.0 + alpha);
    iir.b1 = (1.0 - cs) * g;
    iir.b0 = iir.b2 = iir.b1 * 0.5;
    iir.a1 = -2.0 * cs * g;
    iir.a2 = (1.0 - alpha) * g;
  }
  const double b0 = iir.b0, b1 = iir.b1, b2 = iir.b2, a1 = iir.a1, a2 = iir.a2;
  for (int c = 0; c < channels; ++c) {
    for (int s = 0; s < mIirCount; ++s) {
      double* st = iir.state[c * mIirCount + s];
      double x1 = st[0], x2 = st[1], y1 = st[2], y2 = st[3];
      double* v = frames + c;
      for (int n = 0; n < count; ++n, v += channels) {
        const double x = *v;
        const double y = FlushTiny(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        *v = y;
      }
      st[0] = x1;
      st[1] = x2;
      st[2] = y1;
      st[3] = y2;
    }
  }
}
