// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Drawing helpers of the art program over the raster kit: anti-aliased shapes
// given by signed distances (rounded boxes, discs, rings, arcs, capsules),
// gradients, soft shadows and text.  Every pixel goes through the kit's own
// compositing (RasterPutPixel in alpha mode), so the images are made with the
// same blending the editor uses.  Everything is deterministic: no clock, no
// random source, only the font files the project installs.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterFont.h"

namespace art {

struct RGB {
  double r = 0, g = 0, b = 0;
};
constexpr RGB Hex(uint32_t rgb) {
  return {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
          static_cast<double>(rgb & 0xFF)};
}
RGB Mix(const RGB& a, const RGB& b, double t);

// Signed distance (negative inside) of a point to a shape, in pixels.
using Distance = std::function<double(double x, double y)>;
// Colour and opacity 0..1 of a shape at a point.
struct Paint {
  RGB color;
  double alpha = 1.0;
};
using Shader = std::function<Paint(double x, double y)>;

Shader Solid(const RGB& color, double alpha = 1.0);
// Linear gradient from `top` at y0 to `bottom` at y1 (clamped outside).
Shader Vertical(const RGB& top, const RGB& bottom, double y0, double y1, double alpha = 1.0);

// Shapes: distance functions.
Distance RoundBox(double l, double t, double r, double b, double radius);
Distance Disc(double cx, double cy, double radius);
Distance Ring(double cx, double cy, double inner, double outer);
// The part of a ring between two angles (radians clockwise from 12 o'clock), with round ends.
Distance Arc(double cx, double cy, double radius, double halfWidth, double from, double to);
Distance Capsule(double x0, double y0, double x1, double y1, double halfWidth);

class Canvas {
public:
  Canvas(int width, int height);
  RasterMemBitmap& Bitmap() { return *mBitmap; }
  int Width() const { return mBitmap->Width(); }
  int Height() const { return mBitmap->Height(); }

  // Composites the shape over the bitmap within the box (l, t, r, b); edges
  // are anti-aliased over one pixel.
  void Fill(const Distance& shape, const Shader& shader, int l, int t, int r, int b);
  void Fill(const Distance& shape, const Shader& shader);
  // A soft shadow of the shape: opacity falls from `alpha` at the edge to 0 at `blur` pixels out.
  void Shadow(const Distance& shape, double blur, double alpha, const RGB& color, int l, int t, int r, int b);
  // Draws a whole pixel with the given opacity.
  void Blend(int x, int y, const RGB& color, double alpha);

  // Text in "DejaVu Sans" at a pixel height, drawn from the rectangle's top,
  // left-aligned, centred (align 1) or right-aligned (2) in l..r.
  void Text(const char* text, int l, int t, int r, int height, const RGB& color, int align = 1,
            bool bold = false, double alpha = 1.0);
  // The width text of that size takes.
  int TextWidth(const char* text, int height, bool bold = false);

  bool WritePng(const std::string& path, std::string& reason) const;

private:
  RasterCachedFont* Font(int height, bool bold);

  std::unique_ptr<RasterMemBitmap> mBitmap;
  struct FontEntry {
    int height;
    bool bold;
    std::unique_ptr<RasterCachedFont> font;
  };
  std::vector<FontEntry> mFonts;
};

// A small deterministic hash noise in -1..1, for surface grain.
double Grain(int x, int y);

}  // namespace art
