// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/TestPlugin.h"

namespace {

// The test plug-in's parameter count, and the bytes of its state.
constexpr int kParams = 15;
constexpr int kBlockBytes = 8 * kParams;

TestPlugin::Config Fifteen() {
  TestPlugin::Config config;
  config.numParams = kParams;
  return config;
}

// Builds a block without a plugin, so it can hold values outside a parameter's range.
StateChunk BlockOf(const std::vector<double>& values) {
  StateChunk chunk;
  for (double v : values) chunk.PutValue(v);
  return chunk;
}

// The expected change list: each parameter index once, in ascending order.
std::vector<int> AllIndexes(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i);
  return out;
}

}  // namespace

TEST(ParamState, RoundTripIsOneLittleEndianDoublePerParameter) {
  TestPlugin saved(Fifteen());
  saved.SetSampleValues(1);
  StateChunk chunk;
  ASSERT_TRUE(saved.SaveState(&chunk));
  ASSERT_EQ(chunk.Size(), kBlockBytes);
  for (int i = 0; i < kParams; ++i) {
    uint8_t expected[8];
    const double v = saved.GetParam(i)->Value();
    std::memcpy(expected, &v, 8);  // the build machines are little-endian
    EXPECT_EQ(std::memcmp(chunk.Bytes() + 8 * i, expected, 8), 0) << i;
  }

  TestPlugin restored(Fifteen());
  EXPECT_EQ(restored.LoadState(chunk, 0), kBlockBytes);
  EXPECT_EQ(restored.Values(), saved.Values());
  EXPECT_EQ(restored.changes, AllIndexes(kParams));

  // Appends to what the chunk holds; extra bytes after the block are ignored.
  chunk.PutValue(int32_t{7});
  ASSERT_TRUE(saved.SerializeParams(&chunk));
  EXPECT_EQ(chunk.Size(), 244);
  EXPECT_EQ(restored.UnserializeParams(chunk, 124), 244);
  EXPECT_EQ(restored.UnserializeParams(chunk, 0), kBlockBytes);
}

TEST(ParamState, ShortBlocksApplyOnlyTheValuesWhollyPresent) {
  struct Case {
    const char* what;
    int bytes;
    int32_t start;
    int applied;  // stored values that reach the parameters; the rest keep theirs
  };
  const Case cases[] = {
      {"20 bytes", 20, 0, 2},
      {"16 bytes", 16, 0, 2},
      {"7 bytes", 7, 0, 0},
      {"empty", 0, 0, 0},
      {"start -1", kBlockBytes, -1, 0},
  };
  for (const Case& c : cases) {
    TestPlugin source(Fifteen());
    source.SetSampleValues(3);
    StateChunk full;
    source.SaveState(&full);
    StateChunk chunk;
    chunk.PutBytes(full.Bytes(), c.bytes);

    TestPlugin plugin(Fifteen());
    const std::vector<double> before = plugin.Values();
    EXPECT_EQ(plugin.UnserializeParams(chunk, c.start), -1) << c.what;
    for (int i = 0; i < kParams; ++i) {
      const double want = i < c.applied ? source.GetParam(i)->Value() : before[i];
      EXPECT_EQ(plugin.GetParam(i)->Value(), want) << c.what << " parameter " << i;
    }
    EXPECT_EQ(plugin.changes, AllIndexes(kParams)) << c.what;
  }
}

TEST(ParamState, StoredValuesAreClampedAndNonFiniteOnesIgnored) {
  TestPlugin plugin;
  const std::vector<double> before = plugin.Values();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const StateChunk chunk = BlockOf({5000.0, nan, -1e300, std::numeric_limits<double>::infinity(), 1.0});
  // Five parameters take 40 bytes. Clamped or ignored values still count as read, so the load
  // succeeds.
  EXPECT_EQ(plugin.UnserializeParams(chunk, 0), 40);
  EXPECT_EQ(plugin.GetParam(0)->Value(), 1000.0);
  EXPECT_EQ(plugin.GetParam(1)->Value(), before[1]);
  EXPECT_EQ(plugin.GetParam(2)->Value(), -60.0);
  EXPECT_EQ(plugin.GetParam(3)->Value(), before[3]);
  EXPECT_EQ(plugin.GetParam(4)->Value(), 1.0);
}
