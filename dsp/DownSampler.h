// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Down-samplers reduce a per-sample stream (the envelope, one value per audio
// frame) to one value per block of input values, for displays that scroll far
// slower than the audio rate.  The base buffers the input; the peak-detecting
// variant emits the largest value of each block, so a note shorter than one
// block still shows its peak.
//
// The classes are held by value and destroyed as their concrete type: the base
// has no virtual destructor and cannot be destroyed through a base pointer.

#include <algorithm>
#include <cstdint>
#include <vector>

class DownSamplerBase {
public:
  // Blocks never get longer than this many values (8 MB of buffer); a larger
  // ratio of input to output rate is lowered to it.
  static constexpr int32_t kMaxRatio = 1 << 20;

  // ratio = trunc(input rate / output rate).  A ratio below 1 (an output rate
  // above the input rate) is taken as 1: every value is then a block of its
  // own and passes straight through, which keeps a display fed instead of
  // stalling it.  So is a rate that is not a positive finite number.  Drops
  // whatever is pending.
  virtual void SetRates(int channels, double inputRate, double outputRate);

  void AddSample(double value) { Append(value); }
  int GetSampleCount() const { return mCount; }

  bool IsReady() const { return mReady; }
  int GetChannels() const { return mChannels; }
  int GetRatio() const { return mRatio; }
  int GetThreshold() const { return mThreshold; }

  // trunc(inputRate / outputRate) under the rules above.
  static int32_t RatioFor(double inputRate, double outputRate);

protected:
  DownSamplerBase() = default;
  DownSamplerBase(const DownSamplerBase&) = default;
  DownSamplerBase& operator=(const DownSamplerBase&) = default;
  ~DownSamplerBase() = default;

  // Appends one value and updates the ready flag.  A buffer already holding
  // the largest count an int32 can express drops the value instead of
  // overflowing the count.  Inline: it runs once per input value.
  void Append(double value) {
    if (mCount == INT32_MAX) return;
    mPending.push_back(value);
    ++mCount;
    mReady = mCount >= mThreshold;
  }
  // Removes the first n pending values (n <= count) and updates the ready flag.
  void Consume(int32_t n);

  std::vector<double> mPending;
  bool mReady = false;
  int32_t mChannels = 1;
  int32_t mRatio = 1;
  int32_t mCount = 0;
  int32_t mThreshold = 1;
};

// Values fed with ProcessSample, ProcessRun or ProcessValues are not stored:
// the partial block is kept as its count and its peak so far, which is all a
// block's maximum needs.  Values added with AddSample are buffered as in the
// base; a partial block kept as a peak is then written out as that many copies
// of the peak first (same maxima, same count), so the two ways can be mixed.
class PeakDetectingDownSampler final : public DownSamplerBase {
public:
  PeakDetectingDownSampler() = default;
  PeakDetectingDownSampler(int channels, double inputRate, double outputRate);

  // As the base; the block length (threshold) is the ratio.  Room for one block
  // is reserved here, so adding values never allocates.
  void SetRates(int channels, double inputRate, double outputRate) override;

  // Buffers one value (see the class comment).
  void AddSample(double value) {
    Unfold();
    Append(value);
  }

  // Takes one value; when that completes a block, writes the block's maximum
  // to out and returns true.  Otherwise returns false and leaves out alone.
  // Ties keep the earliest value; a NaN never replaces a number, but a NaN that
  // starts the block stays.
  bool ProcessSample(double& out, double value) {
    if (!mPending.empty()) {
      Append(value);
      if (mCount < mThreshold) return false;
      out = TakeBlockMaximum();
      return true;
    }
    if (mCount == 0 || value > mPeak) mPeak = value;
    if (++mCount < mThreshold) return false;
    out = mPeak;
    mCount = 0;
    return true;
  }

  // Takes `count` copies of value in one step per block: emit(peak) is called
  // for every block completed, as ProcessSample would report them.
  template <class Emit>
  void ProcessRun(double value, int32_t count, Emit&& emit) {
    // Most runs are shorter than what is left of the block: one step.
    if (count > 0 && count < mThreshold - mCount && mPending.empty()) {
      if (mCount == 0 || value > mPeak) mPeak = value;
      mCount += count;
      return;
    }
    Drain(emit);
    while (count > 0) {
      const int32_t room = mThreshold - mCount;
      if (mCount == 0 || value > mPeak) mPeak = value;
      if (count < room) {
        mCount += count;
        return;
      }
      count -= room;
      mCount = 0;
      emit(mPeak);
    }
  }

  // Takes n values in order, as n calls of ProcessSample, calling emit(peak)
  // for every block completed.  The scan over a block keeps four running
  // maxima, each started from the block's first value, so the NaN and tie
  // rules hold (0 and -0, which compare equal, may come out either way).
  template <class Emit>
  void ProcessValues(const double* values, int32_t n, Emit&& emit) {
    Drain(emit);
    while (n > 0) {
      const int32_t take = std::min(n, mThreshold - mCount);
      const double peak = SpanMaximum(values, take);
      if (mCount == 0 || peak > mPeak) mPeak = peak;
      mCount += take;
      values += take;
      n -= take;
      if (mCount == mThreshold) {
        mCount = 0;
        emit(mPeak);
      }
    }
  }

  // Emits every complete block: the maximum of each goes to out[0][0],
  // out[0][1], ... (at most maxOutputs values).  Returns how many were written;
  // 0 when no block is complete or out is null.
  int GetOutputs(double** out, int maxOutputs = INT32_MAX);

  // Emits one complete block into out.  False, with out untouched, when no
  // block is complete.
  bool GetOutput(double& out);

private:
  double TakeBlockMaximum();
  // A partial block kept as a peak becomes buffered copies of the peak.
  void Unfold() {
    if (mPending.empty() && mCount > 0) mPending.assign(static_cast<std::size_t>(mCount), mPeak);
  }
  // Before values are taken without buffering: emits the complete blocks that
  // AddSample buffered and keeps what is left of them as a peak.
  template <class Emit>
  void Drain(Emit& emit) {
    if (mPending.empty()) return;
    while (mCount >= mThreshold) emit(TakeBlockMaximum());
    if (mCount > 0) mPeak = SpanMaximum(mPending.data(), mCount);
    mPending.clear();
    mReady = false;
  }
  static double SpanMaximum(const double* v, int32_t n) {
    double m0 = v[0], m1 = v[0], m2 = v[0], m3 = v[0];
    int32_t i = 1;
    for (; i + 4 <= n; i += 4) {
      m0 = v[i] > m0 ? v[i] : m0;
      m1 = v[i + 1] > m1 ? v[i + 1] : m1;
      m2 = v[i + 2] > m2 ? v[i + 2] : m2;
      m3 = v[i + 3] > m3 ? v[i + 3] : m3;
    }
    for (; i < n; ++i) m0 = v[i] > m0 ? v[i] : m0;
    m0 = m1 > m0 ? m1 : m0;
    m0 = m2 > m0 ? m2 : m0;
    return m3 > m0 ? m3 : m0;
  }

  double mPeak = 0.0;  // peak of the partial block while it is not buffered
};
