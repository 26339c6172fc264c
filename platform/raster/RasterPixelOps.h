// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Inner pixel arithmetic shared by the kit's drawing code (not part of the kit's interface).
//
// All blends are integer: factors are 0..255, and x / 255 is rounded to nearest with
// Div255. Two channels are blended at once in the 0x00FF00FF lanes of a 32-bit word; each lane
// holds at most 255 * 255 + 383 < 65536, so lanes never carry into each other.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster_detail {

// round(v / 255) for v in 0..65025.
inline uint32_t Div255(uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// Weight 0..1 as a factor 0..65536 (NaN counts as 0).
inline uint32_t WeightFactor(float weight) {
  if (!(weight > 0.0f)) return 0;
  if (weight >= 1.0f) return 65536;
  return static_cast<uint32_t>(std::lround(static_cast<double>(weight) * 65536.0));
}

// round(a * w / 65536) for a in 0..255 and w in 0..65536.
inline uint32_t ScaleByWeight(uint32_t a, uint32_t w) { return (a * w + 32768u) >> 16; }

// dst + (src - dst) * f / 255 on all four bytes, rounded per byte.
inline uint32_t Lerp(uint32_t d, uint32_t s, uint32_t f) {
  const uint32_t g = 255 - f;
  uint32_t lo = (d & 0x00FF00FFu) * g + (s & 0x00FF00FFu) * f + 0x00800080u;
  uint32_t hi = ((d >> 8) & 0x00FF00FFu) * g + ((s >> 8) & 0x00FF00FFu) * f + 0x00800080u;
  lo = ((lo + ((lo >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  hi = ((hi + ((hi >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  return lo | (hi << 8);
}

// Colour-dodge table: Dodge()[s * 256 + d] = d * 255 / (255 - s) rounded and limited to 255,
// with 0 staying 0 and any other value against s = 255 giving 255.
const uint8_t* DodgeTable();

// The kit's blend operations.
enum class Op { Copy, Alpha, Add, Dodge };

// Maps a kit mode to its operation. The 0x10000 bit means "use the source alpha"; the low byte
// picks copy (0), add (1) or dodge (2). Filtering (0x100) does not matter here.
struct ModeInfo {
  Op op;
  bool useAlpha;
};
inline ModeInfo DecodeMode(uint32_t mode) {
  const bool useAlpha = (mode & 0x10000u) != 0;
  switch (mode & 0xFFu) {
    case 1: return {Op::Add, useAlpha};
    case 2: return {Op::Dodge, useAlpha};
    default: return {useAlpha ? Op::Alpha : Op::Copy, useAlpha};
  }
}

// Blends source pixel s onto d with the effective factor f (0..255: source alpha or 255,
// times weight, times coverage), for operations other than Copy. Add and dodge change the
// colour; the alpha always moves towards 255 by f, as for ordinary compositing.
//
// BlendAlpha is straight-alpha "over". An opaque destination (the usual case: the editor's
// surface) takes the plain lerp; a transparent one takes the source colour with alpha f; only a
// partly transparent destination needs the division of the general rule.
inline uint32_t BlendAlpha(uint32_t d, uint32_t s, uint32_t f) {
  const uint32_t da = d & 0xFFu;
  if (da == 255) return Lerp(d, s | 0xFFu, f);
  if (da == 0) return (s & 0xFFFFFF00u) | f;
  const uint32_t g = Div255(da * (255 - f));  // what the destination still shows
  const uint32_t ra = f + g;
  const uint32_t den = ra * 255;
  uint32_t out = ra;
  for (int shift = 8; shift < 32; shift += 8) {
    const uint32_t num = ((s >> shift) & 0xFFu) * f * 255 + ((d >> shift) & 0xFFu) * g * 255;
    out |= std::min<uint32_t>(255u, (num + den / 2) / den) << shift;
  }
  return out;
}

inline uint32_t BlendAdd(uint32_t d, uint32_t s, uint32_t f) {
  uint32_t out = Lerp(d & 0xFFu, 0xFFu, f);
  for (int shift = 8; shift < 32; shift += 8) {
    const uint32_t dc = (d >> shift) & 0xFFu;
    const uint32_t sc = (s >> shift) & 0xFFu;
    out |= std::min<uint32_t>(255u, dc + Div255(sc * f)) << shift;
  }
  return out;
}

inline uint32_t BlendDodge(uint32_t d, uint32_t s, uint32_t f, const uint8_t* table) {
  uint32_t target = 0xFFu;
  for (int shift = 8; shift < 32; shift += 8) {
    const uint32_t dc = (d >> shift) & 0xFFu;
    const uint32_t sc = (s >> shift) & 0xFFu;
    target |= static_cast<uint32_t>(table[sc * 256 + dc]) << shift;
  }
  return Lerp(d, target, f);
}

// One pixel with mode, weight factor w (0..65536) and coverage (0..255).
inline uint32_t BlendPixel(uint32_t d, uint32_t s, ModeInfo m, uint32_t w, uint32_t coverage) {
  const uint32_t a = m.useAlpha ? (s & 0xFFu) : 255u;
  uint32_t f = ScaleByWeight(a, w);
  if (coverage < 255) f = Div255(f * coverage);
  if (f == 0) return d;
  switch (m.op) {
    case Op::Copy: return f == 255 ? s : Lerp(d, s, f);
    case Op::Alpha: return f == 255 ? (s | 0xFFu) : BlendAlpha(d, s, f);
    case Op::Add: return BlendAdd(d, s, f);
    case Op::Dodge: return BlendDodge(d, s, f, DodgeTable());
  }
  return d;
}

// A solid colour prepared for many pixels: its effective factor at full coverage.
struct Solid {
  uint32_t pixel;
  ModeInfo mode;
  uint32_t factor;  // 0..255 at full coverage

  Solid(uint32_t p, float weight, uint32_t kitMode)
      : pixel(p), mode(DecodeMode(kitMode)),
        factor(ScaleByWeight(mode.useAlpha ? (p & 0xFFu) : 255u, WeightFactor(weight))) {}

  // Blends the colour onto d with a coverage 0..255.
  uint32_t Apply(uint32_t d, uint32_t coverage) const {
    uint32_t f = coverage >= 255 ? factor : Div255(factor * coverage);
    if (f == 0) return d;
    switch (mode.op) {
      case Op::Copy: return f == 255 ? pixel : Lerp(d, pixel, f);
      case Op::Alpha: return f == 255 ? (pixel | 0xFFu) : BlendAlpha(d, pixel, f);
      case Op::Add: return BlendAdd(d, pixel, f);
      case Op::Dodge: return BlendDodge(d, pixel, f, DodgeTable());
    }
    return d;
  }

  // Apply for a colour whose factor is 255 (the pixel as given for copy, with alpha 255 for
  // compositing): the coverage is the factor.
  template <bool kCopy>
  static uint32_t FullFactor(uint32_t d, uint32_t pixel, uint32_t coverage) {
    if (coverage == 0) return d;
    if (coverage >= 255) return pixel;
    if (kCopy || (d & 0xFFu) == 255) return Lerp(d, pixel, coverage);
    return BlendAlpha(d, pixel, coverage);
  }

  // Fills n pixels at full coverage.
  void Span(uint32_t* d, int n) const {
    if (factor == 0 || n <= 0) return;
    if (mode.op == Op::Copy || mode.op == Op::Alpha) {
      const uint32_t p = mode.op == Op::Alpha ? (pixel | 0xFFu) : pixel;
      if (factor == 255) {
        std::fill(d, d + n, p);
      } else if (mode.op == Op::Copy) {
        for (int i = 0; i < n; ++i) d[i] = Lerp(d[i], p, factor);
      } else {
        for (int i = 0; i < n; ++i) d[i] = BlendAlpha(d[i], pixel, factor);
      }
      return;
    }
    for (int i = 0; i < n; ++i) d[i] = Apply(d[i], 255);
  }
};

// Blends a colour at full factor (Solid::factor 255) onto n pixels, each by its coverage
// cov[i] (0 leaves the pixel): what Solid::Apply gives for such a colour, where the coverage is
// the factor. kCopy is the copy operation (a lerp of all four bytes); otherwise compositing with
// an opaque colour, which is the same lerp over an opaque destination. Four pixels at a time in
// 16-bit lanes where that lerp applies to all four.
template <bool kCopy>
inline void FullFactorCoverageRow(uint32_t* d, const uint8_t* cov, int n, uint32_t colour) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
  const __m128i alphaByte = _mm_set1_epi32(0xFF);
  const __m128i ones = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  auto lerp = [&](__m128i d16, __m128i f) {
    const __m128i t = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(ones, f)), _mm_mullo_epi16(colour16, f)), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    uint32_t four;
    std::memcpy(&four, cov + i, 4);
    if (four == 0) continue;
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    if (!kCopy && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(dst, alphaByte), alphaByte)) != 0xFFFF) {
      for (int k = i; k < i + 4; ++k) d[k] = Solid::FullFactor<kCopy>(d[k], colour, cov[k]);
      continue;
    }
    __m128i f = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    f = _mm_unpacklo_epi16(f, f);  // c0 c0 c1 c1 c2 c2 c3 c3
    const __m128i lo = lerp(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(f, f));
    const __m128i hi = lerp(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(f, f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) d[i] = Solid::FullFactor<kCopy>(d[i], colour, cov[i]);
}

}  // namespace raster_detail
