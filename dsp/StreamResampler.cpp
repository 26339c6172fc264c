#include "dsp/StreamResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "dsp/SincKernel.h"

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
    produced = InterpolateLinear(p, static_cast<int>(available), wanted, channels, out);
  } else {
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
  } else {
    const int64_t j = static_cast<int64_t>(whole);
    mFrames -= static_cast<int32_t>(j);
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
    run.input = mInput.data();
    run.stride = 0;
  } else {
    try {
      if (static_cast<int64_t>(mPlanar.size()) < used * ch) mPlanar.resize(static_cast<size_t>(used * ch));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    const double* src = mInput.data();
    double* dst = mPlanar.data();
    for (int64_t c = 0; c < ch; ++c) {
      double* d = dst + c * used;
      for (int64_t f = 0; f < used; ++f) d[f] = src[f * ch + c];
    }
    run.input = dst;
    run.stride = used;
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
