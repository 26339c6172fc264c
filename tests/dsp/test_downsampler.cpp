// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/DownSampler.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Lies outside the values fed in, so an output still equal to it was not written.
constexpr double kUntouched = -12345.0;

TEST(PeakDownSampler, BlockOf344CompletesOnItsLastValue) {
  PeakDetectingDownSampler down(1, 44100.0, 128.0);
  // 44100 / 128 is about 344.5, and the fraction is dropped.
  ASSERT_EQ(down.GetRatio(), 344);
  double out = kUntouched;
  for (int i = 0; i < 343; ++i) {
    // The peak sits in the middle of the block.
    const double value = i == 200 ? 0.9 : 0.001 * (i % 7);
    ASSERT_FALSE(down.ProcessSample(out, value)) << "value " << i;
    ASSERT_EQ(out, kUntouched);
  }
  EXPECT_EQ(down.GetSampleCount(), 343);
  ASSERT_TRUE(down.ProcessSample(out, 0.5));
  EXPECT_EQ(out, 0.9);
  EXPECT_EQ(down.GetSampleCount(), 0);
  EXPECT_FALSE(down.IsReady());

  // The next block starts from scratch.
  for (int i = 0; i < 343; ++i) ASSERT_FALSE(down.ProcessSample(out, 0.25));
  // The result must be 0.25: a peak of 0.9 here would mean that the previous block's maximum had
  // leaked into this one.
  ASSERT_TRUE(down.ProcessSample(out, 0.125));
  EXPECT_EQ(out, 0.25);
}

TEST(PeakDownSampler, BlockMaximumRules) {
  struct Case {
    const char* name;
    std::vector<double> block;
    double expected;
    bool signBit;  // ties keep the earliest value: -0 comes before +0
  };
  const Case cases[] = {
      {"all equal", {0.3, 0.3, 0.3, 0.3}, 0.3, false},
      {"first is the maximum", {0.8, 0.1, 0.7, 0.2}, 0.8, false},
      {"last is the maximum", {0.1, 0.2, 0.3, 0.4}, 0.4, false},
      {"ties keep the earliest", {-0.0, 0.0, -1.0, 0.0}, 0.0, true},
      {"NaN never replaces a number", {0.2, kNaN, 0.6, kNaN}, 0.6, false},
      {"a leading NaN stays", {kNaN, 0.2, 0.9, 0.1}, kNaN, false},
      {"negative values", {-0.5, -0.2, -0.9, -0.3}, -0.2, true},
  };
  for (const Case& c : cases) {
    PeakDetectingDownSampler down(1, 400.0, 100.0);
    ASSERT_EQ(down.GetRatio(), 4);
    double out = kUntouched;
    bool emitted = false;
    // Keeps only the last call's answer, which is the one for the fourth value and so the one that
    // completes the block.
    for (double v : c.block) emitted = down.ProcessSample(out, v);
    ASSERT_TRUE(emitted) << c.name;
    // NaN compares unequal even to itself, so this case needs its own check.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(out)) << c.name;
    } else {
      EXPECT_EQ(out, c.expected) << c.name;
      // -0.0 == 0.0 holds, so only the sign bit shows which of the tied zeros was kept.
      EXPECT_EQ(std::signbit(out), c.signBit) << c.name;
    }
  }
}

TEST(PeakDownSampler, SetRatesDropsThePartialBlock) {
  PeakDetectingDownSampler down(1, 44100.0, 128.0);
  double out = kUntouched;
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(down.ProcessSample(out, 1.0));
  // The rates are the same as before; setting them still discards the 100 values already taken.
  down.SetRates(1, 44100.0, 128.0);
  EXPECT_EQ(down.GetSampleCount(), 0);
  EXPECT_FALSE(down.IsReady());
  // 244 more values would complete the old block; a full 344 are needed now.
  for (int i = 0; i < 343; ++i) ASSERT_FALSE(down.ProcessSample(out, 0.25)) << "value " << i;
  ASSERT_TRUE(down.ProcessSample(out, 0.5));
  EXPECT_EQ(out, 0.5);  // none of the dropped 1.0 values
}

TEST(PeakDownSampler, GetOutputsTakesCompleteBlocksOnly) {
  PeakDetectingDownSampler down(1, 1000.0, 100.0);
  ASSERT_EQ(down.GetRatio(), 10);
  // Feeds two full blocks and a half: 1 to 10, then 40 down to 31, then five times 100. The peak
  // is last in the first block and first in the second.
  for (int i = 0; i < 25; ++i) down.AddSample(i < 10 ? 1.0 + i : (i < 20 ? 50.0 - i : 100.0));
  EXPECT_TRUE(down.IsReady());

  double values[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  double* channels[1] = {values};
  EXPECT_EQ(down.GetOutputs(channels), 2);
  EXPECT_EQ(values[0], 10.0);  // 1..10
  EXPECT_EQ(values[1], 40.0);  // 40 down to 31
  EXPECT_EQ(values[2], kUntouched);
  EXPECT_EQ(down.GetSampleCount(), 5);
  EXPECT_FALSE(down.IsReady());
  EXPECT_EQ(down.GetOutputs(channels), 0);

  // The half block that stayed is the start of the next one.
  for (int i = 0; i < 5; ++i) down.AddSample(0.0);
  double one = kUntouched;
  ASSERT_TRUE(down.GetOutput(one));
  // The block is made of the five values of 100 left from before and the five zeros, so its peak
  // comes from the older half.
  EXPECT_EQ(one, 100.0);
  EXPECT_FALSE(down.GetOutput(one));
  // A call without a complete block returns false and leaves the caller's value as it was.
  EXPECT_EQ(one, 100.0);
}

TEST(PeakDownSampler, GetOutputsRespectsTheCallersRoom) {
  PeakDetectingDownSampler down(1, 300.0, 100.0);
  for (int i = 0; i < 9; ++i) down.AddSample(i);
  double values[2] = {kUntouched, kUntouched};
  double* channels[1] = {values};
  // Three blocks are complete, but there is room for two. The peaks of 0, 1, 2 and 3, 4, 5 come
  // out, while 6, 7, 8 stay buffered for a later call.
  EXPECT_EQ(down.GetOutputs(channels, 2), 2);
  EXPECT_EQ(values[0], 2.0);
  EXPECT_EQ(values[1], 5.0);
  EXPECT_EQ(down.GetSampleCount(), 3);
  double* none[1] = {nullptr};
  // A null channel pointer or a null channel array yields nothing and must not use up the waiting
  // block.
  EXPECT_EQ(down.GetOutputs(none), 0);
  EXPECT_EQ(down.GetOutputs(nullptr), 0);
  EXPECT_EQ(down.GetSampleCount(), 3);
}

// Rates that are zero, negative, NaN or infinite give ratio 1 instead of failing. Very large
// quotients are capped: 3145728 / 2 would be 1572864 and ends at kMaxRatio. The threshold has to
// equal the ratio in each case, as a block needs exactly that many values.
TEST(PeakDownSampler, RatioRules) {
  struct Case {
    double input, output;
    int ratio;
  };
  const Case cases[] = {
      {44100.0, 128.0, 344},
      {48000.0, 128.0, 375},
      {96000.0, 128.0, 750},
      {1000.0, 300.0, 3},
      // An output rate above the input rate (ratio 0) passes every value through.
      {128.0, 44100.0, 1},
      {0.0, 128.0, 1},
      {44100.0, 0.0, 1},
      {0.0, 0.0, 1},
      {kNaN, 128.0, 1},
      {44100.0, kNaN, 1},
      {kInf, 128.0, 1},
      {44100.0, kInf, 1},
      {-44100.0, 128.0, 1},
      {1e300, 1.0, DownSamplerBase::kMaxRatio},
      {1048576.0 * 3, 2.0, DownSamplerBase::kMaxRatio},
  };
  for (const Case& c : cases) {
    PeakDetectingDownSampler down;
    down.SetRates(1, c.input, c.output);
    EXPECT_EQ(down.GetRatio(), c.ratio) << c.input << " / " << c.output;
    EXPECT_EQ(down.GetThreshold(), c.ratio) << c.input << " / " << c.output;
  }
}

TEST(PeakDownSampler, RatioOfZeroPassesEachValueThrough) {
  // 100 / 1000 cuts to 0, which is raised to 1, so each value is a block of its own.
  PeakDetectingDownSampler down(1, 100.0, 1000.0);
  double out = kUntouched;
  for (double v : {0.1, 0.7, 0.3}) {
    ASSERT_TRUE(down.ProcessSample(out, v));
    EXPECT_EQ(out, v);
  }
}

TEST(PeakDownSampler, DefaultIsAPassThroughUntilConfigured) {
  PeakDetectingDownSampler down;
  EXPECT_EQ(down.GetRatio(), 1);
  EXPECT_EQ(down.GetChannels(), 1);
  EXPECT_EQ(down.GetSampleCount(), 0);
  EXPECT_FALSE(down.IsReady());
  double out = kUntouched;
  EXPECT_FALSE(down.GetOutput(out));
  EXPECT_TRUE(down.ProcessSample(out, 0.4));
  EXPECT_EQ(out, 0.4);
}

}  // namespace

namespace {

// The block maxima a sequence gives when fed one ProcessSample call per value.
std::vector<double> OneByOne(const std::vector<double>& values, int ratio) {
  // An output rate of 100 and an input rate of ratio * 100 give exactly the wanted ratio.
  PeakDetectingDownSampler down(1, ratio * 100.0, 100.0);
  std::vector<double> out;
  double peak = 0.0;
  for (double v : values)
    if (down.ProcessSample(peak, v)) out.push_back(peak);
  return out;
}

// Treats two NaNs at the same position as equal, which comparing the vectors with == would not;
// the case with a leading NaN needs this.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

}  // namespace

// Runs of equal values and spans of values give exactly what one call per
// value gives, whatever the split, and mixing in AddSample keeps the maxima.
TEST(PeakDownSampler, RunsAndSpansEqualOneValueAtATime) {
  struct Case {
    const char* name;
    std::vector<double> values;
    int ratio;
  };
  std::vector<double> ramp;
  // Since 7 and 13 share no factor, the values run through all of 0 to 12 in mixed order before
  // repeating, so the peak falls at different places in the blocks. The first five are 0, 0.7,
  // 0.1, 0.8 and 0.2.
  for (int i = 0; i < 40; ++i) ramp.push_back((i * 7 % 13) * 0.1);
  const Case cases[] = {
      {"ramp, ratio 5", ramp, 5},
      {"ramp, ratio 1", ramp, 1},
      {"ramp, ratio 64 (no block completes)", ramp, 64},
      {"leading NaN stays", {kNaN, 1.0, 2.0, 0.5, 3.0, kNaN, 1.0, 0.0}, 4},
      {"NaN inside never wins", {0.5, kNaN, kNaN, 0.25, 1.0, kNaN, kInf, 2.0}, 4},
      {"constant", std::vector<double>(37, 0.9), 6},
  };
  for (const Case& c : cases) {
    const std::vector<double> expected = OneByOne(c.values, c.ratio);
    // The sizes split blocks at different points; 64 is longer than any of the lists and so passes
    // each one in a single call.
    for (int chunk : {1, 2, 3, 7, 64}) {
      PeakDetectingDownSampler spans(1, c.ratio * 100.0, 100.0), runs(1, c.ratio * 100.0, 100.0);
      std::vector<double> bySpan, byRun;
      for (std::size_t i = 0; i < c.values.size(); i += chunk) {
        // The last chunk may be shorter than the others.
        const int n = static_cast<int>(std::min<std::size_t>(chunk, c.values.size() - i));
        spans.ProcessValues(c.values.data() + i, n, [&](double p) { bySpan.push_back(p); });
        // Each value is passed as a run of length 1, so the run path is compared value by value;
        // longer runs follow after the loop.
        for (int k = 0; k < n; ++k) runs.ProcessRun(c.values[i + k], 1, [&](double p) { byRun.push_back(p); });
      }
      EXPECT_TRUE(SameValues(bySpan, expected)) << c.name << " chunk " << chunk;
      EXPECT_TRUE(SameValues(byRun, expected)) << c.name << " chunk " << chunk;
      // What remains is the part of the last block: 37 values at ratio 6 leave 1, and 40 at ratio
      // 64 leave all 40.
      EXPECT_EQ(spans.GetSampleCount(), static_cast<int>(c.values.size() % c.ratio)) << c.name;
    }
  }
  // One run of 1000 equal values emits one value per block.
  PeakDetectingDownSampler down(1, 44100.0, 128.0);
  std::vector<double> out;
  down.ProcessRun(0.7, 1000, [&](double p) { out.push_back(p); });
  EXPECT_EQ(out, (std::vector<double>{0.7, 0.7}));
  // Two blocks of 344 use 688 values, which leaves 312 in the partial block.
  EXPECT_EQ(down.GetSampleCount(), 1000 - 688);

  // A partial block kept as a peak, then buffered values, then a run.
  PeakDetectingDownSampler mixed(1, 400.0, 100.0);
  out.clear();
  mixed.ProcessRun(0.5, 2, [&](double p) { out.push_back(p); });
  mixed.AddSample(0.25);
  // The count covers both kinds of storage: two values from the run and one from AddSample.
  EXPECT_EQ(mixed.GetSampleCount(), 3);
  mixed.AddSample(0.75);
  mixed.AddSample(0.125);
  ASSERT_TRUE(mixed.IsReady());
  // The buffered block 0.5, 0.5, 0.25, 0.75 is emitted first with peak 0.75. The waiting 0.125 and
  // the three zeros then complete the second block, so older input keeps its place ahead of the
  // run.
  mixed.ProcessRun(0.0, 3, [&](double p) { out.push_back(p); });
  EXPECT_EQ(out, (std::vector<double>{0.75, 0.125}));
  EXPECT_EQ(mixed.GetSampleCount(), 0);
  double peak = 0.0;
  // One value in a new block of four completes nothing, which shows that the previous calls left
  // no values behind.
  ASSERT_TRUE(mixed.ProcessSample(peak, 0.0) == false);
  EXPECT_FALSE(mixed.GetOutput(peak));
}
