// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A raster-kit image as a cairo image surface (premultiplied ARGB32), for the
// benchmarks that draw the editor's scene with cairo as an anchor.

#include <cairo.h>

#include <cstdint>

#include "platform/raster/RasterBitmap.h"

inline cairo_surface_t* ToCairo(const RasterBitmap& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.Width(), image.Height());
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < image.Width(); ++x) {
      const uint32_t p = image.Row(y)[x];
      const uint32_t a = RasterAlpha(p);
      row[x] = (a << 24) | ((RasterRed(p) * a / 255) << 16) | ((RasterGreen(p) * a / 255) << 8) |
               (RasterBlue(p) * a / 255);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}
