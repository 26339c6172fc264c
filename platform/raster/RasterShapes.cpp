// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Circles, arcs, rounded rectangles and filled polygons of the raster kit.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPixelOps.h"

using namespace raster_detail;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Largest radius drawn; beyond it a shape cannot be told from a line on any bitmap the kit makes.
constexpr int kMaxRadius = 1 << 20;

// A 1-pixel stroke along the circle of radius r round (cx, cy), restricted to the pixels for
// which keep(dx, dy) is true. Aliased: pixels whose centre is within half a pixel of the circle;
// anti-aliased: coverage falls linearly from 1 on the circle to 0 one pixel away.
template <class Keep>
void Ring(RasterBitmap& dst, int cx, int cy, int r, const Solid& solid, bool antiAlias,
          Keep&& keep) {
  if (r < 0 || r > kMaxRadius || solid.factor == 0 || dst.IsEmpty()) return;
  const double rr = r;
  const double reach = antiAlias ? 1.0 : 0.5;
  const int64_t yLo = std::max<int64_t>(int64_t{cy} - r - 1, 0);
  const int64_t yHi = std::min<int64_t>(int64_t{cy} + r + 1, dst.Height() - 1);
  for (int64_t y = yLo; y <= yHi; ++y) {
    const double dy = static_cast<double>(y - cy);
    const double outer2 = (rr + reach) * (rr + reach) - dy * dy;
    if (outer2 < 0.0) continue;
    const int64_t half = static_cast<int64_t>(std::sqrt(outer2));
    const int64_t xLo = std::max<int64_t>(int64_t{cx} - half, 0);
    const int64_t xHi = std::min<int64_t>(int64_t{cx} + half, dst.Width() - 1);
    const double inner = rr - reach;
    const double inner2 = inner > 0.0 ? inner * inner - dy * dy : -1.0;
    // Pixels strictly inside the inner circle can be skipped in one jump.
    const int64_t skip = inner2 > 0.0 ? static_cast<int64_t>(std::sqrt(inner2)) - 1 : -1;
    uint32_t* row = dst.Row(static_cast<int>(y));
    for (int64_t x = xLo; x <= xHi; ++x) {
      const int64_t dx = x - cx;
      if (skip > 0 && dx > -skip && dx < skip) {
        x = cx + skip - 1;
        continue;
      }
      const double e = std::fabs(std::sqrt(static_cast<double>(dx * dx) + dy * dy) - rr);
      if (e >= reach) continue;
      if (!keep(dx, static_cast<int64_t>(dy))) continue;
      const uint32_t cov = antiAlias ? static_cast<uint32_t>((1.0 - e) * 255.0 + 0.5) : 255u;
      row[x] = solid.Apply(row[x], cov);
    }
  }
}

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Fills the convex polygon: each pixel centre inside, or on a top or left edge.
void FillConvex(RasterBitmap& dst, const int* inXs, const int* inYs, int n, const Solid& solid) {
  if (n < 3 || dst.IsEmpty() || solid.factor == 0) return;
  // Corners far outside any bitmap are pulled in so that the edge arithmetic stays in range.
  constexpr int kLimit = 1 << 28;
  std::vector<int> xs(inXs, inXs + n), ys(inYs, inYs + n);
  for (int i = 0; i < n; ++i) {
    xs[i] = std::clamp(xs[i], -kLimit, kLimit);
    ys[i] = std::clamp(ys[i], -kLimit, kLimit);
  }
  int64_t area2 = 0;
  int64_t minY = ys[0], maxY = ys[0];
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    area2 += int64_t{xs[i]} * ys[j] - int64_t{xs[j]} * ys[i];
    minY = std::min<int64_t>(minY, ys[i]);
    maxY = std::max<int64_t>(maxY, ys[i]);
  }
  if (area2 == 0) return;
  // Edges oriented so that the inside is where dxE * (py - ay) - dyE * (px - ax) > 0.
  struct Edge {
    int64_t ax, ay, dx, dy;
    bool topLeft;
  };
  std::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    int64_t ax = xs[i], ay = ys[i], bx = xs[j], by = ys[j];
    if (area2 < 0) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const int64_t dx = bx - ax, dy = by - ay;
    if (dx == 0 && dy == 0) continue;
    edges.push_back({ax, ay, dx, dy, (dy == 0 && dx > 0) || dy < 0});
  }
  const int64_t y0 = std::max<int64_t>(minY, 0);
  const int64_t y1 = std::min<int64_t>(maxY, dst.Height() - 1);
  for (int64_t y = y0; y <= y1; ++y) {
    int64_t lo = 0, hi = dst.Width() - 1;
    for (const Edge& e : edges) {
      // E(px) = c - dy * px, with c = dx * (y - ay) + dy * ax.
      const int64_t c = e.dx * (y - e.ay) + e.dy * e.ax;
      if (e.dy == 0) {
        if (c < 0 || (c == 0 && !e.topLeft)) {
          lo = 1;
          hi = 0;
          break;
        }
      } else if (e.dy < 0) {
        // c + k px >= 0 (left edge, inclusive) with k = -dy.
        lo = std::max(lo, CeilDiv(-c, -e.dy));
      } else {
        // c - dy px > 0 (right edge, exclusive).
        hi = std::min(hi, CeilDiv(c, e.dy) - 1);
      }
    }
    if (lo <= hi) {
      solid.Span(dst.Row(static_cast<int>(y)) + lo, static_cast<int>(hi - lo + 1));
    }
  }
}

}  // namespace

void RasterArc(RasterBitmap& dst, int cx, int cy, int radius, double a1, double a2,
               uint32_t pixel, float weight, uint32_t mode, bool antiAlias) {
  if (!std::isfinite(a1) || !std::isfinite(a2)) return;
  double span = a2 - a1;
  if (span < 0.0) span += kTwoPi * std::ceil(-span / kTwoPi);
  const bool full = span >= kTwoPi;
  double start = std::fmod(a1, kTwoPi);
  if (start < 0.0) start += kTwoPi;
  const Solid solid(pixel, weight, mode);
  Ring(dst, cx, cy, radius, solid, antiAlias, [&](int64_t dx, int64_t dy) {
    if (full || (dx == 0 && dy == 0)) return true;
    double a = std::atan2(static_cast<double>(dx), static_cast<double>(-dy)) - start;
    if (a < 0.0) a += kTwoPi;
    return a <= span;
  });
}

void RasterCircle(RasterBitmap& dst, int cx, int cy, int radius, uint32_t pixel, float weight,
                  uint32_t mode, bool antiAlias) {
  const Solid solid(pixel, weight, mode);
  Ring(dst, cx, cy, radius, solid, antiAlias, [](int64_t, int64_t) { return true; });
}

void RasterFillCircle(RasterBitmap& dst, int cx, int cy, int radius, uint32_t pixel, float weight,
                      uint32_t mode, bool antiAlias) {
  if (radius < 0 || radius > kMaxRadius || dst.IsEmpty()) return;
  const Solid solid(pixel, weight, mode);
  if (solid.factor == 0) return;
  const double r = radius;
  const double reach = antiAlias ? r + 0.5 : r;
  const int64_t ext = static_cast<int64_t>(std::ceil(reach));
  const int64_t yLo = std::max<int64_t>(int64_t{cy} - ext, 0);
  const int64_t yHi = std::min<int64_t>(int64_t{cy} + ext, dst.Height() - 1);
  for (int64_t y = yLo; y <= yHi; ++y) {
    const double dy = static_cast<double>(y - cy);
    const double outer2 = reach * reach - dy * dy;
    if (outer2 < 0.0) continue;
    const int64_t half = static_cast<int64_t>(std::sqrt(outer2));
    uint32_t* row = dst.Row(static_cast<int>(y));
    if (!antiAlias) {
      const int64_t xLo = std::max<int64_t>(int64_t{cx} - half, 0);
      const int64_t xHi = std::min<int64_t>(int64_t{cx} + half, dst.Width() - 1);
      if (xLo <= xHi) solid.Span(row + xLo, static_cast<int>(xHi - xLo + 1));
      continue;
    }
    // Fully covered core, then the edge pixels on either side.
    const double core2 = (r - 0.5) * (r - 0.5) - dy * dy;
    const int64_t core = r >= 0.5 && core2 >= 0.0 ? static_cast<int64_t>(std::sqrt(core2)) : -1;
    const int64_t xLo = std::max<int64_t>(int64_t{cx} - half - 1, 0);
    const int64_t xHi = std::min<int64_t>(int64_t{cx} + half + 1, dst.Width() - 1);
    for (int64_t x = xLo; x <= xHi; ++x) {
      const int64_t dx = x - cx;
      if (core >= 0 && dx >= -core && dx <= core) {
        const int64_t end = std::min<int64_t>(int64_t{cx} + core, xHi);
        solid.Span(row + x, static_cast<int>(end - x + 1));
        x = end;
        continue;
      }
      const double d = std::sqrt(static_cast<double>(dx * dx) + dy * dy);
      const double c = std::clamp(r + 0.5 - d, 0.0, 1.0);
      if (c > 0.0) row[x] = solid.Apply(row[x], static_cast<uint32_t>(c * 255.0 + 0.5));
    }
  }
}

void RasterRoundRect(RasterBitmap& dst, int x, int y, int w, int h, int radius, uint32_t pixel,
                     float weight, uint32_t mode, bool antiAlias) {
  if (w <= 0 || h <= 0 || dst.IsEmpty()) return;
  // Keep the corner arithmetic inside int; such rectangles lie far off any bitmap anyway.
  constexpr int64_t kLimit = int64_t{1} << 28;
  if (std::llabs(x) > kLimit || std::llabs(y) > kLimit || w > kLimit || h > kLimit) return;
  const Solid solid(pixel, weight, mode);
  const int r = std::clamp(radius, 0, (std::min(w, h) - 1) / 2);
  const int right = x + w - 1, bottom = y + h - 1;
  auto hline = [&](int x0, int x1, int yy) {
    RasterLine(dst, x0, yy, x1, yy, pixel, weight, mode, false);
  };
  auto vline = [&](int xx, int y0, int y1) {
    if (y1 >= y0) RasterLine(dst, xx, y0, xx, y1, pixel, weight, mode, false);
  };
  if (r == 0) {
    hline(x, right, y);
    if (h > 1) hline(x, right, bottom);
    vline(x, y + 1, bottom - 1);
    if (w > 1) vline(right, y + 1, bottom - 1);
    return;
  }
  hline(x + r, right - r, y);
  hline(x + r, right - r, bottom);
  vline(x, y + r, bottom - r);
  vline(right, y + r, bottom - r);
  Ring(dst, x + r, y + r, r, solid, antiAlias,
       [](int64_t dx, int64_t dy) { return dx < 0 && dy < 0; });
  Ring(dst, right - r, y + r, r, solid, antiAlias,
       [](int64_t dx, int64_t dy) { return dx > 0 && dy < 0; });
  Ring(dst, x + r, bottom - r, r, solid, antiAlias,
       [](int64_t dx, int64_t dy) { return dx < 0 && dy > 0; });
  Ring(dst, right - r, bottom - r, r, solid, antiAlias,
       [](int64_t dx, int64_t dy) { return dx > 0 && dy > 0; });
}

void RasterFillTriangle(RasterBitmap& dst, int x1, int y1, int x2, int y2, int x3, int y3,
                        uint32_t pixel, float weight, uint32_t mode) {
  const int xs[3] = {x1, x2, x3};
  const int ys[3] = {y1, y2, y3};
  FillConvex(dst, xs, ys, 3, Solid(pixel, weight, mode));
}

void RasterFillConvexPolygon(RasterBitmap& dst, const int* xs, const int* ys, int n,
                             uint32_t pixel, float weight, uint32_t mode) {
  if (xs == nullptr || ys == nullptr) return;
  FillConvex(dst, xs, ys, n, Solid(pixel, weight, mode));
}
