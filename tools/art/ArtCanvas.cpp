// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "tools/art/ArtCanvas.h"

#include <algorithm>
#include <numbers>
#include <vector>

#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPng.h"

namespace art {

namespace {

constexpr double kPi = std::numbers::pi;

// Rounds, then saturates, so an overshoot cannot wrap: 254.6 gives 255 and -3 gives 0.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Angle of (dx, dy) clockwise from 12 o'clock, in 0..2 pi.
double ClockAngle(double dx, double dy) {
  // The swapped arguments and negated dy put zero at the top, as y grows downwards: (1, 0) gives
  // pi/2, and (-1, 0) gives -pi/2, moved up to 3/2 pi.
  const double a = std::atan2(dx, -dy);
  return a < 0 ? a + 2 * kPi : a;
}

}  // namespace

RGB Mix(const RGB& a, const RGB& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Shader Solid(const RGB& color, double alpha) {
  // The colour is captured by value, so the shader may outlive the caller's argument.
  return [color, alpha](double, double) { return Paint{color, alpha}; };
}

Shader Vertical(const RGB& top, const RGB& bottom, double y0, double y1, double alpha) {
  // Mix clamps the fraction, which holds the end colours beyond y0 and y1. The two must differ,
  // since their difference is the divisor.
  return [=](double, double y) { return Paint{Mix(top, bottom, (y - y0) / (y1 - y0)), alpha}; };
}

Distance RoundBox(double l, double t, double r, double b, double radius) {
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  // Half extents of the inner box whose corners are the centres of the rounding; radius should not
  // exceed half the shorter side.
  const double hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
  return [=](double x, double y) {
    const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // The first term counts outside the inner box, the second inside it. For a 20 x 10 box with
    // radius 2, hx is 8 and hy is 3: the middle of the right edge gives 2 + 0 - 2 = 0, the centre
    // 0 - 3 - 2 = -5.
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
  };
}

Distance Disc(double cx, double cy, double radius) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - radius; };
}

Distance Ring(double cx, double cy, double inner, double outer) {
  const double mid = (inner + outer) / 2, half = (outer - inner) / 2;
  // Distance from the middle circle less half the thickness: for 15.5 to 16.5, a point 16 from the
  // centre gives -0.5.
  return [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - mid) - half; };
}

Distance Arc(double cx, double cy, double radius, double halfWidth, double from, double to) {
  return [=](double x, double y) {
    const double a = ClockAngle(x - cx, y - cy);
    // Angles are taken in from..to, which may run past 2 pi.
    double rel = a - from;
    while (rel < 0) rel += 2 * kPi;
    // With from at 1.25 pi, 12 o'clock starts as -1.25 pi and becomes 0.75 pi, inside a sweep of
    // 1.5 pi. The loop only adds turns, so from must not be negative.
    if (rel <= to - from) return std::fabs(std::hypot(x - cx, y - cy) - radius) - halfWidth;
    auto endDistance = [&](double angle) {
      const double ex = cx + radius * std::sin(angle), ey = cy - radius * std::cos(angle);
      return std::hypot(x - ex, y - ey) - halfWidth;
    };
    // Beyond the sweep the nearer end disc decides, which makes the ends round.
    return std::min(endDistance(from), endDistance(to));
  };
}

Distance Capsule(double x0, double y0, double x1, double y1, double halfWidth) {
  return [=](double x, double y) {
    const double vx = x1 - x0, vy = y1 - y0;
    const double len2 = vx * vx + vy * vy;
    // Projects the point on the segment and clamps it to the ends: from (0, 0) to (10, 0), x = 13
    // gives 1.3, held at 1. A segment of no length acts as a disc.
    const double t = len2 > 0 ? std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (x0 + t * vx), y - (y0 + t * vy)) - halfWidth;
  };
}

// Unsigned arithmetic wraps by definition, so large or negative coordinates also hash the same on
// every run.
double Grain(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 16 bits, 0 to 65535, map to -1 to 1.
  return (h & 0xFFFF) / 32767.5 - 1.0;
}

Canvas::Canvas(int width, int height) : mBitmap(std::make_unique<RasterMemBitmap>(width, height, 4)) {}

void Canvas::Blend(int x, int y, const RGB& color, double alpha) {
  if (alpha <= 0) return;
  // The colour is packed opaque and the opacity goes in as the weight. The position is not checked
  // here; Fill clips before it calls.
  RasterPutPixel(*mBitmap, x, y, RasterPack(255, Byte(color.r), Byte(color.g), Byte(color.b)),
                 static_cast<float>(std::min(alpha, 1.0)), kRasterAlpha);
}

void Canvas::Fill(const Distance& shape, const Shader& shader, int l, int t, int r, int b) {
  // r and b are exclusive, and a box wholly off the bitmap leaves the loops empty.
  l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, Width()), b = std::min(b, Height());
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Sampled at the pixel's centre: a distance of -0.5 or less covers it fully, 0 covers half,
      // 0.5 or more nothing. At 0.25 a paint of alpha 0.8 blends at 0.25 * 0.8 = 0.2.
      const double coverage = std::clamp(0.5 - shape(px, py), 0.0, 1.0);
      if (coverage <= 0) continue;
      const Paint paint = shader(px, py);
      Blend(x, y, paint.color, coverage * paint.alpha);
    }
  }
}

void Canvas::Fill(const Distance& shape, const Shader& shader) { Fill(shape, shader, 0, 0, Width(), Height()); }

void Canvas::Shadow(const Distance& shape, double blur, double alpha, const RGB& color, int l, int t, int r,
                    int b) {
  // The shape is grown by blur so that Fill reaches the whole fade. Capturing by reference works
  // because Fill calls both functions before it returns.
  Fill([&](double x, double y) { return shape(x, y) - blur; },
       [&](double x, double y) {
         // Inside the shape the distance counts as 0, so the shadow has full alpha there and the
         // shape is drawn after it. blur must be above 0. With blur 4, a point 2 out gets a
         // quarter of alpha, 0.5 squared.
         const double d = std::max(shape(x, y), 0.0) / blur;
         const double fall = 1.0 - std::clamp(d, 0.0, 1.0);
         return Paint{color, alpha * fall * fall};
       },
       l, t, r, b);
}

// Fonts are made once for each height and weight and stay owned by mFonts. Growth of the vector
// moves the owning pointers, not the fonts, so a returned pointer stays valid as long as its
// entry.
RasterCachedFont* Canvas::Font(int height, bool bold) {
  for (FontEntry& entry : mFonts)
    if (entry.height == height && entry.bold == bold) return entry.font.get();
  RasterFontDesc desc;
  desc.height = height;
  desc.weight = bold ? 700 : 400;
  desc.quality = kRasterFontQualityAntialiased;
  desc.faceName = "DejaVu Sans";
  RasterFontHandle* handle = RasterCreateFont(desc);
  // A failure is not cached, so the next call tries again; meanwhile Text draws nothing and
  // TextWidth gives 0.
  if (!handle) return nullptr;
  auto font = std::make_unique<RasterCachedFont>();
  font->SetFont(handle, kRasterFontOwnsHandle | kRasterFontNative);
  mFonts.push_back({height, bold, std::move(font)});
  return mFonts.back().font.get();
}

void Canvas::Text(const char* text, int l, int t, int r, int height, const RGB& color, int align, bool bold,
                  double alpha) {
  RasterCachedFont* font = Font(height, bold);
  if (!font) return;
  // Opacity travels in the colour's alpha byte, 0.5 becoming 128, and the flag below asks for its
  // use only under 1.
  font->SetTextColor(RasterPack(Byte(alpha * 255), Byte(color.r), Byte(color.g), Byte(color.b)));
  uint32_t flags = kRasterTextNoClip | (alpha < 1.0 ? kRasterTextUseAlpha : 0u);
  if (align == 1) flags |= kRasterTextCentre;
  if (align == 2) flags |= kRasterTextRight;
  RasterRect rect{l, t, r, t + height};
  font->DrawText(mBitmap.get(), text, -1, rect, flags);
}

int Canvas::TextWidth(const char* text, int height, bool bold) {
  RasterCachedFont* font = Font(height, bold);
  if (!font) return 0;
  RasterRect rect{0, 0, 0, 0};
  // Measuring needs no bitmap; the width is read back from the rectangle, which starts empty.
  font->DrawText(nullptr, text, -1, rect, kRasterTextMeasure);
  return rect.R - rect.L;
}

bool Canvas::WritePng(const std::string& path, std::string& reason) const {
  // Unfiltered rows make the editor's images both smaller and quicker to
  // decode on its first open than libpng's per-row choice of filters.
  RasterPngOptions options;
  options.mUnfiltered = true;
  return RasterWritePng(*mBitmap, path.c_str(), options, &reason);
}

}  // namespace art
