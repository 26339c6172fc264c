// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A down-sampler that band-limits before it decimates: values go through a
// 64-tap, 32-phase windowed-sinc converter whose rate ratio is the integer
// decimation ratio, so output n is the low-passed input around input value
// n * ratio.  Values are buffered until the converter can turn them into at
// least one output.

#include <cstdint>
#include <vector>

#include "dsp/DownSampler.h"
#include "dsp/StreamResampler.h"

class FilteredDownSampler final : public DownSamplerBase {
public:
  static constexpr int kTaps = 64;
  static constexpr int kPhases = 32;

  FilteredDownSampler() = default;
  FilteredDownSampler(int channels, double inputRate, double outputRate);
  FilteredDownSampler(const FilteredDownSampler&) = delete;
  FilteredDownSampler& operator=(const FilteredDownSampler&) = delete;

  // Sets the ratio as the base does, reconfigures the converter and derives
  // the threshold (input values needed for the first output) and the latency.
  // With a channel count the converter refuses (outside 1..64) the
  // down-sampler never becomes ready and produces nothing.
  void SetRates(int channels, double inputRate, double outputRate) override;

  // Turns every buffered value that can be turned into output into output.
  // When ready, points `out` at the produced values (interleaved frames of
  // GetChannels() values; the buffered stream is channel 0, other channels
  // are silent) and returns their count; they stay valid until the next call.
  // When not ready, returns 0 and leaves `out` untouched.
  int GetOutputs(double*& out);

  // Buffered values that cannot yet be turned into output.
  int GetLatency() const { return mLatency; }
  const StreamResampler& GetResampler() const { return mResampler; }

private:
  StreamResampler mResampler;
  int32_t mLatency = 0;
  // The converter's outputs.  They get their own area: the converter's input
  // area still holds the frames the next outputs read, and its consume step
  // moves them to the front, over anything written there.
  std::vector<double> mOutput;
};
