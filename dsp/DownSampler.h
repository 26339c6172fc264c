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

class PeakDetectingDownSampler final : public DownSamplerBase {
public:
  PeakDetectingDownSampler() = default;
  PeakDetectingDownSampler(int channels, double inputRate, double outputRate);

  // As the base; the block length (threshold) is the ratio.  Room for one block
  // is reserved here, so feeding values one at a time never allocates.
  void SetRates(int channels, double inputRate, double outputRate) override;

  // Appends value; when that completes a block, writes the block's maximum to
  // out, removes the block and returns true.  Otherwise returns false and
  // leaves out alone.  Ties keep the earliest value; a NaN never replaces a
  // number, but a NaN that starts the block stays.
  bool ProcessSample(double& out, double value) {
    Append(value);
    if (mCount < mThreshold) return false;
    out = TakeBlockMaximum();
    return true;
  }

  // Feeds `count` copies of value, with the outputs ProcessSample would give
  // for them one at a time: emit(peak) is called for every completed block.
  // A block made entirely of the run emits the value itself without being
  // buffered, so a long run of equal values costs one step per block.  Never
  // allocates once room for one block is reserved.
  template <class Emit>
  void ProcessRun(double value, int32_t count, Emit&& emit) {
    while (count > 0) {
      if (mCount >= mThreshold) {  // a complete block already buffered (AddSample)
        emit(TakeBlockMaximum());
      } else if (mCount == 0 && count >= mThreshold) {
        emit(value);
        count -= mThreshold;
      } else {
        const int32_t take = std::min(count, mThreshold - mCount);
        mPending.insert(mPending.end(), static_cast<std::size_t>(take), value);
        mCount += take;
        count -= take;
        mReady = mCount >= mThreshold;
        if (mReady) emit(TakeBlockMaximum());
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
};
