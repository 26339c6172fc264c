// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The one pass between a file's buffer and the unit's planar floats: byte
// order, sign, rounding to the nearest step (ties to even), clipping, and
// non-finite float input, over runs long enough for the vector path and its
// tail.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "apps/render/SampleLayout.h"

namespace {

// Sample `i` of the packed stereo buffer as a signed integer.
int32_t PackedAt(const std::vector<uint8_t>& bytes, SampleLayout layout, size_t i) {
  const int n = BytesPerSample(layout);
  const bool big = layout == SampleLayout::Pcm16Big || layout == SampleLayout::Pcm24Big;
  uint32_t u = 0;
  for (int k = 0; k < n; ++k) u |= uint32_t{bytes[i * n + (big ? n - 1 - k : k)]} << (8 * k);
  const int shift = 32 - 8 * n;
  return static_cast<int32_t>(u << shift) >> shift;
}

}  // namespace

TEST(SampleLayout, PcmRoundsToNearestEvenClipsAndKeepsByteOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (SampleLayout layout :
       {SampleLayout::Pcm16Little, SampleLayout::Pcm16Big, SampleLayout::Pcm24Little, SampleLayout::Pcm24Big}) {
    const bool wide = BytesPerSample(layout) == 3;
    SCOPED_TRACE(static_cast<int>(layout));
    const float step = wide ? 1.0f / 8388608.0f : 1.0f / 32768.0f;
    const int32_t top = wide ? 8388607 : 32767;
    // Value in the unit's scale, and the step expected in the file.
    const std::vector<std::pair<float, int32_t>> cases = {
        {0.5f * step, 0},   {1.5f * step, 2},     {2.5f * step, 2},       {-1.5f * step, -2}, {-0.5f, -top / 2 - 1},
        {0.25f, (top + 1) / 4}, {2.0f, top},      {-2.0f, -top - 1},      {1.0f, top},        {-1.0f, -top - 1},
        {nan, top},         {100.0f * step, 100}, {-7.0f * step, -7},
    };
    const size_t frames = 37;  // two runs of the vector path and a tail
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
      left[i] = cases[i % cases.size()].first;
      right[i] = cases[(i + 5) % cases.size()].first;
    }
    std::vector<uint8_t> packed(2 * frames * 4);  // four bytes a sample, as the buffers have
    FromPlanar(left.data(), right.data(), frames, layout, 1.0f, packed.data());
    for (size_t i = 0; i < frames; ++i) {
      EXPECT_EQ(PackedAt(packed, layout, 2 * i), cases[i % cases.size()].second) << "left " << i;
      EXPECT_EQ(PackedAt(packed, layout, 2 * i + 1), cases[(i + 5) % cases.size()].second) << "right " << i;
    }

    // Back: every step is exact; mono fills one buffer.
    std::vector<float> l(frames), r(frames);
    EXPECT_EQ(ToPlanar(packed.data(), layout, 2, 1.0f, frames, l.data(), r.data()), 0);
    for (size_t i = 0; i < frames; ++i) {
      EXPECT_EQ(l[i], step * static_cast<float>(PackedAt(packed, layout, 2 * i))) << i;
      EXPECT_EQ(r[i], step * static_cast<float>(PackedAt(packed, layout, 2 * i + 1))) << i;
    }
    std::vector<float> mono(2 * frames);
    ToPlanar(packed.data(), layout, 1, 1.0f, 2 * frames, mono.data(), mono.data());
    for (size_t i = 0; i < 2 * frames; ++i) EXPECT_EQ(mono[i], step * static_cast<float>(PackedAt(packed, layout, i)));
  }
}

TEST(SampleLayout, FloatsAreScaledAndNonFiniteOnesBecomeZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> in = {1.0f, std::numeric_limits<float>::quiet_NaN(), -inf, 2.0f, inf, -3.0f};
  std::vector<float> l(3), r(3);
  EXPECT_EQ(ToPlanar(in.data(), SampleLayout::Float, 2, 0.5f, 3, l.data(), r.data()), 3);
  EXPECT_EQ(l, (std::vector<float>{0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(r, (std::vector<float>{0.0f, 1.0f, -1.5f}));
  std::vector<float> out(6);
  FromPlanar(l.data(), r.data(), 3, SampleLayout::Float, 4.0f, out.data());
  EXPECT_EQ(out, (std::vector<float>{2.0f, 0.0f, 0.0f, 4.0f, 0.0f, -6.0f}));
}
