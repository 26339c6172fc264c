// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Blits, area operations, lines and quadratic curves of the raster kit.

#include "platform/raster/RasterDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLON_RASTER_AVX2 1
#endif

#include "platform/raster/RasterPixelOps.h"

namespace raster_detail {

const uint8_t* DodgeTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256);
    for (uint32_t s = 0; s < 256; ++s) {
      for (uint32_t d = 0; d < 256; ++d) {
        uint32_t v;
        if (d == 0) {
          v = 0;
        } else if (s == 255) {
          v = 255;
        } else {
          v = std::min<uint32_t>(255u, (d * 255u * 2u + (255u - s)) / (2u * (255u - s)));
        }
        t[s * 256 + d] = static_cast<uint8_t>(v);
      }
    }
    return t;
  }();
  return table.data();
}

}  // namespace raster_detail

using namespace raster_detail;

namespace {

// ---- Blit row kernels ------------------------------------------------------------------------

// Source-alpha compositing at full weight, the editor's most common blit (images over the opaque
// surface). Groups of pixels that are all transparent are skipped and all-opaque ones stored;
// the rest are blended two at a time in 16-bit lanes with the same rounding as Lerp. Pixels
// over a destination that is not opaque take the scalar rule.
void AlphaRow(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaByte = _mm_set1_epi32(0xFF);
  const __m128i ones = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  for (; i + 4 <= n; i += 4) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i sa = _mm_and_si128(src, alphaByte);
    const int transparent = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero));
    if (transparent == 0xFFFF) continue;
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i srcOpaque = _mm_or_si128(src, alphaByte);
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaByte));
    if (opaque == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), srcOpaque);
      continue;
    }
    const int dstOpaque =
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(dst, alphaByte), alphaByte));
    if (dstOpaque != 0xFFFF) {
      for (int k = i; k < i + 4; ++k) {
        const uint32_t f = s[k] & 0xFFu;
        if (f != 0) d[k] = f == 255 ? (s[k] | 0xFFu) : BlendAlpha(d[k], s[k], f);
      }
      continue;
    }
    auto blend2 = [&](__m128i s16, __m128i d16) {
      // f per pixel in all four lanes of that pixel: the alpha is lane 0 of each half.
      __m128i f = _mm_shufflelo_epi16(s16, 0);
      f = _mm_shufflehi_epi16(f, 0);
      const __m128i g = _mm_sub_epi16(ones, f);
      const __m128i so = _mm_or_si128(s16, _mm_set_epi16(0, 0, 0, 255, 0, 0, 0, 255));
      __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, g), _mm_mullo_epi16(so, f)), half);
      t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
      return t;
    };
    const __m128i lo = blend2(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
    const __m128i hi = blend2(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t p = s[i];
    const uint32_t f = p & 0xFFu;
    if (f == 0) continue;
    d[i] = f == 255 ? (p | 0xFFu) : BlendAlpha(d[i], p, f);
  }
}

#if defined(QUILLON_RASTER_AVX2)
// AlphaRow eight pixels at a time, for processors with AVX2 (chosen at run time); the groups
// that need the scalar rule and the last few pixels go through AlphaRow.
// dst + (src - dst) * f / 255 in the 16-bit lanes of four pixels, f being each pixel's alpha;
// the alpha moves towards 255.
__attribute__((target("avx2"), always_inline)) inline __m256i BlendLanesAvx2(__m256i s16, __m256i d16) {
  __m256i f = _mm256_shufflelo_epi16(s16, 0);
  f = _mm256_shufflehi_epi16(f, 0);
  const __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(255), f);
  const __m256i so = _mm256_or_si256(s16, _mm256_set1_epi64x(255));  // the alpha's lane of each pixel
  const __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d16, g), _mm256_mullo_epi16(so, f)),
                                     _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

__attribute__((target("avx2"))) void AlphaRowAvx2(uint32_t* d, const uint32_t* s, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaByte = _mm256_set1_epi32(0xFF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i sa = _mm256_and_si256(src, alphaByte);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero)) == -1) continue;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaByte)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_or_si256(src, alphaByte));
      continue;
    }
    const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(dst, alphaByte), alphaByte)) != -1) {
      AlphaRow(d + i, s + i, 8);
      continue;
    }
    const __m256i lo = BlendLanesAvx2(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero));
    const __m256i hi = BlendLanesAvx2(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  AlphaRow(d + i, s + i, n - i);
}
#endif

// The fastest AlphaRow this processor runs.
void BestAlphaRow(uint32_t* d, const uint32_t* s, int n) {
#if defined(QUILLON_RASTER_AVX2)
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) return AlphaRowAvx2(d, s, n);
#endif
  AlphaRow(d, s, n);
}

template <Op kOp, bool kUseAlpha>
void BlitRow(uint32_t* d, const uint32_t* s, int n, uint32_t w) {
  if constexpr (kOp == Op::Copy) {
    if (w >= 65536) {
      std::memmove(d, s, static_cast<size_t>(n) * sizeof(uint32_t));
      return;
    }
    const uint32_t f = ScaleByWeight(255, w);
    if (f == 0) return;
    for (int i = 0; i < n; ++i) d[i] = Lerp(d[i], s[i], f);
  } else if (kOp == Op::Alpha && w >= 65536) {
    BestAlphaRow(d, s, n);
  } else {
    const uint32_t fixedF = ScaleByWeight(255, w);
    const uint8_t* dodge = kOp == Op::Dodge ? DodgeTable() : nullptr;
    for (int i = 0; i < n; ++i) {
      const uint32_t p = s[i];
      uint32_t f;
      if constexpr (kUseAlpha) {
        f = w >= 65536 ? (p & 0xFFu) : ScaleByWeight(p & 0xFFu, w);
      } else {
        f = fixedF;
      }
      if (f == 0) continue;
      if constexpr (kOp == Op::Alpha) {
        d[i] = f == 255 ? (p | 0xFFu) : BlendAlpha(d[i], p, f);
      } else if constexpr (kOp == Op::Add) {
        d[i] = BlendAdd(d[i], p, f);
      } else {
        d[i] = BlendDodge(d[i], p, f, dodge);
      }
    }
  }
}

using RowKernel = void (*)(uint32_t*, const uint32_t*, int, uint32_t);

RowKernel PickKernel(ModeInfo m) {
  switch (m.op) {
    case Op::Copy: return &BlitRow<Op::Copy, false>;
    case Op::Alpha: return &BlitRow<Op::Alpha, true>;
    case Op::Add: return m.useAlpha ? &BlitRow<Op::Add, true> : &BlitRow<Op::Add, false>;
    case Op::Dodge: return m.useAlpha ? &BlitRow<Op::Dodge, true> : &BlitRow<Op::Dodge, false>;
  }
  return &BlitRow<Op::Alpha, true>;
}

// Cuts a rectangle of the destination to the bitmap; returns false when nothing is left.
bool ClipRect(const RasterBitmap& bmp, int& x, int& y, int& w, int& h) {
  if (w <= 0 || h <= 0 || bmp.IsEmpty()) return false;
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, bmp.Width());
  int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, bmp.Height());
  if (x1 <= x0 || y1 <= y0) return false;
  x = static_cast<int>(x0);
  y = static_cast<int>(y0);
  w = static_cast<int>(x1 - x0);
  h = static_cast<int>(y1 - y0);
  return true;
}

// ---- Sampling for scaled and rotated blits ---------------------------------------------------

// Bilinear mix of four straight-alpha pixels with 8-bit fractions fx, fy (0..255). Colours are
// weighted by alpha so that transparent neighbours lend no colour.
uint32_t Bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx,
                  uint32_t fy) {
  const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
  const uint32_t w01 = (256 - fx) * fy, w11 = fx * fy;  // sum 65536
  const uint32_t a00 = p00 & 0xFFu, a10 = p10 & 0xFFu, a01 = p01 & 0xFFu, a11 = p11 & 0xFFu;
  if ((a00 & a10 & a01 & a11) == 255) {
    uint32_t out = 0xFFu;
    for (int shift = 8; shift < 32; shift += 8) {
      const uint32_t c = ((p00 >> shift) & 0xFFu) * w00 + ((p10 >> shift) & 0xFFu) * w10 +
                         ((p01 >> shift) & 0xFFu) * w01 + ((p11 >> shift) & 0xFFu) * w11;
      out |= ((c + 32768u) >> 16) << shift;
    }
    return out;
  }
  const uint64_t aw00 = uint64_t{a00} * w00, aw10 = uint64_t{a10} * w10;
  const uint64_t aw01 = uint64_t{a01} * w01, aw11 = uint64_t{a11} * w11;
  const uint64_t asum = aw00 + aw10 + aw01 + aw11;  // alpha * 65536
  const uint32_t a = static_cast<uint32_t>((asum + 32768u) >> 16);
  if (asum == 0) return 0;
  uint32_t out = a;
  for (int shift = 8; shift < 32; shift += 8) {
    const uint64_t c = ((p00 >> shift) & 0xFFu) * aw00 + ((p10 >> shift) & 0xFFu) * aw10 +
                       ((p01 >> shift) & 0xFFu) * aw01 + ((p11 >> shift) & 0xFFu) * aw11;
    out |= static_cast<uint32_t>(std::min<uint64_t>(255u, (c + asum / 2) / asum)) << shift;
  }
  return out;
}

// A source area to sample from; pixels outside it are either the nearest edge pixel (extend)
// or transparent.
struct Sampler {
  const RasterBitmap& src;
  int x0, y0, x1, y1;  // inclusive bounds, already inside the bitmap
  bool extend;

  uint32_t At(int x, int y) const {
    if (extend) {
      x = std::clamp(x, x0, x1);
      y = std::clamp(y, y0, y1);
    } else if (x < x0 || x > x1 || y < y0 || y > y1) {
      return 0;
    }
    return src.Row(y)[x];
  }

  // Sample at 16.16 fixed-point coordinates where integers are pixel centres. `reached` tells
  // whether any of the pixels used lies inside the area.
  uint32_t Linear(int64_t u, int64_t v, bool& reached) const {
    const int64_t uf = u >> 16, vf = v >> 16;
    const uint32_t fx = static_cast<uint32_t>((u >> 8) & 0xFF);
    const uint32_t fy = static_cast<uint32_t>((v >> 8) & 0xFF);
    // Reached when a pixel of the area has a non-zero share of the sample.
    reached = extend || (u > (int64_t{x0} - 1) * 65536 && u < (int64_t{x1} + 1) * 65536 &&
                         v > (int64_t{y0} - 1) * 65536 && v < (int64_t{y1} + 1) * 65536);
    if (!reached) return 0;
    const int xi = static_cast<int>(uf), yi = static_cast<int>(vf);
    return Bilinear(At(xi, yi), At(xi + 1, yi), At(xi, yi + 1), At(xi + 1, yi + 1), fx, fy);
  }

  uint32_t Nearest(int64_t u, int64_t v, bool& reached) const {
    // Nearest pixel centre: round half up.
    const int64_t xi = (u + 32768) >> 16, yi = (v + 32768) >> 16;
    reached = extend || (xi >= x0 && xi <= x1 && yi >= y0 && yi <= y1);
    if (!reached) return 0;
    return At(static_cast<int>(std::clamp<int64_t>(xi, x0, x1)),
              static_cast<int>(std::clamp<int64_t>(yi, y0, y1)));
  }
};

// Intersects the source area with the source bitmap; false if nothing is left.
bool SourceBounds(const RasterBitmap& src, int sx, int sy, int sw, int sh, int& x0, int& y0,
                  int& x1, int& y1) {
  if (src.IsEmpty() || sw <= 0 || sh <= 0) return false;
  const int64_t ax0 = std::max<int64_t>(sx, 0), ay0 = std::max<int64_t>(sy, 0);
  const int64_t ax1 = std::min<int64_t>(int64_t{sx} + sw, src.Width()) - 1;
  const int64_t ay1 = std::min<int64_t>(int64_t{sy} + sh, src.Height()) - 1;
  if (ax1 < ax0 || ay1 < ay0) return false;
  x0 = static_cast<int>(ax0);
  y0 = static_cast<int>(ay0);
  x1 = static_cast<int>(ax1);
  y1 = static_cast<int>(ay1);
  return true;
}

}  // namespace

// ---- Blits -----------------------------------------------------------------------------------

void RasterBlit(RasterBitmap& dst, const RasterBitmap& src, int dx, int dy, int sx, int sy, int w,
                int h, float weight, uint32_t mode) {
  if (w <= 0 || h <= 0 || dst.IsEmpty() || src.IsEmpty()) return;
  int64_t x0 = dx, y0 = dy, s0 = sx, t0 = sy, cw = w, ch = h;
  // Cut the left and top edges against both bitmaps, moving the other origin along.
  const int64_t cutX = std::max<int64_t>({0, -x0, -s0});
  const int64_t cutY = std::max<int64_t>({0, -y0, -t0});
  x0 += cutX;
  s0 += cutX;
  cw -= cutX;
  y0 += cutY;
  t0 += cutY;
  ch -= cutY;
  cw = std::min({cw, dst.Width() - x0, src.Width() - s0});
  ch = std::min({ch, dst.Height() - y0, src.Height() - t0});
  if (cw <= 0 || ch <= 0) return;

  const uint32_t wf = WeightFactor(weight);
  const ModeInfo m = DecodeMode(mode);
  if (wf == 0) return;
  const RowKernel kernel = PickKernel(m);
  const int n = static_cast<int>(cw);
  const int rows = static_cast<int>(ch);
  const int dxi = static_cast<int>(x0), sxi = static_cast<int>(s0);
  const int dyi = static_cast<int>(y0), syi = static_cast<int>(t0);
  // Walk bottom-up when copying within one bitmap downwards, so rows are read before written.
  const bool reverse = &dst == &src && dyi > syi;
  for (int r = 0; r < rows; ++r) {
    const int i = reverse ? rows - 1 - r : r;
    kernel(dst.Row(dyi + i) + dxi, src.Row(syi + i) + sxi, n, wf);
  }
}

void RasterScaledBlit(RasterBitmap& dst, int dx, int dy, int dw, int dh, const RasterBitmap& src,
                      int sx, int sy, int sw, int sh, float weight, uint32_t mode) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  int bx0, by0, bx1, by1;
  if (!SourceBounds(src, sx, sy, sw, sh, bx0, by0, bx1, by1)) return;
  int cx = dx, cy = dy, cw = dw, ch = dh;
  if (!ClipRect(dst, cx, cy, cw, ch)) return;
  const uint32_t wf = WeightFactor(weight);
  if (wf == 0) return;
  const ModeInfo m = DecodeMode(mode);
  const bool filter = (mode & kRasterFilter) != 0;
  const Sampler sampler{src, bx0, by0, bx1, by1, true};

  // Source position of destination pixel centre i: sx + (i + 0.5) * sw / dw - 0.5 (16.16).
  const double scaleX = static_cast<double>(sw) / dw, scaleY = static_cast<double>(sh) / dh;
  std::vector<int64_t> us(static_cast<size_t>(cw));
  for (int i = 0; i < cw; ++i) {
    const double u = sx + (cx - dx + i + 0.5) * scaleX - 0.5;
    us[static_cast<size_t>(i)] = static_cast<int64_t>(std::floor(u * 65536.0));
  }
  std::vector<uint32_t> row(static_cast<size_t>(cw));
  const RowKernel kernel = PickKernel(m);
  for (int j = 0; j < ch; ++j) {
    const double vd = sy + (cy - dy + j + 0.5) * scaleY - 0.5;
    const int64_t v = static_cast<int64_t>(std::floor(vd * 65536.0));
    bool reached = false;
    for (int i = 0; i < cw; ++i) {
      const int64_t u = us[static_cast<size_t>(i)];
      row[static_cast<size_t>(i)] = filter ? sampler.Linear(u, v, reached)
                                           : sampler.Nearest(u, v, reached);
    }
    kernel(dst.Row(cy + j) + cx, row.data(), cw, wf);
  }
}

void RasterRotatedBlit(RasterBitmap& dst, int dx, int dy, int dw, int dh, const RasterBitmap& src,
                       int sx, int sy, int sw, int sh, double angle, double pivotX, double pivotY,
                       bool clipToSource, float weight, uint32_t mode) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !std::isfinite(angle)) return;
  int bx0, by0, bx1, by1;
  if (clipToSource) {
    if (!SourceBounds(src, sx, sy, sw, sh, bx0, by0, bx1, by1)) return;
  } else {
    if (!SourceBounds(src, 0, 0, src.Width(), src.Height(), bx0, by0, bx1, by1)) return;
  }
  int cx = dx, cy = dy, cw = dw, ch = dh;
  if (!ClipRect(dst, cx, cy, cw, ch)) return;
  const uint32_t wf = WeightFactor(weight);
  if (wf == 0) return;
  const ModeInfo m = DecodeMode(mode);
  const bool filter = (mode & kRasterFilter) != 0;
  const Sampler sampler{src, bx0, by0, bx1, by1, false};

  // Pixel centres at integer coordinates: the area's centre is at origin + size / 2 - 0.5.
  const double pdx = dx + dw / 2.0 - 0.5 + pivotX, pdy = dy + dh / 2.0 - 0.5 + pivotY;
  const double psx = sx + sw / 2.0 - 0.5 + pivotX, psy = sy + sh / 2.0 - 0.5 + pivotY;
  // Inverse rotation maps a destination offset back into the source.
  const double c = std::cos(angle), s = std::sin(angle);
  const double fix = 65536.0;
  const int64_t duCol = static_cast<int64_t>(std::llround(c * fix));
  const int64_t dvCol = static_cast<int64_t>(std::llround(-s * fix));
  for (int j = 0; j < ch; ++j) {
    const double oy = cy + j - pdy, ox = cx - pdx;
    int64_t u = static_cast<int64_t>(std::llround((psx + ox * c + oy * s) * fix));
    int64_t v = static_cast<int64_t>(std::llround((psy - ox * s + oy * c) * fix));
    uint32_t* d = dst.Row(cy + j) + cx;
    for (int i = 0; i < cw; ++i, u += duCol, v += dvCol) {
      bool reached = false;
      const uint32_t p = filter ? sampler.Linear(u, v, reached) : sampler.Nearest(u, v, reached);
      if (reached) d[i] = BlendPixel(d[i], p, m, wf, 255);
    }
  }
}

// ---- Pixel and area operations ---------------------------------------------------------------

void RasterClear(RasterBitmap& dst, int x, int y, int w, int h, uint32_t keepMask,
                 uint32_t setBits) {
  if (!ClipRect(dst, x, y, w, h)) return;
  for (int j = 0; j < h; ++j) {
    uint32_t* d = dst.Row(y + j) + x;
    for (int i = 0; i < w; ++i) d[i] = (d[i] & keepMask) | setBits;
  }
}

uint32_t RasterGetPixel(const RasterBitmap& src, int x, int y) {
  if (x < 0 || y < 0 || x >= src.Width() || y >= src.Height()) return 0;
  return src.Row(y)[x];
}

void RasterPutPixel(RasterBitmap& dst, int x, int y, uint32_t pixel, float weight, uint32_t mode) {
  if (x < 0 || y < 0 || x >= dst.Width() || y >= dst.Height()) return;
  uint32_t& d = dst.Row(y)[x];
  d = BlendPixel(d, pixel, DecodeMode(mode), WeightFactor(weight), 255);
}

void RasterFillRect(RasterBitmap& dst, int x, int y, int w, int h, uint32_t pixel, float weight,
                    uint32_t mode) {
  if (!ClipRect(dst, x, y, w, h)) return;
  const Solid solid(pixel, weight, mode);
  for (int j = 0; j < h; ++j) solid.Span(dst.Row(y + j) + x, w);
}

// ---- Lines -----------------------------------------------------------------------------------

namespace {

__extension__ typedef __int128 Int128;

// 255 / len in 32.32 fixed point, rounded.
constexpr uint64_t CoverageReciprocal(int64_t len) {
  return len > 0 ? ((uint64_t{255} << 32) + static_cast<uint64_t>(len) / 2) / static_cast<uint64_t>(len) : 0;
}

// The reciprocals of the short lengths that most lines have, so that setting up a line does not
// divide.
constexpr int kReciprocalTableSize = 512;
constexpr auto kReciprocals = [] {
  std::array<uint64_t, kReciprocalTableSize> table{};
  for (int len = 0; len < kReciprocalTableSize; ++len) table[static_cast<size_t>(len)] = CoverageReciprocal(len);
  return table;
}();

// Coverage of a pixel at distance r / len from the exact line position (r in 0..len), from a
// per-line reciprocal so that no division happens per pixel. A function of r alone, so a line
// and its reverse or mirror image get identical coverage. With r <= len the product stays below
// 255 * 2^32 + len, so 64 bits hold it.
struct CoverageScale {
  uint64_t recip;
  explicit CoverageScale(int64_t len)
      : recip(len >= 0 && len < kReciprocalTableSize ? kReciprocals[static_cast<size_t>(len)]
                                                      : CoverageReciprocal(len)) {}
  uint32_t operator()(int64_t r) const {
    const uint64_t v = (static_cast<uint64_t>(r) * recip + (uint64_t{1} << 31)) >> 32;
    return v >= 255 ? 255u : static_cast<uint32_t>(v);
  }
};

// Steps along an integer line's major axis. Plot(major, minor, coverage) receives coordinates
// in (x, y) order already. Only steps whose major coordinate lies in [lo, hi] are taken.
template <class Plot>
void IntegerLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool antiAlias, int width,
                 int height, Plot&& plot) {
  const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  int64_t a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  int64_t a2 = xMajor ? x2 : y2, b2 = xMajor ? y2 : x2;
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const int64_t len = a2 - a1;  // >= |b2 - b1|
  const int64_t rise = b2 >= b1 ? b2 - b1 : b1 - b2;
  const int64_t sgn = b2 >= b1 ? 1 : -1;
  const int64_t majorLimit = xMajor ? width : height;
  const int64_t minorLimit = xMajor ? height : width;
  auto put = [&](int64_t a, int64_t b, uint32_t cov) {
    if (cov == 0 || b < 0 || b >= minorLimit) return;
    if (xMajor) {
      plot(static_cast<int>(a), static_cast<int>(b), cov);
    } else {
      plot(static_cast<int>(b), static_cast<int>(a), cov);
    }
  };
  if (len == 0) {
    if (a1 >= 0 && a1 < majorLimit) put(a1, b1, 255);
    return;
  }
  int64_t k0 = std::max<int64_t>(0, -a1);
  const int64_t k1 = std::min<int64_t>(len, majorLimit - 1 - a1);
  if (k0 > k1) return;
  // Position at step k: b1 + sgn * (q + rem / len) with q = k * rise / len.
  int64_t q = 0, rem = 0;
  if (k0 > 0) {  // the line starts outside the bitmap
    const Int128 num = static_cast<Int128>(k0) * rise;
    q = static_cast<int64_t>(num / len);
    rem = static_cast<int64_t>(num % len);
  }
  const CoverageScale coverage(len);
  for (int64_t k = k0; k <= k1; ++k) {
    const int64_t a = a1 + k;
    const int64_t near = b1 + sgn * q;
    if (antiAlias) {
      put(a, near, coverage(len - rem));
      if (rem != 0) put(a, near + sgn, coverage(rem));
    } else {
      put(a, 2 * rem >= len ? near + sgn : near, 255);
    }
    rem += rise;
    if (rem >= len) {
      rem -= len;
      ++q;
    }
  }
}

#if defined(__SSE2__)
// Lerp of two pixels towards one colour (colour16: its bytes in the 16-bit lanes of both halves)
// by factors f0 and f1, in 16-bit lanes with Lerp's rounding.
inline void LerpPair(uint32_t& d0, uint32_t& d1, __m128i colour16, uint32_t f0, uint32_t f1) {
  const __m128i d = _mm_unpacklo_epi8(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(d0)), _mm_cvtsi32_si128(static_cast<int>(d1))),
      _mm_setzero_si128());
  __m128i f = _mm_cvtsi32_si128(static_cast<int>(f0 | (f1 << 16)));
  f = _mm_unpacklo_epi16(f, f);
  f = _mm_unpacklo_epi32(f, f);  // f0 in the lanes of the first pixel, f1 in the second's
  const __m128i g = _mm_sub_epi16(_mm_set1_epi16(255), f);
  __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(d, g), _mm_mullo_epi16(colour16, f)),
                            _mm_set1_epi16(128));
  t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  t = _mm_packus_epi16(t, t);
  d0 = static_cast<uint32_t>(_mm_cvtsi128_si32(t));
  d1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(t, 4)));
}
#endif

// An anti-aliased line of one colour at full factor (Solid::factor 255: copy at weight 1, or an
// opaque colour composited at weight 1) lying wholly inside the bitmap, the signal trace's case:
// the steps of IntegerLine without its clipping, walking a pixel pointer, each pixel blended as
// Solid::Apply blends it for such a colour (the coverage is the factor).
template <bool kCopy>
void FullFactorLine(uint32_t* base, intptr_t span, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                    uint32_t pixel) {
  auto blend = [pixel](uint32_t& d, uint32_t cov) { d = Solid::FullFactor<kCopy>(d, pixel, cov); };
  const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  int64_t a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  int64_t a2 = xMajor ? x2 : y2, b2 = xMajor ? y2 : x2;
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const int64_t len = a2 - a1;
  const int64_t rise = b2 >= b1 ? b2 - b1 : b1 - b2;
  const intptr_t advance = xMajor ? 1 : span;  // one step along the major axis
  const intptr_t minorStep = (b2 >= b1 ? 1 : -1) * (xMajor ? span : 1);
  uint32_t* p = base + (xMajor ? b1 * span + a1 : a1 * span + b1);
  if (len == 0) return blend(*p, 255);
  const CoverageScale coverage(len);
  const uint32_t endCoverage = coverage(len);  // the ends lie on pixels
  auto step = [&](int64_t& rem) {
    p += advance;
    rem += rise;
    if (rem >= len) {
      rem -= len;
      p += minorStep;
    }
  };
  int64_t rem = 0;
  if (rise == 0) {  // one pixel a step
    for (int64_t k = 0; k <= len; ++k, p += advance) blend(*p, endCoverage);
    return;
  }
  blend(*p, endCoverage);
  step(rem);
#if defined(__SSE2__)
  const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), _mm_setzero_si128());
#endif
  // Between the ends both pixels of a step lie within the line's box; a far pixel of coverage 0
  // (an exact position) comes out of the lerp unchanged.
  for (int64_t k = 1; k < len; ++k, step(rem)) {
    uint32_t& d0 = p[0];
    uint32_t& d1 = p[minorStep];
    const uint32_t near = coverage(len - rem), far = coverage(rem);
#if defined(__SSE2__)
    if (kCopy || (d0 & d1 & 0xFFu) == 255) {
      LerpPair(d0, d1, colour16, near, far);
      continue;
    }
#endif
    blend(d0, near);
    blend(d1, far);
  }
  blend(*p, endCoverage);
}

// FullFactorLine from each of n points to the next, all inside the bitmap; kept out of line so
// that the loop has the registers to itself.
template <bool kCopy>
__attribute__((noinline)) void FullFactorPolyline(uint32_t* base, intptr_t span, const int* xs, const int* ys,
                                                  int n, uint32_t pixel) {
  for (int i = 0; i + 1 < n; ++i) FullFactorLine<kCopy>(base, span, xs[i], ys[i], xs[i + 1], ys[i + 1], pixel);
}

inline int RoundToInt(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// Steps along a line with sub-pixel ends. Columns (or rows) from the rounded start to the
// rounded end; at each the exact position, held within the segment, is split between the two
// nearest pixels.
template <class Plot>
void FloatLine(float x1, float y1, float x2, float y2, bool antiAlias, int width, int height,
               Plot&& plot) {
  const bool xMajor = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
  float a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  float a2 = xMajor ? x2 : y2, b2 = xMajor ? y2 : x2;
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const float majorLimit = static_cast<float>(xMajor ? width : height);
  const int minorLimit = xMajor ? height : width;
  auto put = [&](int a, int b, uint32_t cov) {
    if (cov == 0 || b < 0 || b >= minorLimit) return;
    if (xMajor) {
      plot(a, b, cov);
    } else {
      plot(b, a, cov);
    }
  };
  const float lo = std::max(a1, -1.0f), hi = std::min(a2, majorLimit);
  if (lo > hi + 1.0f) return;
  const int c0 = std::max(RoundToInt(lo), 0);
  const int c1 = std::min(RoundToInt(hi), static_cast<int>(majorLimit) - 1);
  const float span = a2 - a1;
  const float grad = span > 1e-6f ? (b2 - b1) / span : 0.0f;
  const float bmin = std::min(b1, b2), bmax = std::max(b1, b2);
  for (int c = c0; c <= c1; ++c) {
    float b = span > 1e-6f ? b1 + (static_cast<float>(c) - a1) * grad : (b1 + b2) * 0.5f;
    // Held within the segment, and near the bitmap so that far-off values stay representable.
    b = std::clamp(std::clamp(b, bmin, bmax), -4.0f, static_cast<float>(minorLimit) + 4.0f);
    if (antiAlias) {
      const float fl = std::floor(b);
      const float frac = b - fl;
      const int bi = static_cast<int>(fl);
      put(c, bi, static_cast<uint32_t>((1.0f - frac) * 255.0f + 0.5f));
      put(c, bi + 1, static_cast<uint32_t>(frac * 255.0f + 0.5f));
    } else {
      put(c, RoundToInt(b), 255);
    }
  }
}

bool FiniteAll(std::initializer_list<float> vs) {
  for (float v : vs) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Cuts the segment to the box [lo, hi] on both axes (Liang-Barsky); false when it misses.
bool CutSegment(double& x1, double& y1, double& x2, double& y2, double lo, double hiX,
                double hiY) {
  double t0 = 0.0, t1 = 1.0;
  const double ddx = x2 - x1, ddy = y2 - y1;
  const double p[4] = {-ddx, ddx, -ddy, ddy};
  const double q[4] = {x1 - lo, hiX - x1, y1 - lo, hiY - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const double nx1 = x1 + t0 * ddx, ny1 = y1 + t0 * ddy;
  x2 = x1 + t1 * ddx;
  y2 = y1 + t1 * ddy;
  x1 = nx1;
  y1 = ny1;
  return true;
}

}  // namespace

void RasterLine(RasterBitmap& dst, int x1, int y1, int x2, int y2, uint32_t pixel, float weight,
                uint32_t mode, bool antiAlias) {
  const int xs[2] = {x1, x2}, ys[2] = {y1, y2};
  RasterPolyline(dst, xs, ys, 2, pixel, weight, mode, antiAlias);
}

void RasterPolyline(RasterBitmap& dst, const int* xs, const int* ys, int n, uint32_t pixel, float weight,
                    uint32_t mode, bool antiAlias) {
  if (dst.IsEmpty() || !xs || !ys || n < 2) return;
  const Solid solid(pixel, weight, mode);
  if (solid.factor == 0) return;
  uint32_t* base = dst.Pixels();
  const int span = dst.RowSpan();
  auto plot = [&](int x, int y, uint32_t cov) {
    uint32_t& d = base[static_cast<intptr_t>(y) * span + x];
    d = solid.Apply(d, cov);
  };
  const bool fullFactor = antiAlias && solid.factor == 255 && (solid.mode.op == Op::Copy || solid.mode.op == Op::Alpha);
  const uint32_t fullPixel = solid.mode.op == Op::Alpha ? pixel | 0xFFu : pixel;
  auto inside = [&](int i) { return xs[i] >= 0 && ys[i] >= 0 && xs[i] < dst.Width() && ys[i] < dst.Height(); };
  int i = 0;
  while (i + 1 < n) {
    if (fullFactor && inside(i) && inside(i + 1)) {
      int last = i + 1;  // the run of points inside the bitmap
      while (last + 1 < n && inside(last + 1)) ++last;
      if (solid.mode.op == Op::Copy) {
        FullFactorPolyline<true>(base, span, xs + i, ys + i, last - i + 1, fullPixel);
      } else {
        FullFactorPolyline<false>(base, span, xs + i, ys + i, last - i + 1, fullPixel);
      }
      i = last;
    } else {
      IntegerLine(xs[i], ys[i], xs[i + 1], ys[i + 1], antiAlias, dst.Width(), dst.Height(), plot);
      ++i;
    }
  }
}

void RasterLineF(RasterBitmap& dst, float x1, float y1, float x2, float y2, uint32_t pixel,
                 float weight, uint32_t mode, bool antiAlias) {
  if (dst.IsEmpty() || !FiniteAll({x1, y1, x2, y2})) return;
  const Solid solid(pixel, weight, mode);
  if (solid.factor == 0) return;
  double ax = x1, ay = y1, bx = x2, by = y2;
  if (!CutSegment(ax, ay, bx, by, -2.0, dst.Width() + 1.0, dst.Height() + 1.0)) return;
  uint32_t* base = dst.Pixels();
  const int span = dst.RowSpan();
  auto plot = [&](int x, int y, uint32_t cov) {
    uint32_t& d = base[static_cast<intptr_t>(y) * span + x];
    d = solid.Apply(d, cov);
  };
  FloatLine(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx),
            static_cast<float>(by), antiAlias, dst.Width(), dst.Height(), plot);
}

// ---- Quadratic Bezier ------------------------------------------------------------------------

void RasterQuadBezier(RasterBitmap& dst, float x0, float y0, float cx, float cy, float x1, float y1,
                      uint32_t pixel, float weight, uint32_t mode, bool antiAlias,
                      float tolerance) {
  if (dst.IsEmpty() || !FiniteAll({x0, y0, cx, cy, x1, y1})) return;
  const Solid solid(pixel, weight, mode);
  if (solid.factor == 0) return;
  const double tol = tolerance > 0.0f ? tolerance : 0.25;

  // The curve lies inside the hull of its three points; skip it if that misses the bitmap.
  const double minX = std::min({x0, cx, x1}), maxX = std::max({x0, cx, x1});
  const double minY = std::min({y0, cy, y1}), maxY = std::max({y0, cy, y1});
  if (maxX < -2.0 || maxY < -2.0 || minX > dst.Width() + 1.0 || minY > dst.Height() + 1.0) return;

  // Chords of n equal parameter steps stay within |P0 - 2 P1 + P2| / (4 n^2) of the curve.
  const double ddx = x0 - 2.0 * cx + x1, ddy = y0 - 2.0 * cy + y1;
  const double dev = std::sqrt(ddx * ddx + ddy * ddy);
  // Clamped in floating point: a far-off control point must not overflow the conversion.
  const double steps = std::ceil(std::sqrt(dev / (4.0 * tol)));
  const int n = steps >= 1024.0 ? 1024 : std::max(1, static_cast<int>(steps));
  std::vector<float> px(static_cast<size_t>(n) + 1), py(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1.0 - t;
    px[static_cast<size_t>(i)] = static_cast<float>(u * u * x0 + 2.0 * u * t * cx + t * t * x1);
    py[static_cast<size_t>(i)] = static_cast<float>(u * u * y0 + 2.0 * u * t * cy + t * t * y1);
  }
  px[0] = x0;
  py[0] = y0;
  px[static_cast<size_t>(n)] = x1;
  py[static_cast<size_t>(n)] = y1;

  // Coverage mask over the curve's box (cut to the bitmap): every segment writes the larger of
  // its coverage and what is there, then the mask is blended once.
  const int bx0 = static_cast<int>(std::max(0.0, std::floor(minX) - 1.0));
  const int by0 = static_cast<int>(std::max(0.0, std::floor(minY) - 1.0));
  const int bx1 = static_cast<int>(std::min(dst.Width() - 1.0, std::ceil(maxX) + 1.0));
  const int by1 = static_cast<int>(std::min(dst.Height() - 1.0, std::ceil(maxY) + 1.0));
  if (bx1 < bx0 || by1 < by0) return;
  const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
  std::vector<uint8_t> mask(static_cast<size_t>(bw) * static_cast<size_t>(bh), 0);
  auto plot = [&](int x, int y, uint32_t cov) {
    if (x < bx0 || x > bx1 || y < by0 || y > by1) return;
    uint8_t& m = mask[static_cast<size_t>(y - by0) * bw + static_cast<size_t>(x - bx0)];
    if (cov > m) m = static_cast<uint8_t>(cov);
  };
  for (int i = 0; i < n; ++i) {
    FloatLine(px[static_cast<size_t>(i)], py[static_cast<size_t>(i)],
              px[static_cast<size_t>(i) + 1], py[static_cast<size_t>(i) + 1], antiAlias,
              dst.Width(), dst.Height(), plot);
  }
  const bool fullFactor = solid.factor == 255 && (solid.mode.op == Op::Copy || solid.mode.op == Op::Alpha);
  for (int y = 0; y < bh; ++y) {
    const uint8_t* m = mask.data() + static_cast<size_t>(y) * bw;
    uint32_t* d = dst.Row(by0 + y) + bx0;
    if (fullFactor && solid.mode.op == Op::Copy) {
      FullFactorCoverageRow<true>(d, m, bw, pixel);
    } else if (fullFactor) {
      FullFactorCoverageRow<false>(d, m, bw, pixel | 0xFFu);
    } else {
      for (int x = 0; x < bw; ++x) {
        if (m[x] != 0) d[x] = solid.Apply(d[x], m[x]);
      }
    }
  }
}
