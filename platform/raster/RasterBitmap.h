// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Bitmaps of the raster kit.
//
// Pixel packing: every pixel is a 32-bit value whose bytes in memory are A, R, G, B, so on a
// little-endian machine the value is A + R*2^8 + G*2^16 + B*2^24 (see RasterPack).
//
// Alpha convention: colour values are stored STRAIGHT (not premultiplied). A pixel with alpha 0
// keeps its colour bytes, images decoded from PNG files are stored as the file has them, and
// reading a pixel back gives the colour that was written. Every operation of the kit (blits,
// shapes, text, PNG reading and writing) takes and leaves straight values.
//
// Compositing with source alpha ("over") uses the effective coverage f = source alpha x weight
// (x anti-aliasing coverage) in 0..255. The result's alpha is ra = f + da * (255 - f) / 255 and
// its colour (src * f + dst * da * (255 - f) / 255) / ra, each rounded to nearest. On an opaque
// destination (the editor's surface, which starts with an opaque background) this is
// dst + (src - dst) * f / 255, computed without division; on a transparent one it is the source
// colour with alpha f.

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the raster kit's pixel packing assumes a little-endian machine");

// Packs A, R, G, B (each 0..255; higher bits are dropped) into a kit pixel.
constexpr uint32_t RasterPack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a & 0xFFu) | ((r & 0xFFu) << 8) | ((g & 0xFFu) << 16) | ((b & 0xFFu) << 24);
}
constexpr uint32_t RasterAlpha(uint32_t pixel) { return pixel & 0xFFu; }
constexpr uint32_t RasterRed(uint32_t pixel) { return (pixel >> 8) & 0xFFu; }
constexpr uint32_t RasterGreen(uint32_t pixel) { return (pixel >> 16) & 0xFFu; }
constexpr uint32_t RasterBlue(uint32_t pixel) { return pixel >> 24; }

// Integer rectangle L, T, R, B (R and B exclusive), used by text drawing and measuring.
struct RasterRect {
  int L = 0;
  int T = 0;
  int R = 0;
  int B = 0;
};

// A bitmap: a block of pixels addressed as rows. Pixel (x, y) is Pixels()[y * RowSpan() + x].
// The base class does not own its memory; the derived classes do.
class RasterBitmap {
 public:
  virtual ~RasterBitmap() = default;
  RasterBitmap(const RasterBitmap&) = delete;
  RasterBitmap& operator=(const RasterBitmap&) = delete;

  uint32_t* Pixels() { return mPixels; }
  const uint32_t* Pixels() const { return mPixels; }
  // Distance between the starts of two rows, in pixels (at least the width).
  int RowSpan() const { return mRowSpan; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  bool IsEmpty() const { return mWidth <= 0 || mHeight <= 0; }

  uint32_t* Row(int y) { return mPixels + static_cast<intptr_t>(y) * mRowSpan; }
  const uint32_t* Row(int y) const { return mPixels + static_cast<intptr_t>(y) * mRowSpan; }

 protected:
  RasterBitmap() = default;

  uint32_t* mPixels = nullptr;
  int mRowSpan = 0;
  int mWidth = 0;
  int mHeight = 0;
};

// Largest width or height the kit allocates; a larger request gives an empty bitmap.
inline constexpr int kRasterMaxDimension = 16384;

// Off-screen bitmap with rows aligned to a number of pixels (4 unless asked otherwise). Pixels
// start as 0 (transparent black). A request that is negative, too large or cannot be
// allocated gives an empty 0 x 0 bitmap (never an exception).
class RasterMemBitmap : public RasterBitmap {
 public:
  explicit RasterMemBitmap(int width = 0, int height = 0, int rowAlign = 4);
  ~RasterMemBitmap() override;

  // Changes the size, keeping the pixels of the overlapping top-left area and clearing new ones
  // to 0. Returns false (and leaves the bitmap unchanged) when the new size cannot be had.
  bool Resize(int width, int height);
  int RowAlign() const { return mRowAlign; }

 private:
  bool Allocate(int width, int height, uint32_t*& pixels, int& rowSpan) const;
  int mRowAlign = 4;
};

// The drawing surface that the platform layer puts on screen: rows are contiguous from the top,
// RowSpan() == Width(). Pixels start as 0.
class RasterSysBitmap : public RasterBitmap {
 public:
  RasterSysBitmap(int width, int height);
  ~RasterSysBitmap() override;
};

// Makes `dst` the size of `src` and copies every pixel. Returns false if `dst` cannot be sized.
bool RasterCopy(RasterMemBitmap& dst, const RasterBitmap& src);
