// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "platform/raster/RasterBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Allocates a zeroed block of rowSpan * height pixels; null when the size is out of range or
// memory is short.  calloc: a large block comes as fresh zero pages from the system, so a surface
// costs nothing until it is drawn on.  Released with FreePixels.
uint32_t* AllocatePixels(int width, int height, int rowAlign, int& rowSpan) {
  rowSpan = 0;
  if (width <= 0 || height <= 0) return nullptr;
  if (width > kRasterMaxDimension || height > kRasterMaxDimension) return nullptr;
  const int align = rowAlign > 0 ? rowAlign : 1;
  // Rounds the width up to a multiple of the alignment: width 5 with align 4 gives (5 + 3) / 4 * 4
  // = 8.
  const int span = (width + align - 1) / align * align;
  const size_t count = static_cast<size_t>(span) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  if (pixels == nullptr) return nullptr;
  rowSpan = span;
  return pixels;
}

void FreePixels(uint32_t* pixels) { std::free(pixels); }

}  // namespace

// If allocation fails, the base class defaults stay in place: null pixels and zero sizes, so
// IsEmpty() is true.
RasterMemBitmap::RasterMemBitmap(int width, int height, int rowAlign)
    : mRowAlign(rowAlign > 0 ? rowAlign : 1) {
  int span = 0;
  uint32_t* pixels = nullptr;
  if (Allocate(width, height, pixels, span)) {
    mPixels = pixels;
    mRowSpan = span;
    mWidth = width;
    mHeight = height;
  }
}

RasterMemBitmap::~RasterMemBitmap() { FreePixels(mPixels); }

bool RasterMemBitmap::Allocate(int width, int height, uint32_t*& pixels, int& rowSpan) const {
  pixels = AllocatePixels(width, height, mRowAlign, rowSpan);
  return pixels != nullptr;
}

bool RasterMemBitmap::Resize(int width, int height) {
  if (width == mWidth && height == mHeight) return true;
  // A zero in either dimension empties the bitmap to 0 x 0, so Resize(0, 50) succeeds; a negative
  // one is refused first.
  if (width <= 0 || height <= 0) {
    if (width < 0 || height < 0) return false;
    FreePixels(mPixels);
    mPixels = nullptr;
    mRowSpan = mWidth = mHeight = 0;
    return true;
  }
  int span = 0;
  uint32_t* pixels = nullptr;
  // The new block is obtained before the old one is freed, so a failure leaves the bitmap
  // untouched.
  if (!Allocate(width, height, pixels, span)) return false;
  const int keepW = std::min(width, mWidth);
  const int keepH = std::min(height, mHeight);
  // Rows are copied one by one because the spans can differ: at align 4, widening from 5 to 9
  // moves from span 8 to 12. Row(y) still reads the old block, as the members change only after
  // the loop.
  for (int y = 0; y < keepH; ++y) {
    std::memcpy(pixels + static_cast<size_t>(y) * span, Row(y), keepW * sizeof(uint32_t));
  }
  FreePixels(mPixels);
  mPixels = pixels;
  mRowSpan = span;
  mWidth = width;
  mHeight = height;
  return true;
}

RasterSysBitmap::RasterSysBitmap(int width, int height) {
  int span = 0;
  // Alignment 1 adds no padding, which keeps RowSpan() equal to Width().
  uint32_t* pixels = AllocatePixels(width, height, 1, span);
  if (pixels != nullptr) {
    mPixels = pixels;
    mRowSpan = span;
    mWidth = width;
    mHeight = height;
  }
}

RasterSysBitmap::~RasterSysBitmap() { FreePixels(mPixels); }

bool RasterCopy(RasterMemBitmap& dst, const RasterBitmap& src) {
  if (&dst == &src) return true;
  if (!dst.Resize(src.Width(), src.Height())) return false;
  for (int y = 0; y < src.Height(); ++y) {
    // Copies only the visible width, since the two bitmaps may have different row spans.
    std::memcpy(dst.Row(y), src.Row(y), static_cast<size_t>(src.Width()) * sizeof(uint32_t));
  }
  return true;
}
