// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Pull-driven sample-rate converter for interleaved multi-channel frames.
//
// Each cycle the caller asks how much input the output it wants needs
// (RequestInput), writes that many frames into the area handed back, then
// collects the output (Produce).  Three interpolation modes: windowed-sinc
// from a precomputed table of phases, linear, and nearest-earlier sample; the
// last two can be band-limited by a cascade of up to four second-order
// low-pass stages (before the conversion when lowering the rate, after it when
// raising it).
//
// Writing fewer frames than promised marks the end of the stream: the input is
// extended with zeros so the filter's reach is filled, and outputs computed
// from beyond the real end are trimmed off.
//
// Bad arguments never touch memory outside the buffers: a channel count
// outside 1..kMaxChannels makes RequestInput and Produce return 0 and change
// nothing; negative counts count as 0; rates below 1, NaN or infinite count as
// 1.  Produce takes at most the frames promised by the last RequestInput and
// only with that request's channel count.

#include <cstdint>
#include <memory>
#include <vector>

class StreamResampler {
public:
  static constexpr int kMaxChannels = 64;
  static constexpr int kMaxIirStages = 4;
  static constexpr int kMaxSincSize = 8192;
  static constexpr int kMaxSincPhases = 8192;
  // The input area never grows past this many values; a request for more is
  // served in part, as when memory runs out (fewer frames than asked for).
  static constexpr int64_t kMaxAreaValues = int64_t{1} << 24;

  StreamResampler();
  ~StreamResampler();
  StreamResampler(const StreamResampler&) = delete;
  StreamResampler& operator=(const StreamResampler&) = delete;

  // sinc size: 0 (off) unless sinc is set and at least 4 taps are asked for;
  // otherwise lowered to even, at most 8192.  Phases: 1 without sinc or when
  // fewer than 2 are asked for, else at most 8192.  IIR stages: none with sinc,
  // else 0..4.  Linear only without sinc.
  void Configure(bool linear, int iirCount, bool sinc, int sincSize, int sincPhases);
  // Drops buffered input and the filter state (not the coefficients or the
  // table); the next read starts at fraction (a frame offset in 0..1).
  void Restart(double fraction = 0.0);
  void SetStreamRates(double inputRate, double outputRate);
  // When set, RequestInput is given the input count instead of an output count.
  void SetInputDriven(bool inputDriven) { mInputDriven = inputDriven; }

  // Seconds of real input held but not yet turned into output.
  double LatencySeconds() const;

  // Frames of input the caller should write at *area for `count` outputs (or,
  // input-driven, `count` input frames).  *area is left alone when channels is
  // out of range.  A channel count other than the held frames' drops them and
  // starts the stream over.
  int RequestInput(int count, int channels, double** area);

  // Converts the frames written since RequestInput (`given`, at most the
  // promised count) and writes up to `wanted` interleaved frames to out, which
  // must not overlap the input area.  Returns the number of frames written.
  int Produce(double* out, int given, int wanted, int channels);

  double GetInputRate() const { return mInputRate; }
  double GetOutputRate() const { return mOutputRate; }
  double GetRatio() const { return mRatio; }
  double GetReadPosition() const { return mReadPosition; }
  int GetSincSize() const { return mSincSize; }
  int GetSincPhases() const { return mSincPhases; }
  int GetIirCount() const { return mIirCount; }
  bool IsLinear() const { return mLinear; }
  bool IsInputDriven() const { return mInputDriven; }
  int GetFrames() const { return mFrames; }
  int GetHistory() const { return mHistory; }
  int GetBuiltSize() const { return mBuiltSize; }
  int GetBuiltPhases() const { return mBuiltPhases; }
  // The single-precision table: (phases + 1) rows of sinc-size taps.
  const std::vector<float>& GetSincTable() const { return mSincTable; }

private:
  struct IirBlock;

  void BuildSincTable(double cutoff);
  void RunIirCascade(double angle, double* frames, int count, int channels);
  int InterpolateSinc(double& position, int available, int wanted, int channels, double* out);
  int InterpolateLinear(double& position, int available, int wanted, int channels, double* out) const;
  int InterpolateNearest(double& position, int available, int wanted, int channels, double* out) const;
  bool ResizeArea(int64_t values);

  double mInputRate = 44100.0;
  double mOutputRate = 44100.0;
  double mReadPosition = 0.0;
  double mRatio = 1.0;
  double mBuiltCutoff = -1.0;
  float mFilterQ = 0.707f;
  float mFilterPosition = 0.693f;
  std::vector<double> mInput;
  std::vector<float> mSincTable;
  // The table widened, with zeros around each row, for the kernel that reads
  // it so; mPadded is where the layout starts in it, or nullptr.
  std::vector<double> mPaddedTable;
  const double* mPadded = nullptr;
  std::unique_ptr<IirBlock> mIir;
  int32_t mBuiltSize = 0;
  int32_t mPromised = 0;
  int32_t mHistory = 0;
  int32_t mFrames = 0;
  int32_t mBuiltPhases = 1;
  int32_t mSincSize = 0;
  int32_t mIirCount = 1;
  int32_t mSincPhases = 0;
  bool mLinear = true;
  bool mInputDriven = false;

  // The input split into one run per channel for the vector kernel: channel c,
  // input frame n sits at c * mPlanarStride + mPlanarStart + n.  The first
  // mPlanarValid held frames are already split and are not split again; the
  // runs are moved back to the front only when a split would pass their end.
  std::vector<double> mPlanar;
  int64_t mPlanarStride = 0;
  int64_t mPlanarStart = 0;
  int64_t mPlanarValid = 0;
  // Channel count of the last RequestInput; 0 when nothing is held.
  int32_t mStreamChannels = 0;
};
