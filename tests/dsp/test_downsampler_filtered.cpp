// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/FilteredDownSampler.h"
#include "dsp/test_resampler_reference.h"

namespace {

constexpr double kUntouchedValue = -777.0;

// Feeds values one at a time, collecting whatever comes out after each.
std::vector<double> Feed(FilteredDownSampler& down, const std::vector<double>& values, int chunk = 1) {
  std::vector<double> collected;
  for (size_t i = 0; i < values.size(); ++i) {
    down.AddSample(values[i]);
    if ((i + 1) % chunk != 0 && i + 1 != values.size()) continue;
    double* out = nullptr;
    const int n = down.GetOutputs(out);
    for (int k = 0; k < n; ++k) collected.push_back(out[static_cast<size_t>(k) * down.GetChannels()]);
  }
  return collected;
}

TEST(FilteredDownSampler, ThresholdAndLatencyFollowTheConverter) {
  const double rates[][2] = {{44100, 128}, {48000, 128}, {96000, 128}, {1000, 500}, {1000, 1000}};
  for (const auto& r : rates) {
    SCOPED_TRACE(testing::Message() << r[0] << " / " << r[1]);
    FilteredDownSampler down(1, r[0], r[1]);
    const StreamResampler& rs = down.GetResampler();
    EXPECT_EQ(down.GetRatio(), static_cast<int>(r[0] / r[1]));
    EXPECT_EQ(rs.GetSincSize(), 64);
    EXPECT_EQ(rs.GetSincPhases(), 32);
    EXPECT_EQ(rs.GetIirCount(), 0);
    EXPECT_FALSE(rs.IsLinear());
    EXPECT_FALSE(rs.IsInputDriven());
    EXPECT_NEAR(rs.GetRatio(), down.GetRatio(), 1e-9);
    // The input needed for one output, with 31 frames of silence in front.
    EXPECT_EQ(down.GetThreshold(), 64 + static_cast<int>(rs.GetRatio()) + 4 - 31);
    EXPECT_EQ(down.GetLatency(), down.GetThreshold() - down.GetRatio());
    // The sizing request left no trace.
    EXPECT_EQ(rs.GetFrames(), 0);
    EXPECT_EQ(rs.GetHistory(), 0);
    EXPECT_EQ(down.GetSampleCount(), 0);
    EXPECT_FALSE(down.IsReady());
  }
}

TEST(FilteredDownSampler, NotReadyLeavesOutUntouched) {
  FilteredDownSampler down(1, 44100.0, 128.0);
  double sentinel = kUntouchedValue;
  double* out = &sentinel;
  for (int i = 0; i + 1 < down.GetThreshold(); ++i) down.AddSample(1.0);
  EXPECT_FALSE(down.IsReady());
  EXPECT_EQ(down.GetOutputs(out), 0);
  EXPECT_EQ(out, &sentinel);
  down.AddSample(1.0);
  EXPECT_TRUE(down.IsReady());
  EXPECT_EQ(down.GetOutputs(out), 1);
  EXPECT_NE(out, &sentinel);
}

TEST(FilteredDownSampler, OutputNLinesUpWithInputFrameNTimesRatio) {
  FilteredDownSampler down(1, 44100.0, 128.0);
  const int ratio = down.GetRatio();
  ASSERT_EQ(ratio, 344);
  // A step that starts exactly at input frame 5 * ratio.
  std::vector<double> step(10 * ratio, 0.0);
  for (size_t i = 5 * ratio; i < step.size(); ++i) step[i] = 1.0;
  const auto out = Feed(down, step);
  ASSERT_GE(out.size(), 8u);
  EXPECT_EQ(out[4], 0.0);          // the kernel's reach ends 32 frames after its centre
  EXPECT_GT(out[5], 0.5);          // centred on the first 1: half the kernel plus its centre
  EXPECT_LT(out[5], 0.56);
  EXPECT_NEAR(out[6], 1.0, 1e-3);  // all ones under the kernel: the gain at 0 Hz

  // Impulses equally far before and after frame 5 * ratio give the same value
  // at output 5: the kernel is centred there.
  auto at5 = [&](int offset) {
    FilteredDownSampler d(1, 44100.0, 128.0);
    std::vector<double> impulse(8 * ratio, 0.0);
    impulse[5 * ratio + offset] = 1.0;
    return Feed(d, impulse).at(5);
  };
  for (int offset : {1, 10, 31}) {
    EXPECT_GT(at5(offset), 0.0) << offset;
    EXPECT_NEAR(at5(offset), at5(-offset), 1e-6 * at5(offset)) << offset;
  }
  EXPECT_EQ(at5(33), 0.0);
}

TEST(FilteredDownSampler, OutputsAreTheFilteredInputForEveryRatio) {
  // Small ratios are where outputs written into the converter's input area
  // would overwrite input that later outputs still read.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const double rates[][2] = {{1000, 1000}, {1000, 500}, {3000, 1000}, {16000, 1000}, {44100, 128}};
  for (const auto& r : rates) {
    for (int chunk : {1, 7, 500}) {
      SCOPED_TRACE(testing::Message() << r[0] << " / " << r[1] << ", GetOutputs every " << chunk);
      FilteredDownSampler down(1, r[0], r[1]);
      std::vector<double> input(4000);
      for (double& v : input) v = uniform(random);
      const auto out = Feed(down, input, chunk);

      // No output before its input has arrived, and none held back longer
      // than one block beyond twice the latency (the converter keeps its own
      // reach while the same number of values waits in the buffer).
      const int frames = static_cast<int>(input.size());
      const int ratio = down.GetRatio();
      const int latency = down.GetLatency();
      EXPECT_LE(static_cast<int>(out.size()), (frames - latency) / ratio);
      EXPECT_GE(static_cast<int>(out.size()), (frames - 2 * latency) / ratio - 1);

      const StreamResampler& rs = down.GetResampler();
      const auto stream = WithHistory(input, 64, 1);
      for (size_t n = 0; n < out.size(); ++n) {
        const double p = static_cast<double>(n) * rs.GetRatio();
        ASSERT_NEAR(out[n], ReferenceSinc(rs.GetSincTable(), 64, 32, stream.data(), 1, 0, p), 1e-9) << n;
      }
    }
  }
}

TEST(FilteredDownSampler, ExtraChannelsAreSilent) {
  std::vector<double> input(3000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.001 * static_cast<double>(i));
  FilteredDownSampler mono(1, 8000.0, 100.0);
  const auto expected = Feed(mono, input);

  FilteredDownSampler stereo(2, 8000.0, 100.0);
  std::vector<double> left, right;
  for (double v : input) {
    stereo.AddSample(v);
    double* out = nullptr;
    const int n = stereo.GetOutputs(out);
    for (int k = 0; k < n; ++k) {
      left.push_back(out[2 * k]);
      right.push_back(out[2 * k + 1]);
    }
  }
  EXPECT_EQ(left, expected);
  EXPECT_EQ(right, std::vector<double>(expected.size(), 0.0));
}

TEST(FilteredDownSampler, RefusedChannelCountsNeverProduce) {
  for (int channels : {0, -1, 65}) {
    FilteredDownSampler down(channels, 44100.0, 128.0);
    for (int i = 0; i < 2000; ++i) down.AddSample(1.0);
    EXPECT_FALSE(down.IsReady()) << channels;
    double sentinel = kUntouchedValue;
    double* out = &sentinel;
    EXPECT_EQ(down.GetOutputs(out), 0) << channels;
    EXPECT_EQ(out, &sentinel);
  }
}

TEST(FilteredDownSampler, BadRatesFallBackToRatioOne) {
  for (double output : {0.0, -1.0, 1e9, std::nan("")}) {
    FilteredDownSampler down(1, 44100.0, output);
    EXPECT_EQ(down.GetRatio(), 1) << output;
    std::vector<double> input(200, 0.5);
    const auto out = Feed(down, input);
    EXPECT_EQ(static_cast<int>(out.size()), 200 - 2 * down.GetLatency()) << output;
    for (size_t k = 40; k < out.size(); ++k) EXPECT_NEAR(out[k], 0.5, 1e-3) << output;
  }
  // A default-constructed one has no converter settings yet and hands out nothing unsafe.
  FilteredDownSampler idle;
  for (int i = 0; i < 20; ++i) idle.AddSample(0.25);
  double* out = nullptr;
  const int n = idle.GetOutputs(out);
  for (int k = 0; k < n; ++k) EXPECT_EQ(out[k], 0.25);
}

}  // namespace
