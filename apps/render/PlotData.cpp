// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/PlotData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "apps/render/ParameterSettings.h"

namespace {

#if defined(__x86_64__)
// Eight lanes at a time, where the processor has AVX (chosen at run time).
__attribute__((target("avx"))) int ExtentAvx(const float* samples, int n, float& low, float& high) {
  if (n < 16) return 0;
  __m256 lo0 = _mm256_loadu_ps(samples);
  __m256 hi0 = lo0;
  __m256 lo1 = _mm256_loadu_ps(samples + 8);
  __m256 hi1 = lo1;
  int i = 16;
  for (; i + 16 <= n; i += 16) {
    const __m256 a = _mm256_loadu_ps(samples + i);
    const __m256 b = _mm256_loadu_ps(samples + i + 8);
    lo0 = _mm256_min_ps(lo0, a);
    hi0 = _mm256_max_ps(hi0, a);
    lo1 = _mm256_min_ps(lo1, b);
    hi1 = _mm256_max_ps(hi1, b);
  }
  // Eight lanes to one: halves folded onto each other three times.
  const __m256 lo8 = _mm256_min_ps(lo0, lo1);
  const __m256 hi8 = _mm256_max_ps(hi0, hi1);
  __m128 lo = _mm_min_ps(_mm256_castps256_ps128(lo8), _mm256_extractf128_ps(lo8, 1));
  __m128 hi = _mm_max_ps(_mm256_castps256_ps128(hi8), _mm256_extractf128_ps(hi8, 1));
  lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
  hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
  lo = _mm_min_ss(lo, _mm_shuffle_ps(lo, lo, 1));
  hi = _mm_max_ss(hi, _mm_shuffle_ps(hi, hi, 1));
  low = std::min(low, _mm_cvtss_f32(lo));
  high = std::max(high, _mm_cvtss_f32(hi));
  return i;
}

const bool kHasAvx = [] {
  __builtin_cpu_init();  // static initialisers may run before the runtime's own
  return __builtin_cpu_supports("avx") != 0;
}();
#endif

// The smallest and largest of n > 0 samples (none of them NaN: the render
// replaces those before the unit sees them).  Four lanes at a time where
// the processor has SSE2, eight with AVX: this runs for every frame of five
// channels.
void Extent(const float* samples, int n, float& low, float& high) {
  int i = 0;
  low = samples[0];
  high = samples[0];
#if defined(__x86_64__)
  if (kHasAvx) i = ExtentAvx(samples, n, low, high);
  if (i == 0 && n >= 8) {
    __m128 lo0 = _mm_loadu_ps(samples);
    __m128 hi0 = lo0;
    __m128 lo1 = _mm_loadu_ps(samples + 4);
    __m128 hi1 = lo1;
    for (i = 8; i + 8 <= n; i += 8) {
      const __m128 a = _mm_loadu_ps(samples + i);
      const __m128 b = _mm_loadu_ps(samples + i + 4);
      lo0 = _mm_min_ps(lo0, a);
      hi0 = _mm_max_ps(hi0, a);
      lo1 = _mm_min_ps(lo1, b);
      hi1 = _mm_max_ps(hi1, b);
    }
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, _mm_min_ps(lo0, lo1));
    _mm_store_ps(highs, _mm_max_ps(hi0, hi1));
    for (int k = 0; k < 4; ++k) {
      low = std::min(low, lows[k]);
      high = std::max(high, highs[k]);
    }
  }
#endif
  for (; i < n; ++i) {
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
}

// A whole number written with digits only.
bool ParseCount(const std::string& text, long& out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

// A finite decimal number, the whole text (spaces around it allowed), read
// as ParseNumber reads a setting's value.
bool ParseSeconds(const std::string& text, double& out) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(' ') + 1;
  return ParseNumber(text.substr(first, last - first), out) && std::isfinite(out);
}

std::string SizeLimits() {
  return "from " + std::to_string(kPlotMinWidth) + "x" + std::to_string(kPlotMinHeight) + " to " +
         std::to_string(kPlotMaxWidth) + "x" + std::to_string(kPlotMaxHeight) + " pixels";
}

}  // namespace

bool ParsePlotSize(const std::string& text, PlotSize& out, std::string& reason) {
  const size_t x = text.find_first_of("xX");
  long width = 0;
  long height = 0;
  if (x == std::string::npos || !ParseCount(text.substr(0, x), width) || !ParseCount(text.substr(x + 1), height)) {
    reason = "must be WIDTHxHEIGHT in pixels, e.g. 1200x600";
    return false;
  }
  if (width < kPlotMinWidth || width > kPlotMaxWidth || height < kPlotMinHeight || height > kPlotMaxHeight) {
    reason = "must be " + SizeLimits();
    return false;
  }
  out.mWidth = static_cast<int>(width);
  out.mHeight = static_cast<int>(height);
  return true;
}

bool ParsePlotRange(const std::string& text, PlotRange& out, std::string& reason) {
  const size_t comma = text.find(',');
  double start = 0.0;
  double end = 0.0;
  if (comma == std::string::npos || !ParseSeconds(text.substr(0, comma), start) ||
      !ParseSeconds(text.substr(comma + 1), end)) {
    reason = "must be START,END in seconds, e.g. 1.5,4";
    return false;
  }
  if (start < 0.0) {
    reason = "the start must not be negative";
    return false;
  }
  if (end <= start) {
    reason = "the end must come after the start";
    return false;
  }
  out.mStart = start;
  out.mEnd = end;
  return true;
}

PlotColumns::PlotColumns(int64_t first, int64_t end, int columns)
    : mFirst(first), mEnd(std::max(end, first)), mColumns(static_cast<size_t>(std::max(columns, 1))) {
  mCursorStart = mFirst;
  mCursorEnd = mColumns.size() > 1 ? ColumnStart(1) : mEnd;
}

int64_t PlotColumns::ColumnStart(int column) const {
  const int64_t n = mEnd - mFirst;
  const auto count = static_cast<int64_t>(mColumns.size());
  // n x columns stays far inside 64 bits: hours at any rate times 8000 columns.
  return mFirst + n * column / count;
}

int PlotColumns::ColumnOf(int64_t frame) const {
  if (frame < mFirst || frame >= mEnd) return -1;
  const auto count = static_cast<int64_t>(mColumns.size());
  // The largest c with ColumnStart(c) <= frame.
  int64_t c = (frame - mFirst) * count / (mEnd - mFirst);
  while (c + 1 < count && ColumnStart(static_cast<int>(c + 1)) <= frame) ++c;
  while (c > 0 && ColumnStart(static_cast<int>(c)) > frame) --c;
  return static_cast<int>(c);
}

void PlotColumns::Seek(int64_t frame) {
  if (frame >= mCursorStart && frame < mCursorEnd) return;
  const int last = static_cast<int>(mColumns.size()) - 1;
  if (frame >= mCursorEnd && mCursor < last && frame < ColumnStart(mCursor + 2)) {
    ++mCursor;  // the next column, as a block that goes on from the last one finds it
  } else {
    mCursor = ColumnOf(frame);
  }
  mCursorStart = ColumnStart(mCursor);
  mCursorEnd = mCursor < last ? ColumnStart(mCursor + 1) : mEnd;
}

void PlotColumns::Add(const PlotBlock& block) {
  const int64_t from = std::max(block.mFirstFrame, mFirst);
  const int64_t to = std::min(block.mFirstFrame + block.mFrames, mEnd);
  for (int64_t frame = from; frame < to;) {
    Seek(frame);
    const int64_t stop = std::min(mCursorEnd, to);
    AddSpan(block, static_cast<int>(frame - block.mFirstFrame), static_cast<int>(stop - frame),
            mColumns[static_cast<size_t>(mCursor)]);
    frame = stop;
  }
}

// Frames offset..offset+count-1 of the block, all in one column.
void PlotColumns::AddSpan(const PlotBlock& block, int offset, int count, PlotColumn& column) {
  auto extent = [offset, count](const float* samples, MinMax& into) {
    if (!samples) return;
    float low = 0.0f;
    float high = 0.0f;
    Extent(samples + offset, count, low, high);
    into.Add(low, high);
  };
  for (int c = 0; c < 2; ++c) {
    extent(block.mIn[c], column.mIn[c]);
    extent(block.mOut[c], column.mOut[c]);
  }
  if (!block.mGain) return;
  if (!column.mGain.mSeen) column.mGainFirst = block.mGain[offset];
  column.mGainLast = block.mGain[offset + count - 1];
  extent(block.mGain, column.mGain);
}
