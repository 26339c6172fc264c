// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Drawing operations of the raster kit: blits, fills, lines, curves and shapes.
//
// Every operation takes a pixel (see RasterPack), a weight 0..1 and a mode:
//   kRasterCopy       (0)        copy; the source alpha is ignored. With weight w every byte,
//                                alpha included, moves by w towards the source:
//                                dst = dst + (src - dst) * w. Weight 1 writes the source as is.
//   kRasterAlpha      (0x10000)  composite over the destination with the source alpha
//   kRasterAdd        (0x10001)  add the source colour scaled by its alpha: dst += src * f
//   kRasterDodge      (0x10002)  colour dodge: dst moves towards dst * 255 / (255 - src) by f
// where f = source alpha x weight (see RasterBitmap.h for the alpha convention and the
// compositing rule). In all three the destination alpha moves towards 255 by f. The 0x10000 bit
// means "use the source alpha": the low byte picks copy (0), add (1) or dodge (2), and without
// the bit add and dodge take the source as opaque. Other low-byte values copy. Adding
// kRasterFilter (0x100) asks the scaled and rotated blits for bilinear filtering; other
// operations ignore it.
//
// The weight is turned into an integer factor W = round(weight * 65536) (clamped to 0..65536)
// and the effective factor is round(alpha * W / 65536), so weight 0.25 on an opaque pixel gives
// 64. Blends round to nearest: dst + (src - dst) * f / 255 is computed as
// round((dst * (255 - f) + src * f) / 255).
//
// Anti-aliased drawing multiplies the effective factor by the pixel's coverage (0..255).
//
// Everything is clipped to the destination bitmap, and blits also to the source bitmap, so any
// coordinates are safe. Shapes take integer pixel coordinates of pixel centres: a 1-pixel line
// from (0, 0) to (4, 0) lights pixels 0..4 of row 0 (both ends are drawn).

#include <cstdint>

#include "platform/raster/RasterBitmap.h"

inline constexpr uint32_t kRasterCopy = 0;
inline constexpr uint32_t kRasterAlpha = 0x10000;
inline constexpr uint32_t kRasterAdd = 0x10001;
inline constexpr uint32_t kRasterDodge = 0x10002;
inline constexpr uint32_t kRasterFilter = 0x100;

// ---- Blits -----------------------------------------------------------------------------------

// Copies the w x h source area at (sx, sy) to (dx, dy) in `dst` with weight and mode. The area
// is cut to what lies inside both bitmaps; a cut on one side moves the other side's origin by the
// same amount. `dst` and `src` may be the same bitmap only if the areas do not overlap.
void RasterBlit(RasterBitmap& dst, const RasterBitmap& src, int dx, int dy, int sx, int sy, int w,
                int h, float weight, uint32_t mode);

// Scales the source area (sx, sy, sw, sh) onto the destination area (dx, dy, dw, dh). Without
// kRasterFilter each destination pixel takes the nearest source pixel; with it, a bilinear mix
// of the four source pixels around its centre (colour weighted by alpha, so transparent
// neighbours do not darken edges). Samples never leave the source area (edges are extended).
void RasterScaledBlit(RasterBitmap& dst, int dx, int dy, int dw, int dh, const RasterBitmap& src,
                      int sx, int sy, int sw, int sh, float weight, uint32_t mode);

// Rotated blit. The source area (sx, sy, sw, sh) is rotated by `angle` radians (clockwise on
// screen, y pointing down) about the source point (sx + sw/2 + pivotX, sy + sh/2 + pivotY), and
// that point is placed at (dx + dw/2 + pivotX, dy + dh/2 + pivotY) in the destination; only the
// destination area (dx, dy, dw, dh) is written. Where the rotated image does not reach,
// nothing is drawn. With `clipToSource` false, samples may come from anywhere in the source
// bitmap (outside it counts as transparent); with true only from the source area. Nearest pixel
// without kRasterFilter, bilinear with it.
void RasterRotatedBlit(RasterBitmap& dst, int dx, int dy, int dw, int dh, const RasterBitmap& src,
                       int sx, int sy, int sw, int sh, double angle, double pivotX, double pivotY,
                       bool clipToSource, float weight, uint32_t mode);

// ---- Pixel and area operations ---------------------------------------------------------------

// Every pixel of the area becomes (pixel & keepMask) | setBits. With keepMask 0xFFFFFF00 and
// setBits 0 the alpha is cleared and the colour kept.
void RasterClear(RasterBitmap& dst, int x, int y, int w, int h, uint32_t keepMask,
                 uint32_t setBits);

// Reads a pixel; 0 outside the bitmap.
uint32_t RasterGetPixel(const RasterBitmap& src, int x, int y);

// Blends one pixel with weight and mode; nothing outside the bitmap.
void RasterPutPixel(RasterBitmap& dst, int x, int y, uint32_t pixel, float weight, uint32_t mode);

// Fills the w x h area at (x, y).
void RasterFillRect(RasterBitmap& dst, int x, int y, int w, int h, uint32_t pixel, float weight,
                    uint32_t mode);

// ---- Lines and curves ------------------------------------------------------------------------

// Line from (x1, y1) to (x2, y2), both ends included. Aliased: one pixel per step of the major
// axis. Anti-aliased: each step covers the two pixels around the exact position in proportion;
// the ends are exact pixels and drawn at full coverage. Drawing the line in the other direction
// lights the same pixels with the same coverage.
void RasterLine(RasterBitmap& dst, int x1, int y1, int x2, int y2, uint32_t pixel, float weight,
                uint32_t mode, bool antiAlias);

// Lines from each of the n points (xs[i], ys[i]) to the next, in order: the same pixels as n - 1
// calls of RasterLine (a point shared by two lines is blended by both), set up once.
void RasterPolyline(RasterBitmap& dst, const int* xs, const int* ys, int n, uint32_t pixel, float weight,
                    uint32_t mode, bool antiAlias);

// As RasterLine with sub-pixel end points (pixel centres at integer coordinates).
void RasterLineF(RasterBitmap& dst, float x1, float y1, float x2, float y2, uint32_t pixel,
                 float weight, uint32_t mode, bool antiAlias);

// Quadratic Bezier from (x0, y0) with control point (cx, cy) to (x1, y1), a 1-pixel stroke.
// `tolerance` is the largest distance in pixels between the curve and the straight segments it
// is drawn with; 0 (or less) means the default of 0.25. Anti-aliased curves are drawn in one
// pass over a coverage mask, so pixels where segments meet are blended once.
void RasterQuadBezier(RasterBitmap& dst, float x0, float y0, float cx, float cy, float x1, float y1,
                      uint32_t pixel, float weight, uint32_t mode, bool antiAlias,
                      float tolerance);

// ---- Shapes ----------------------------------------------------------------------------------
// Angles are in radians measured clockwise from 12 o'clock: the point at angle a on a circle of
// radius r is (cx + r sin a, cy - r cos a).

// Outline arc from angle a1 clockwise to angle a2 (a2 < a1 wraps once round).
void RasterArc(RasterBitmap& dst, int cx, int cy, int radius, double a1, double a2,
               uint32_t pixel, float weight, uint32_t mode, bool antiAlias);

// Circle outline of the given radius round (cx, cy).
void RasterCircle(RasterBitmap& dst, int cx, int cy, int radius, uint32_t pixel, float weight,
                  uint32_t mode, bool antiAlias);

// Filled disc: every pixel whose centre lies within `radius` of (cx, cy); anti-aliased edges
// when asked.
void RasterFillCircle(RasterBitmap& dst, int cx, int cy, int radius, uint32_t pixel, float weight,
                      uint32_t mode, bool antiAlias = false);

// Outline of the w x h rectangle at (x, y) with quarter-circle corners of the given radius
// (clamped to half the shorter side). The outline runs along the rectangle's outer pixels.
void RasterRoundRect(RasterBitmap& dst, int x, int y, int w, int h, int radius, uint32_t pixel,
                     float weight, uint32_t mode, bool antiAlias = false);

// Filled triangle. A pixel is filled when its centre lies inside, or on a left or top edge (so
// triangles sharing an edge do not overlap).
void RasterFillTriangle(RasterBitmap& dst, int x1, int y1, int x2, int y2, int x3, int y3,
                        uint32_t pixel, float weight, uint32_t mode);

// Filled convex polygon of n corners (either winding), with the triangle's fill rule. Fewer than
// 3 corners draw nothing.
void RasterFillConvexPolygon(RasterBitmap& dst, const int* xs, const int* ys, int n,
                             uint32_t pixel, float weight, uint32_t mode);
