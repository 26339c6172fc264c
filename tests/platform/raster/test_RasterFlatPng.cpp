// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The encoder for drawn pictures: its files are read back by zlib (which checks the Adler-32
// and the deflate codes strictly) and by libpng, and give the pixels they were made from.

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterFlatPng.h"
#include "platform/raster/RasterPng.h"

namespace {

uint32_t BigEndian(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The chunks in order, each CRC checked; IDAT's data joined.
struct Chunks {
  std::vector<std::string> types;
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
};

Chunks ReadChunks(const std::vector<uint8_t>& png) {
  Chunks chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian(&png[at]);
    EXPECT_LE(at + 12 + length, png.size());
    if (at + 12 + length > png.size()) break;
    const uint8_t* type = &png[at + 4];
    EXPECT_EQ(crc32(0, type, length + 4), BigEndian(type + 4 + length)) << "CRC of chunk " << chunks.types.size();
    chunks.types.emplace_back(reinterpret_cast<const char*>(type), 4);
    auto& into = chunks.types.back() == "IHDR" ? chunks.header : chunks.data;
    if (chunks.types.back() == "IHDR" || chunks.types.back() == "IDAT") into.insert(into.end(), type + 4, type + 4 + length);
    at += 12 + length;
  }
  return chunks;
}

// The rows as a PNG without filters holds them: a 0, then R, G, B of each pixel.
std::vector<uint8_t> RawRows(const RasterBitmap& bitmap) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < bitmap.Height(); ++y) {
    raw.push_back(0);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint32_t p = bitmap.Row(y)[x];
      raw.insert(raw.end(), {static_cast<uint8_t>(RasterRed(p)), static_cast<uint8_t>(RasterGreen(p)),
                             static_cast<uint8_t>(RasterBlue(p))});
    }
  }
  return raw;
}

void ExpectReadsBack(const RasterBitmap& bitmap, const std::string& what) {
  SCOPED_TRACE(what);
  std::vector<uint8_t> png;
  ASSERT_TRUE(RasterEncodeFlatPng(bitmap, png));
  const Chunks chunks = ReadChunks(png);
  ASSERT_GE(chunks.types.size(), 3u);
  EXPECT_EQ(chunks.types.front(), "IHDR");
  EXPECT_EQ(chunks.types.back(), "IEND");
  ASSERT_EQ(chunks.header.size(), 13u);
  EXPECT_EQ(BigEndian(&chunks.header[0]), static_cast<uint32_t>(bitmap.Width()));
  EXPECT_EQ(BigEndian(&chunks.header[4]), static_cast<uint32_t>(bitmap.Height()));
  EXPECT_EQ(chunks.header[8], 8);  // bits
  EXPECT_EQ(chunks.header[9], 2);  // RGB

  const std::vector<uint8_t> expected = RawRows(bitmap);
  std::vector<uint8_t> inflated(expected.size() + 1);
  uLongf size = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(uncompress(inflated.data(), &size, chunks.data.data(), static_cast<uLong>(chunks.data.size())), Z_OK);
  inflated.resize(size);
  ASSERT_EQ(inflated.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(inflated[i], expected[i]) << "byte " << i;

  const auto back = RasterLoadPngFromMemory(png.data(), png.size());
  ASSERT_NE(back, nullptr);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) ASSERT_EQ(back->Row(y)[x], bitmap.Row(y)[x] | 0xFFu) << x << "," << y;
}

RasterMemBitmap& Drawn(RasterMemBitmap&& bitmap, const std::function<uint32_t(int, int)>& colour) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) bitmap.Row(y)[x] = colour(x, y);
  return bitmap;
}

TEST(RasterFlatPngTest, PicturesOfEveryKindReadBackExactly) {
  std::mt19937 random(7);
  const uint32_t white = RasterPack(255, 255, 255, 255), panel = RasterPack(255, 248, 249, 251);
  const uint32_t line = RasterPack(255, 52, 101, 164);
  // Panels with borders, a grid, a stroke and a dot: runs to the left, rows like the one
  // above, rows that differ in a few pixels or in one, and rows that differ everywhere.
  ExpectReadsBack(Drawn(RasterMemBitmap(300, 120), [&](int x, int y) {
                    if (y % 40 == 0 || x % 97 == 0) return line;
                    if (x == (y * 7) % 300 || (x == 150 && y == 33)) return RasterPack(255, 222, 104, 38);
                    return y > 60 ? panel : white;
                  }),
                  "panels");
  // Noise: nothing but literals, over several blocks.
  ExpectReadsBack(Drawn(RasterMemBitmap(160, 120), [&](int, int) { return random() | 0xFFu; }), "noise");
  // One row of literals that with the filter byte and the end of the block are counted as
  // the Fibonacci numbers, each pixel unlike the one before: a plain Huffman code for them is
  // 17 bits deep, more than deflate allows.
  std::vector<uint32_t> left(17, 0);  // of each value 1..16
  for (uint32_t value = 1, count = 2, next = 3; value <= 16; ++value, count = std::exchange(next, count + next))
    left[value] = count;
  std::vector<uint32_t> bytes;  // the most plentiful value unlike the same channel's last
  for (size_t i = 0; i < 3 * 2254; ++i) {
    uint32_t pick = 0;
    for (uint32_t value = 1; value <= 16; ++value)
      if (left[value] > left[pick] && (i < 3 || bytes[i - 3] != value)) pick = value;
    ASSERT_NE(pick, 0u);
    --left[pick];
    bytes.push_back(pick);
  }
  ExpectReadsBack(Drawn(RasterMemBitmap(2254, 1),
                        [&](int x, int) {
                          const auto at = 3 * static_cast<size_t>(x);
                          return RasterPack(255, bytes[at], bytes[at + 1], bytes[at + 2]);
                        }),
                  "deep code");
  // Rows the same as the one above, of 259 and 517 bytes: whole-row copies that end in a
  // remainder a single copy cannot take.
  for (int width : {86, 172})
    ExpectReadsBack(Drawn(RasterMemBitmap(width, 4), [&](int x, int) { return RasterPack(255, static_cast<uint32_t>(x * 3), 7, 9); }),
                    "repeated rows " + std::to_string(width));
  // Rows longer than deflate's window, which cannot be copied from the row above.
  ExpectReadsBack(Drawn(RasterMemBitmap(11000, 3), [&](int x, int y) { return x % 500 == 0 ? line : y == 1 ? white : panel; }),
                  "wide rows");
  // Alpha is dropped: pixels that differ only there are the same colour in the file.
  ExpectReadsBack(Drawn(RasterMemBitmap(9, 5), [&](int x, int y) { return RasterPack(static_cast<uint32_t>(x * y * 5), 10, 20, 30); }),
                  "alpha");
  ExpectReadsBack(Drawn(RasterMemBitmap(1, 1), [](int, int) { return RasterPack(255, 1, 2, 3); }), "one pixel");
}

TEST(RasterFlatPngTest, AnEmptyBitmapIsRefused) {
  std::vector<uint8_t> png = {1, 2, 3};
  EXPECT_FALSE(RasterEncodeFlatPng(RasterMemBitmap(0, 0), png));
  EXPECT_TRUE(png.empty());
}

}  // namespace
