// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The PNG encoder for drawn pictures: rows matched against the pixel to the left and the row
// above, written as a zlib stream of deflate blocks with dynamic Huffman codes.

#include "platform/raster/RasterFlatPng.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kColourMask = 0xFFFFFF00u;  // R, G and B of a kit pixel; alpha is dropped
constexpr int kMaxMatch = 258;                 // deflate's longest copy
constexpr size_t kWindow = 32768;              // and its farthest
constexpr size_t kBlockSymbols = size_t{1} << 13;  // 64 KiB of symbols a block, few pages to touch
constexpr size_t kChunkBytes = size_t{1} << 20;  // IDAT chunks of at most this
constexpr uint32_t kAdlerBase = 65521;

// ---- Matching ----

// How many pixels from the start have the same colour in both rows.
size_t SameColours(const uint32_t* a, const uint32_t* b, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(static_cast<int>(kColourMask));
  const __m128i zero = _mm_setzero_si128();
  auto same = [&](size_t at) {  // a bit per byte of the four pixels at `at`, set where alike
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(x, y), mask), zero)));
  };
  // Most runs are short: the first four pixels decide those.
  if (n >= 4) {
    const unsigned first = same(0);
    if (first != 0xFFFFu) return static_cast<size_t>(std::countr_one(first)) / 4;
    for (i = 4; i + 8 <= n && (same(i) & same(i + 4)) == 0xFFFFu; i += 8) {
    }
    for (; i + 4 <= n; i += 4) {
      const unsigned next = same(i);
      if (next != 0xFFFFu) return i + static_cast<size_t>(std::countr_one(next)) / 4;
    }
  }
#endif
  while (i < n && ((a[i] ^ b[i]) & kColourMask) == 0) ++i;
  return i;
}

// ---- Bits and codes ----

// Bits into a byte buffer, first bit first, through a 64-bit register.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : mOut(out), mUsed(out.size()) {}
  // The low `count` bits of `bits`, count at most 32.
  void Put(uint32_t bits, int count) {
    mBits |= static_cast<uint64_t>(bits) << mCount;
    mCount += count;
    if (mCount >= 32) {
      // The buffer grows by a page or by half, whichever is more: few pages are cleared ahead
      // of the bits on a small picture, few moves on a large one.
      if (mUsed + 4 > mOut.size()) mOut.resize(std::max<size_t>(mOut.size() + 4096, mOut.size() * 3 / 2));
      const auto low = static_cast<uint32_t>(mBits);  // stored little-endian: first bits first
      std::memcpy(mOut.data() + mUsed, &low, sizeof low);
      mUsed += sizeof low;
      mBits >>= 32;
      mCount -= 32;
    }
  }
  void Finish() {
    mOut.resize(mUsed);
    for (; mCount > 0; mCount -= 8, mBits >>= 8) mOut.push_back(static_cast<uint8_t>(mBits));
    mCount = 0;
  }

 private:
  std::vector<uint8_t>& mOut;
  size_t mUsed;
  uint64_t mBits = 0;
  int mCount = 0;
};

uint32_t Reversed(uint32_t code, int length) {
  uint32_t out = 0;
  for (int i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1u);
  return out;
}

// Lengths of a Huffman code for the counts, none longer than `limit`. Every code has at least
// two symbols (a lone one gets a partner), so decoders see a complete code. Where the plain
// code would be deeper than the limit, the counts are halved (every used symbol keeps at least
// one) and the code is made again; equal counts end in a balanced code, which fits.
void CodeLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
  std::vector<uint32_t> weight(counts, counts + n);
  int used = static_cast<int>(std::count_if(weight.begin(), weight.end(), [](uint32_t w) { return w != 0; }));
  for (int s = 0; used < 2 && s < n; ++s) {
    if (weight[s] == 0) {
      weight[s] = 1;
      ++used;
    }
  }
  std::vector<int> leaves;
  std::vector<uint64_t> nodeWeight(2 * static_cast<size_t>(used));
  std::vector<int> parent(2 * static_cast<size_t>(used));
  std::vector<int> depth(2 * static_cast<size_t>(used));
  while (true) {
    leaves.clear();
    for (int s = 0; s < n; ++s)
      if (weight[s] != 0) leaves.push_back(s);
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return weight[a] < weight[b]; });
    const int m = used;
    for (int i = 0; i < m; ++i) nodeWeight[i] = weight[leaves[i]];
    // Leaves in order of weight and the inner nodes in the order they are made are both
    // sorted, so the two lightest are always at the front of one or the other.
    int leaf = 0, inner = m;
    auto lightest = [&](int made) {
      if (leaf < m && (inner >= made || nodeWeight[leaf] <= nodeWeight[inner])) return leaf++;
      return inner++;
    };
    for (int made = m; made < 2 * m - 1; ++made) {
      const int a = lightest(made);
      const int b = lightest(made);
      nodeWeight[made] = nodeWeight[a] + nodeWeight[b];
      parent[a] = parent[b] = made;
    }
    depth[2 * m - 2] = 0;
    int deepest = 0;
    for (int i = 2 * m - 3; i >= 0; --i) {
      depth[i] = depth[parent[i]] + 1;
      deepest = std::max(deepest, depth[i]);
    }
    if (deepest <= limit) {
      std::fill(lengths, lengths + n, uint8_t{0});
      for (int i = 0; i < m; ++i) lengths[leaves[i]] = static_cast<uint8_t>(depth[i]);
      return;
    }
    for (uint32_t& w : weight)
      if (w != 0) w = (w + 1) / 2;
  }
}

// The canonical codes for the lengths, bit-reversed for writing first bit first.
void CanonicalCodes(const uint8_t* lengths, int n, uint32_t* codes) {
  std::array<int, 16> count{};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::array<uint32_t, 16> next{};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + static_cast<uint32_t>(count[bits - 1])) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s) codes[s] = lengths[s] != 0 ? Reversed(next[lengths[s]]++, lengths[s]) : 0;
}

// ---- Deflate symbols ----

constexpr int kLiteralCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;
// The order in which a block's header gives the code lengths of the code-length code.
constexpr std::array<uint8_t, 19> kLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A literal, or a copy as its length symbol and distance symbol with their extra bits.
struct Symbol {
  uint16_t symbol;         // 0..255 a literal, 257..285 a copy's length
  uint8_t extraBits;       // the length's
  uint8_t distance;        // the distance's symbol, 0..29
  uint16_t extra;          // the length's extra bits
  uint16_t distanceExtra;  // the distance's extra bits
};

constexpr std::array<uint8_t, kDistanceCodes> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A copy of `length` (3..258) bytes from `distance` (1..32768) back.
Symbol CopySymbol(int length, int distance) {
  Symbol s{285, 0, 0, 0, 0};
  if (length < kMaxMatch) {
    const int l = length - 3;
    if (l < 8) {
      s.symbol = static_cast<uint16_t>(257 + l);
    } else {
      const int top = std::bit_width(static_cast<unsigned>(l)) - 1;  // 3..7
      const int bits = top - 2;
      const int step = (l >> bits) & 3;
      s.symbol = static_cast<uint16_t>(257 + 4 * (top - 1) + step);
      s.extraBits = static_cast<uint8_t>(bits);
      s.extra = static_cast<uint16_t>(l - ((4 + step) << bits));
    }
  }
  const int d = distance - 1;
  if (d < 4) {
    s.distance = static_cast<uint8_t>(d);
  } else {
    const int top = std::bit_width(static_cast<unsigned>(d)) - 1;  // 2..14
    const int bits = top - 1;
    const int half = (d >> bits) & 1;
    s.distance = static_cast<uint8_t>(2 * top + half);
    s.distanceExtra = static_cast<uint16_t>(d - ((2 + half) << bits));
  }
  return s;
}

// Literals and copies, gathered a block at a time and written with that block's codes.
class Deflater {
 public:
  explicit Deflater(std::vector<uint8_t>& out) : mBits(out) { mSymbols.reserve(kBlockSymbols); }

  // A row begins: the one before it is kept for RepeatRow.
  void BeginRow() {
    mLastRow.swap(mRow);
    mRow.clear();
  }
  void Literal(uint8_t byte) { Add({byte, 0, 0, 0, 0}); }
  // `bytes` (at least 3) copied from `distance` back, as copies of at most 258.
  void Copy(size_t bytes, int distance) {
    const Symbol whole = CopySymbol(kMaxMatch, distance);
    for (; bytes > kMaxMatch + 2; bytes -= kMaxMatch) Add(whole);
    if (bytes > kMaxMatch) {  // 259 or 260: two copies of at least 3
      Add(CopySymbol(static_cast<int>(bytes - 3), distance));
      bytes = 3;
    }
    Add(CopySymbol(static_cast<int>(bytes), distance));
  }
  // A row of `rowBytes` bytes (filter byte included) the same as the one before: that row's
  // symbols again where they are fewer than the copies of the whole row, which cost distance
  // bits each. They fit: every copy they make reads a span the two rows share.
  void RepeatRow(size_t rowBytes) {
    const size_t copies = (rowBytes + kMaxMatch - 1) / kMaxMatch;
    if (mLastRow.size() > copies) {
      Copy(rowBytes, static_cast<int>(rowBytes));
      return;
    }
    for (const Symbol& s : mLastRow) Add(s);
  }
  void Finish() {
    WriteBlock(true);
    mBits.Finish();
  }

 private:
  void Add(const Symbol& symbol) {
    mRow.push_back(symbol);
    mSymbols.push_back(symbol);
    if (mSymbols.size() == kBlockSymbols) WriteBlock(false);
  }

  void WriteBlock(bool last) {
    std::array<uint32_t, kLiteralCodes> literalCounts{};
    std::array<uint32_t, kDistanceCodes> distanceCounts{};
    for (const Symbol& s : mSymbols) {
      ++literalCounts[s.symbol];
      if (s.symbol > kEndOfBlock) ++distanceCounts[s.distance];
    }
    literalCounts[kEndOfBlock] = 1;
    std::array<uint8_t, kLiteralCodes> literalLengths{};
    std::array<uint8_t, kDistanceCodes> distanceLengths{};
    CodeLengths(literalCounts.data(), kLiteralCodes, 15, literalLengths.data());
    CodeLengths(distanceCounts.data(), kDistanceCodes, 15, distanceLengths.data());
    std::array<uint32_t, kLiteralCodes> literalCodes{};
    std::array<uint32_t, kDistanceCodes> distanceCodes{};
    CanonicalCodes(literalLengths.data(), kLiteralCodes, literalCodes.data());
    CanonicalCodes(distanceLengths.data(), kDistanceCodes, distanceCodes.data());
    mBits.Put(last ? 1 : 0, 1);
    mBits.Put(2, 2);  // dynamic Huffman codes
    WriteCodeLengths(literalLengths.data(), distanceLengths.data());
    for (const Symbol& s : mSymbols) {
      const int length = literalLengths[s.symbol];
      if (s.symbol < kEndOfBlock) {
        mBits.Put(literalCodes[s.symbol], length);
        continue;
      }
      mBits.Put(literalCodes[s.symbol] | (uint32_t{s.extra} << length), length + s.extraBits);
      const int distanceLength = distanceLengths[s.distance];
      mBits.Put(distanceCodes[s.distance] | (uint32_t{s.distanceExtra} << distanceLength),
                distanceLength + kDistanceExtraBits[s.distance]);
    }
    mBits.Put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
    mSymbols.clear();
  }

  struct LengthRun {
    uint8_t symbol;  // 0..15 a length; 16 the last length again, 17 and 18 zeros
    uint8_t extra;
  };

  // Both codes' lengths, run-length coded with the code-length code, after the header's counts.
  void WriteCodeLengths(const uint8_t* literalLengths, const uint8_t* distanceLengths) {
    int literals = kLiteralCodes;
    while (literals > 257 && literalLengths[literals - 1] == 0) --literals;
    int distances = kDistanceCodes;
    while (distances > 1 && distanceLengths[distances - 1] == 0) --distances;
    std::vector<uint8_t> all(literalLengths, literalLengths + literals);
    all.insert(all.end(), distanceLengths, distanceLengths + distances);
    const std::vector<LengthRun> runs = RunsOf(all);
    std::array<uint32_t, 19> counts{};
    for (const LengthRun& r : runs) ++counts[r.symbol];
    std::array<uint8_t, 19> lengths{};
    std::array<uint32_t, 19> codes{};
    CodeLengths(counts.data(), 19, 7, lengths.data());
    CanonicalCodes(lengths.data(), 19, codes.data());
    int given = 19;
    while (given > 4 && lengths[kLengthOrder[given - 1]] == 0) --given;
    mBits.Put(static_cast<uint32_t>(literals - 257), 5);
    mBits.Put(static_cast<uint32_t>(distances - 1), 5);
    mBits.Put(static_cast<uint32_t>(given - 4), 4);
    for (int i = 0; i < given; ++i) mBits.Put(lengths[kLengthOrder[i]], 3);
    static constexpr std::array<int, 19> kExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (const LengthRun& r : runs) {
      mBits.Put(codes[r.symbol], lengths[r.symbol]);
      mBits.Put(r.extra, kExtraBits[r.symbol]);
    }
  }

  static std::vector<LengthRun> RunsOf(const std::vector<uint8_t>& lengths) {
    std::vector<LengthRun> runs;
    for (size_t i = 0; i < lengths.size();) {
      const uint8_t v = lengths[i];
      size_t run = 1;
      while (i + run < lengths.size() && lengths[i + run] == v) ++run;
      i += run;
      if (v == 0) {
        for (; run >= 11; run -= std::min<size_t>(run, 138))
          runs.push_back({18, static_cast<uint8_t>(std::min<size_t>(run, 138) - 11)});
        if (run >= 3) {
          runs.push_back({17, static_cast<uint8_t>(run - 3)});
          run = 0;
        }
      } else {
        runs.push_back({v, 0});
        for (--run; run >= 3; run -= std::min<size_t>(run, 6))
          runs.push_back({16, static_cast<uint8_t>(std::min<size_t>(run, 6) - 3)});
      }
      for (; run > 0; --run) runs.push_back({v, 0});
    }
    return runs;
  }

  BitWriter mBits;
  std::vector<Symbol> mSymbols;  // the block's
  std::vector<Symbol> mRow;      // this row's
  std::vector<Symbol> mLastRow;  // the row before's
};

// ---- Rows ----

// A row's share of the Adler-32 checksum, kept as sums over its pixels: a row the same as the
// one above has its sums, one that differs in a few pixels those sums changed there.
struct RowSums {
  uint64_t colour = 0;    // sum of R + G + B
  uint64_t atColumn = 0;  // sum of x (R + G + B)
  uint64_t weighted = 0;  // sum of R + 2G + 3B

  // Pixel x changes from `was` to `is`. Unsigned wrap-around keeps a decrease exact, as no
  // sum ever goes below zero.
  void Change(uint32_t was, uint32_t is, uint64_t x) {
    auto colourOf = [](uint32_t p) { return uint64_t{RasterRed(p)} + RasterGreen(p) + RasterBlue(p); };
    auto weightOf = [](uint32_t p) { return uint64_t{RasterRed(p)} + 2 * uint64_t{RasterGreen(p)} + 3 * uint64_t{RasterBlue(p)}; };
    const uint64_t colourChange = colourOf(is) - colourOf(was);
    colour += colourChange;
    atColumn += x * colourChange;
    weighted += weightOf(is) - weightOf(was);
  }
};

#if defined(__SSE2__)
uint64_t LaneSum(__m128i v) {
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v);
  return lanes[0] + lanes[1];
}
#endif

RowSums SumsOf(const uint32_t* row, size_t width) {
  RowSums sums;
  size_t x = 0;
#if defined(__SSE2__)
  // Four pixels a step, summed bytewise (psadbw). With C_k the colour of step k's pixels,
  // sum x c = 4 sum k C_k + the pixels' places within their step; sum k C_k is
  // (steps - 1) sum C_k less `running`, which adds every step the colour of the steps before.
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourMask = _mm_set1_epi32(static_cast<int>(kColourMask));
  const __m128i greenBlue = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
  const __m128i blue = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i oddPixels = _mm_set_epi32(static_cast<int>(kColourMask), 0, static_cast<int>(kColourMask), 0);
  __m128i before = zero, running = zero, extraWeight = zero, odd = zero;
  uint64_t steps = 0;
  for (; x + 4 <= width; x += 4, ++steps) {
    const __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), colourMask);
    running = _mm_add_epi64(running, before);
    before = _mm_add_epi64(before, _mm_sad_epu8(p, zero));
    extraWeight = _mm_add_epi64(extraWeight, _mm_sad_epu8(_mm_and_si128(p, greenBlue), zero));
    extraWeight = _mm_add_epi64(extraWeight, _mm_sad_epu8(_mm_and_si128(p, blue), zero));
    odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_and_si128(p, oddPixels), zero));
  }
  // A step's pixels j = 0..3 at their places: c1 + 2 c2 + 3 c3 = 2 (c2 + c3) + c1 + c3, where
  // c2 + c3 is the upper half of the step's sum.
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), before);
  const uint64_t all = halves[0] + halves[1];
  sums.colour = all;
  sums.weighted = all + LaneSum(extraWeight);
  sums.atColumn = 4 * ((steps - 1) * all - LaneSum(running)) + 2 * halves[1] + LaneSum(odd);  // 0 for no steps
#endif
  for (; x < width; ++x) sums.Change(0, row[x], x);
  return sums;
}

// The sums of `row` from those of the row above, changed where the two differ; made afresh
// where much differs, which is then quicker.
RowSums SumsChanged(RowSums sums, const uint32_t* row, const uint32_t* above, size_t width) {
  const size_t most = width / 16;
  size_t changed = 0;
  for (size_t x = SameColours(row, above, width); x < width; x += SameColours(row + x, above + x, width - x)) {
    for (; x < width && ((row[x] ^ above[x]) & kColourMask) != 0; ++x) {
      if (++changed > most) return SumsOf(row, width);
      sums.Change(above[x], row[x], x);
    }
  }
  return sums;
}

class Adler32 {
 public:
  // A row of `bytes` bytes (its filter byte first, then R, G, B of each pixel).
  void AddRow(const RowSums& sums, uint64_t bytes) {
    // Byte i of the row adds (bytes - i) times to the second sum; pixel x's R, G and B are
    // bytes 1 + 3x, 2 + 3x and 3 + 3x.
    const uint64_t second = bytes * sums.colour - (3 * sums.atColumn + sums.weighted);
    mB = (mB + (bytes % kAdlerBase) * mA + second % kAdlerBase) % kAdlerBase;
    mA = (mA + sums.colour % kAdlerBase) % kAdlerBase;
  }
  uint32_t Value() const { return static_cast<uint32_t>((mB << 16) | mA); }

 private:
  uint64_t mA = 1;
  uint64_t mB = 0;
};

// A row as copies of the pixel to the left, copies of the row above and literal pixels.
void DeflateRow(Deflater& deflater, const uint32_t* row, const uint32_t* above, size_t width, int rowBytes) {
  // A copy from the pixel to the left has a distance without extra bits: where it fills a
  // whole copy it is taken, and the row above is not looked at.
  constexpr size_t kFullCopy = kMaxMatch / 3;
  deflater.Literal(0);  // no filter
  for (size_t x = 0; x < width;) {
    const size_t left = x > 0 ? SameColours(row + x, row + x - 1, width - x) : 0;
    const size_t up = left < kFullCopy && above != nullptr ? SameColours(row + x, above + x, width - x) : 0;
    if (up == 0 && left == 0) {
      deflater.Literal(static_cast<uint8_t>(RasterRed(row[x])));
      deflater.Literal(static_cast<uint8_t>(RasterGreen(row[x])));
      deflater.Literal(static_cast<uint8_t>(RasterBlue(row[x])));
      ++x;
    } else if (left >= up) {
      deflater.Copy(3 * left, 3);
      x += left;
    } else {
      deflater.Copy(3 * up, rowBytes);
      x += up;
    }
  }
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  PutBigEndian(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(size + 4));
  PutBigEndian(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> ZlibStream(const RasterBitmap& bitmap) {
  const auto width = static_cast<size_t>(bitmap.Width());
  const size_t rowBytes = 1 + 3 * width;
  // A row too long for deflate's window is matched only within itself.
  const bool matchAbove = rowBytes <= kWindow;
  std::vector<uint8_t> stream = {0x78, 0x01};  // deflate with a 32 KiB window, fastest
  Deflater deflater(stream);
  Adler32 adler;
  RowSums sums;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint32_t* row = bitmap.Row(y);
    const uint32_t* above = y > 0 ? bitmap.Row(y - 1) : nullptr;
    // Most rows of a drawn picture are the row above again; memcmp finds those quickest.
    const bool repeated = above != nullptr && std::memcmp(row, above, width * sizeof *row) == 0;
    deflater.BeginRow();
    if (repeated && matchAbove)
      deflater.RepeatRow(rowBytes);
    else
      DeflateRow(deflater, row, matchAbove ? above : nullptr, width, static_cast<int>(rowBytes));
    if (above == nullptr)
      sums = SumsOf(row, width);
    else if (!repeated)
      sums = SumsChanged(sums, row, above, width);
    adler.AddRow(sums, rowBytes);
  }
  deflater.Finish();
  PutBigEndian(stream, adler.Value());
  return stream;
}

}  // namespace

bool RasterEncodeFlatPng(const RasterBitmap& bitmap, std::vector<uint8_t>& out) {
  out.clear();
  if (bitmap.IsEmpty()) return false;
  try {
    const std::vector<uint8_t> stream = ZlibStream(bitmap);
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(bitmap.Width()));
    PutBigEndian(header, static_cast<uint32_t>(bitmap.Height()));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    for (size_t at = 0; at < stream.size(); at += kChunkBytes)
      PutChunk(out, "IDAT", stream.data() + at, std::min(kChunkBytes, stream.size() - at));
    PutChunk(out, "IEND", nullptr, 0);
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}
