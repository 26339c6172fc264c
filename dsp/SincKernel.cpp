// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "dsp/SincKernel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLON_HAVE_AVX2_KERNEL 1
#endif

namespace {

// Where output frame at read position p reads: the first input frame, the
// first of the two table rows it blends (the second is the row before it),
// and the blend fraction.
struct Step {
  int64_t frame;
  int64_t rowA;
  double f;
};

[[gnu::always_inline]] inline Step Locate(double p, int phases, int taps) {
  const int64_t i = static_cast<int64_t>(p);
  const double phi = phases * (p - static_cast<double>(i));
  int k = static_cast<int>(phi);
  // p - i is below 1, but phases * (p - i) can round up to phases.
  if (k >= phases) k = phases - 1;
  return {i, static_cast<int64_t>(phases - k) * taps, phi - k};
}

// ---- Baseline: portable vector code ------------------------------------------
//
// Four doubles.  Without AVX the compiler splits it into two SSE2 registers.
// Vectors never pass by value through a call (that would depend on the vector
// calling convention); everything here is inlined into its entry point.
typedef double V4 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline void LoadTaps(V4& v, const float* p) {
  F4 f;
  std::memcpy(&f, p, sizeof f);
  v = __builtin_convertvector(f, V4);
}

[[gnu::always_inline]] inline void LoadFrames(V4& v, const double* p) { std::memcpy(&v, p, sizeof v); }

[[gnu::always_inline]] inline double Sum(const V4& v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Two rows against two channels: a . x0, b . x0, a . x1, b . x1.
[[gnu::always_inline]] inline void PairBaseline(const float* a, const float* b, const double* x0,
                                                const double* x1, int taps, double sums[4]) {
  V4 sa0 = {}, sb0 = {}, sa1 = {}, sb1 = {};
  int t = 0;
  for (; t + 4 <= taps; t += 4) {
    V4 ta, tb, u, v;
    LoadTaps(ta, a + t);
    LoadTaps(tb, b + t);
    LoadFrames(u, x0 + t);
    LoadFrames(v, x1 + t);
    sa0 += ta * u;
    sb0 += tb * u;
    sa1 += ta * v;
    sb1 += tb * v;
  }
  double ra0 = Sum(sa0), rb0 = Sum(sb0), ra1 = Sum(sa1), rb1 = Sum(sb1);
  for (; t < taps; ++t) {
    ra0 += static_cast<double>(a[t]) * x0[t];
    rb0 += static_cast<double>(b[t]) * x0[t];
    ra1 += static_cast<double>(a[t]) * x1[t];
    rb1 += static_cast<double>(b[t]) * x1[t];
  }
  sums[0] = ra0;
  sums[1] = rb0;
  sums[2] = ra1;
  sums[3] = rb1;
}

[[gnu::always_inline]] inline void OneBaseline(const float* a, const float* b, const double* x, int taps,
                                               double sums[2]) {
  V4 sa = {}, san = {}, sb = {}, sbn = {};
  int t = 0;
  for (; t + 8 <= taps; t += 8) {
    V4 ta, tan, tb, tbn, u, un;
    LoadTaps(ta, a + t);
    LoadTaps(tan, a + t + 4);
    LoadTaps(tb, b + t);
    LoadTaps(tbn, b + t + 4);
    LoadFrames(u, x + t);
    LoadFrames(un, x + t + 4);
    sa += ta * u;
    san += tan * un;
    sb += tb * u;
    sbn += tbn * un;
  }
  double ra = Sum(sa + san), rb = Sum(sb + sbn);
  for (; t < taps; ++t) {
    ra += static_cast<double>(a[t]) * x[t];
    rb += static_cast<double>(b[t]) * x[t];
  }
  sums[0] = ra;
  sums[1] = rb;
}

int InterpolateBaseline(const SincRun& run, double& position) {
  const int taps = run.taps, channels = run.channels;
  const double limit = static_cast<double>(run.available - taps - 1);
  double p = position;
  int produced = 0;
  // i >= limit exactly when p >= limit (limit is whole); testing p first keeps
  // a huge position from overflowing the conversion.
  while (produced < run.wanted && p < limit) {
    const Step s = Locate(p, run.phases, taps);
    const float* rowA = run.table + s.rowA;
    const float* rowB = rowA - taps;
    double* o = run.out + static_cast<int64_t>(produced) * channels;
    const double* x = run.input + s.frame;
    int c = 0;
    for (; c + 2 <= channels; c += 2) {
      double r[4];
      PairBaseline(rowA, rowB, x + c * run.stride, x + (c + 1) * run.stride, taps, r);
      o[c] = (1.0 - s.f) * r[0] + s.f * r[1];
      o[c + 1] = (1.0 - s.f) * r[2] + s.f * r[3];
    }
    if (c < channels) {
      double r[2];
      OneBaseline(rowA, rowB, x + c * run.stride, taps, r);
      o[c] = (1.0 - s.f) * r[0] + s.f * r[1];
    }
    ++produced;
    p += run.ratio;
  }
  position = p;
  return produced;
}

// ---- AVX2 with FMA -------------------------------------------------------------
#ifdef QUILLON_HAVE_AVX2_KERNEL
#define QUILLON_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline

// Locate with the whole parts taken by rounding down in the vector unit
// (positions are never negative, so this is the same as truncating): fewer
// transfers between the integer and floating-point registers.
QUILLON_AVX2 Step LocateAvx2(double p, int phases, int taps) {
  const __m128d vp = _mm_set_sd(p);
  const __m128d whole = _mm_round_sd(vp, vp, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const double phi = phases * (p - _mm_cvtsd_f64(whole));
  const __m128d vphi = _mm_set_sd(phi);
  const double kd = _mm_cvtsd_f64(_mm_round_sd(vphi, vphi, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  int k = static_cast<int>(kd);
  double f = phi - kd;
  // p - i is below 1, but phases * (p - i) can round up to phases.
  if (k >= phases) {
    k = phases - 1;
    f = phi - k;
  }
  return {static_cast<int64_t>(_mm_cvtsd_f64(whole)), static_cast<int64_t>(phases - k) * taps, f};
}

QUILLON_AVX2 __m256d TapsAvx2(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
QUILLON_AVX2 __m256d TapsAvx2(const double* p) { return _mm256_loadu_pd(p); }

// [sum a, sum b, sum c, sum d], each summed (v0 + v1) + (v2 + v3).
QUILLON_AVX2 __m256d Sum4Avx2(__m256d a, __m256d b, __m256d c, __m256d d) {
  const __m256d ab = _mm256_hadd_pd(a, b);  // a0+a1, b0+b1, a2+a3, b2+b3
  const __m256d cd = _mm256_hadd_pd(c, d);
  return _mm256_add_pd(_mm256_permute2f128_pd(ab, cd, 0x20), _mm256_permute2f128_pd(ab, cd, 0x31));
}

// (1 - f) * sa + f * sb for both halves of [sa0, sb0, sa1, sb1].
QUILLON_AVX2 __m128d BlendAvx2(__m256d sums, double f) {
  const __m256d m = _mm256_mul_pd(sums, _mm256_setr_pd(1.0 - f, f, 1.0 - f, f));
  return _mm_hadd_pd(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
}

// Two rows against two channels, eight taps a step in two partial sums each:
// [a . x0, b . x0, a . x1, b . x1].  The table is read as floats and widened
// in registers: half the bytes of a widened copy, and aligned.
template <bool kWholeSteps>
QUILLON_AVX2 __m256d PairAvx2(const float* a, const float* b, const double* x0, const double* x1, int taps) {
  __m256d sa0 = _mm256_setzero_pd(), sa0n = sa0, sb0 = sa0, sb0n = sa0;
  __m256d sa1 = sa0, sa1n = sa0, sb1 = sa0, sb1n = sa0;
  int t = 0;
  for (; t + 8 <= taps; t += 8) {
    const __m256d ta = TapsAvx2(a + t), tan = TapsAvx2(a + t + 4);
    const __m256d tb = TapsAvx2(b + t), tbn = TapsAvx2(b + t + 4);
    __m256d u = _mm256_loadu_pd(x0 + t), un = _mm256_loadu_pd(x0 + t + 4);
    __m256d v = _mm256_loadu_pd(x1 + t), vn = _mm256_loadu_pd(x1 + t + 4);
    // Each frame vector feeds two products; keep it in a register instead of
    // letting the compiler load it once for each.
    asm("" : "+x"(u), "+x"(un), "+x"(v), "+x"(vn));
    sa0 = _mm256_fmadd_pd(ta, u, sa0);
    sa0n = _mm256_fmadd_pd(tan, un, sa0n);
    sb0 = _mm256_fmadd_pd(tb, u, sb0);
    sb0n = _mm256_fmadd_pd(tbn, un, sb0n);
    sa1 = _mm256_fmadd_pd(ta, v, sa1);
    sa1n = _mm256_fmadd_pd(tan, vn, sa1n);
    sb1 = _mm256_fmadd_pd(tb, v, sb1);
    sb1n = _mm256_fmadd_pd(tbn, vn, sb1n);
  }
  if (!kWholeSteps && t + 4 <= taps) {
    const __m256d ta = TapsAvx2(a + t), tb = TapsAvx2(b + t);
    const __m256d u = _mm256_loadu_pd(x0 + t), v = _mm256_loadu_pd(x1 + t);
    sa0 = _mm256_fmadd_pd(ta, u, sa0);
    sb0 = _mm256_fmadd_pd(tb, u, sb0);
    sa1 = _mm256_fmadd_pd(ta, v, sa1);
    sb1 = _mm256_fmadd_pd(tb, v, sb1);
    t += 4;
  }
  __m256d sums = Sum4Avx2(_mm256_add_pd(sa0, sa0n), _mm256_add_pd(sb0, sb0n), _mm256_add_pd(sa1, sa1n),
                          _mm256_add_pd(sb1, sb1n));
  if (!kWholeSteps && t < taps) {
    alignas(32) double r[4];
    _mm256_store_pd(r, sums);
    for (; t < taps; ++t) {
      r[0] += static_cast<double>(a[t]) * x0[t];
      r[1] += static_cast<double>(b[t]) * x0[t];
      r[2] += static_cast<double>(a[t]) * x1[t];
      r[3] += static_cast<double>(b[t]) * x1[t];
    }
    sums = _mm256_load_pd(r);
  }
  return sums;
}

// Two rows against one channel: [a . x, b . x].
template <bool kWholeSteps>
QUILLON_AVX2 __m128d OneAvx2(const float* a, const float* b, const double* x, int taps) {
  __m256d sa = _mm256_setzero_pd(), san = sa, sb = sa, sbn = sa;
  int t = 0;
  for (; t + 8 <= taps; t += 8) {
    __m256d u = _mm256_loadu_pd(x + t), un = _mm256_loadu_pd(x + t + 4);
    asm("" : "+x"(u), "+x"(un));
    sa = _mm256_fmadd_pd(TapsAvx2(a + t), u, sa);
    san = _mm256_fmadd_pd(TapsAvx2(a + t + 4), un, san);
    sb = _mm256_fmadd_pd(TapsAvx2(b + t), u, sb);
    sbn = _mm256_fmadd_pd(TapsAvx2(b + t + 4), un, sbn);
  }
  if (!kWholeSteps && t + 4 <= taps) {
    const __m256d u = _mm256_loadu_pd(x + t);
    sa = _mm256_fmadd_pd(TapsAvx2(a + t), u, sa);
    sb = _mm256_fmadd_pd(TapsAvx2(b + t), u, sb);
    t += 4;
  }
  // [sa0+sa1, sb0+sb1, sa2+sa3, sb2+sb3], then the two halves added.
  const __m256d h = _mm256_hadd_pd(_mm256_add_pd(sa, san), _mm256_add_pd(sb, sbn));
  __m128d sums = _mm_add_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1));
  if (!kWholeSteps && t < taps) {
    alignas(16) double r[2];
    _mm_store_pd(r, sums);
    for (; t < taps; ++t) {
      r[0] += static_cast<double>(a[t]) * x[t];
      r[1] += static_cast<double>(b[t]) * x[t];
    }
    sums = _mm_load_pd(r);
  }
  return sums;
}

// kChannels is the channel count when fixed at compile time (1 or 2, the
// common cases), else 0; kWholeSteps says the tap count is a multiple of 8.
template <int kChannels, bool kWholeSteps>
__attribute__((target("avx2,fma"))) int InterpolateAvx2(const SincRun& run, double& position) {
  // Locals: the output stores could otherwise alias the run's fields.
  const int taps = run.taps, phases = run.phases, wanted = run.wanted;
  const int channels = kChannels != 0 ? kChannels : run.channels;
  const int64_t stride = run.stride;
  const double ratio = run.ratio;
  const float* const table = run.table;
  const double* const input = run.input;
  double* const out = run.out;
  const double limit = static_cast<double>(run.available - taps - 1);
  double p = position;
  int produced = 0;
  // The frame and rows of each output are worked out one output ahead: the
  // float-to-integer conversions they take would otherwise hold up the loads.
  Step next = p < limit ? LocateAvx2(p, phases, taps) : Step{};
  while (produced < wanted && p < limit) {
    const Step s = next;
    const double following = p + ratio;
    if (following < limit) next = LocateAvx2(following, phases, taps);
    const float* rowA = table + s.rowA;
    const float* rowB = rowA - taps;
    double* o = out + static_cast<int64_t>(produced) * channels;
    const double* x = input + s.frame;
    int c = 0;
    for (; c + 2 <= channels; c += 2) {
      const __m256d sums = PairAvx2<kWholeSteps>(rowA, rowB, x + c * stride, x + (c + 1) * stride, taps);
      _mm_storeu_pd(o + c, BlendAvx2(sums, s.f));
    }
    if (c < channels) {
      const __m128d m =
          _mm_mul_pd(OneAvx2<kWholeSteps>(rowA, rowB, x + c * stride, taps), _mm_setr_pd(1.0 - s.f, s.f));
      o[c] = _mm_cvtsd_f64(_mm_hadd_pd(m, m));
    }
    ++produced;
    p += ratio;
  }
  position = p;
  return produced;
}

// Four taps of both rows against both channels, into one set of partial sums.
// Exactly four vectors are loaded and each feeds two products; the compiler
// is kept from folding the loads into the multiply-adds (which would load
// every vector twice) and from hoisting more loads than registers allow
// (which would spill a partial sum and chain it through memory).
template <typename Tap>
QUILLON_AVX2 void StereoQuadAvx2(const Tap* a, const Tap* b, const double* x0, const double* x1, __m256d& sa0,
                                 __m256d& sb0, __m256d& sa1, __m256d& sb1) {
  __m256d ta = TapsAvx2(a), tb = TapsAvx2(b);
  __m256d u = _mm256_loadu_pd(x0), v = _mm256_loadu_pd(x1);
  asm("" : "+x"(ta), "+x"(tb), "+x"(u), "+x"(v));
  sa0 = _mm256_fmadd_pd(ta, u, sa0);
  sb0 = _mm256_fmadd_pd(tb, u, sb0);
  sa1 = _mm256_fmadd_pd(ta, v, sa1);
  sb1 = _mm256_fmadd_pd(tb, v, sb1);
}

// [sum a, sum b, sum c, sum d], each summed (v0 + v1) + (v2 + v3).
QUILLON_AVX2 __m256d Sum4BlendAvx2(__m256d a, __m256d b, __m256d c, __m256d d) {
  const __m256d ab = _mm256_hadd_pd(a, b);  // a0+a1, b0+b1, a2+a3, b2+b3
  const __m256d cd = _mm256_hadd_pd(c, d);
  return _mm256_add_pd(_mm256_blend_pd(ab, cd, 0b1100), _mm256_permute2f128_pd(ab, cd, 0x21));
}

// One stereo output from rows a and b (b the row before a): (1 - f) * a . x
// + f * b . x for each channel, stored at o.  Eight partial sums (two per dot
// product) cover the multiply-add latency.
template <int kTaps, typename Tap>
QUILLON_AVX2 void StereoOneAvx2(const Tap* a, const Tap* b, const double* x0, const double* x1, double f,
                                double* o) {
  __m256d sa0 = _mm256_setzero_pd(), sb0 = sa0, sa1 = sa0, sb1 = sa0;
  __m256d sa0n = sa0, sb0n = sa0, sa1n = sa0, sb1n = sa0;
#pragma GCC unroll 64
  for (int t = 0; t < kTaps; t += 8) {
    StereoQuadAvx2(a + t, b + t, x0 + t, x1 + t, sa0, sb0, sa1, sb1);
    StereoQuadAvx2(a + t + 4, b + t + 4, x0 + t + 4, x1 + t + 4, sa0n, sb0n, sa1n, sb1n);
  }
  // [sa0, sa1, sb0, sb1], weighted [1 - f, 1 - f, f, f], halves added:
  // (1 - f) * sa + f * sb for each channel.
  const __m256d sums = Sum4BlendAvx2(_mm256_add_pd(sa0, sa0n), _mm256_add_pd(sa1, sa1n), _mm256_add_pd(sb0, sb0n),
                                     _mm256_add_pd(sb1, sb1n));
  const __m256d w = _mm256_mul_pd(sums, _mm256_setr_pd(1.0 - f, 1.0 - f, f, f));
  _mm_storeu_pd(o, _mm_add_pd(_mm256_castpd256_pd128(w), _mm256_extractf128_pd(w, 1)));
}

// Four taps of two outputs that share their input vectors: rows a, b of the
// first output and c, d of the second, against both channels.  Six vectors
// are loaded, each tap vector feeding two products and each frame vector
// four; the barrier keeps the compiler from loading them again for each use.
QUILLON_AVX2 void StereoPairQuadAvx2(const double* a, const double* b, const double* c, const double* d,
                                     const double* x0, const double* x1, __m256d& sa0, __m256d& sb0,
                                     __m256d& sa1, __m256d& sb1, __m256d& sc0, __m256d& sd0, __m256d& sc1,
                                     __m256d& sd1) {
  __m256d ta = TapsAvx2(a), tb = TapsAvx2(b), tc = TapsAvx2(c), td = TapsAvx2(d);
  __m256d u = _mm256_loadu_pd(x0), v = _mm256_loadu_pd(x1);
  asm("" : "+x"(ta), "+x"(tb), "+x"(tc), "+x"(td), "+x"(u), "+x"(v));
  sa0 = _mm256_fmadd_pd(ta, u, sa0);
  sb0 = _mm256_fmadd_pd(tb, u, sb0);
  sc0 = _mm256_fmadd_pd(tc, u, sc0);
  sd0 = _mm256_fmadd_pd(td, u, sd0);
  sa1 = _mm256_fmadd_pd(ta, v, sa1);
  sb1 = _mm256_fmadd_pd(tb, v, sb1);
  sc1 = _mm256_fmadd_pd(tc, v, sc1);
  sd1 = _mm256_fmadd_pd(td, v, sd1);
}

// Two stereo outputs, the second starting `shift` (0 ..= kSincPad) frames
// after the first, both reading x0, x1 [0, kTaps + kSincPad).  a and c are
// rows of the padded table; the second output's rows are read `shift` values
// early, so its taps line up with the shared frames and the padding zeros
// fill the rest.  Eight dot products, one partial sum each.
template <int kTaps>
QUILLON_AVX2 __m256d StereoPairAvx2(const double* a, const double* c, int64_t shift, const double* x0,
                                    const double* x1, double f, double g) {
  constexpr int kWidth = kTaps + kSincPad;
  const double* b = a - kWidth;
  c -= shift;
  const double* d = c - kWidth;
  __m256d sa0 = _mm256_setzero_pd(), sb0 = sa0, sa1 = sa0, sb1 = sa0;
  __m256d sc0 = sa0, sd0 = sa0, sc1 = sa0, sd1 = sa0;
#pragma GCC unroll 64
  for (int t = 0; t < kWidth; t += 4) {
    StereoPairQuadAvx2(a + t, b + t, c + t, d + t, x0 + t, x1 + t, sa0, sb0, sa1, sb1, sc0, sd0, sc1, sd1);
  }
  const __m256d first = Sum4BlendAvx2(sa0, sa1, sb0, sb1);
  const __m256d second = Sum4BlendAvx2(sc0, sc1, sd0, sd1);
  const __m256d w1 = _mm256_mul_pd(first, _mm256_setr_pd(1.0 - f, 1.0 - f, f, f));
  const __m256d w2 = _mm256_mul_pd(second, _mm256_setr_pd(1.0 - g, 1.0 - g, g, g));
  // [w1 lo, w2 lo] + [w1 hi, w2 hi]: both outputs' frames in order.
  return _mm256_add_pd(_mm256_permute2f128_pd(w1, w2, 0x20), _mm256_permute2f128_pd(w1, w2, 0x31));
}

// Stereo with the tap count fixed at compile time: the case the converter
// spends its time in.  The read positions of a batch of outputs are worked
// out first, four at a time in the vector unit, so the float-to-integer
// conversions stay out of the multiply-add stream.
//
// With the padded table (kPaired), neighbouring outputs that start at most
// kSincPad frames apart are worked out two at a time from one set of input
// loads: eight independent dot products hide the multiply-add latency, and
// the taps need no widening.  The extra products (padding zeros times frames)
// add exact zeros for finite input.  A batch with any non-finite output is
// worked out again one output at a time, so a non-finite frame reaches only
// the outputs whose taps cover it, as without the pairing.
template <int kTaps, bool kPaired>
__attribute__((target("avx2,fma"))) int InterpolateStereoAvx2(const SincRun& run, double& position) {
  static_assert(kTaps % 8 == 0);
  using Tap = std::conditional_t<kPaired, double, float>;
  constexpr int kWidth = kPaired ? kTaps + kSincPad : kTaps;  // row stride
  const int phases = run.phases, wanted = run.wanted;
  const double ratio = run.ratio;
  const Tap* table;
  if constexpr (kPaired) {
    table = run.padded + kSincPad;
  } else {
    table = run.table;
  }
  const double* const left = run.input;
  const double* const right = run.input + run.stride;
  double* const out = run.out;
  const double limit = static_cast<double>(run.available - kTaps - 1);
  // A pair reads kTaps + kSincPad frames from the first output's start.
  const int64_t lastPairFrame = run.available - kTaps - kSincPad;
  constexpr int kBatch = 16;
  int64_t frame[kBatch];
  int64_t offset[kBatch];  // of the first row of each output in the table
  double frac[kBatch];
  double p = position;
  int produced = 0;
  while (produced < wanted && p < limit) {
    const int room = wanted - produced < kBatch ? wanted - produced : kBatch;
    int n = 0;
    alignas(32) double at[kBatch];
    for (; n < room && p < limit; ++n) {
      at[n] = p;
      p += ratio;
    }
    // LocateAvx2 four outputs at a time; the lanes past n are not used.
    for (int k = n; k % 4 != 0; ++k) at[k] = at[k - 1];
    const __m256d magic = _mm256_set1_pd(0x1p52);  // whole numbers below 2^52 to integers
    for (int k = 0; k < n; k += 4) {
      const __m256d pv = _mm256_load_pd(at + k);
      const __m256d whole = _mm256_round_pd(pv, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      const __m256d phi = _mm256_mul_pd(_mm256_set1_pd(phases), _mm256_sub_pd(pv, whole));
      // p - i is below 1, but phases * (p - i) can round up to phases.
      const __m256d kd = _mm256_min_pd(_mm256_round_pd(phi, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC),
                                       _mm256_set1_pd(phases - 1));
      _mm256_storeu_pd(frac + k, _mm256_sub_pd(phi, kd));
      const __m256d row = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(phases), kd), _mm256_set1_pd(kWidth));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + k),
                          _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(whole, magic)), _mm256_castpd_si256(magic)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(offset + k),
                          _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(row, magic)), _mm256_castpd_si256(magic)));
    }
    double* const first = out + static_cast<int64_t>(produced) * 2;
    double* o = first;
    bool pairedAny = false;
    int m = 0;
    while (m < n) {
      if constexpr (kPaired) {
        const int64_t shift = m + 1 < n ? frame[m + 1] - frame[m] : -1;
        if (shift >= 0 && shift <= kSincPad && frame[m] <= lastPairFrame) {
          _mm256_storeu_pd(o, StereoPairAvx2<kTaps>(table + offset[m], table + offset[m + 1], shift, left + frame[m],
                                                    right + frame[m], frac[m], frac[m + 1]));
          pairedAny = true;
          m += 2;
          o += 4;
          continue;
        }
      }
      StereoOneAvx2<kTaps>(table + offset[m], table + offset[m] - kWidth, left + frame[m], right + frame[m], frac[m], o);
      m += 1;
      o += 2;
    }
    if (kPaired && pairedAny) {
      // One test for the batch, off the multiply-add stream: any output that
      // is not finite sends the whole batch through the one-output path.
      __m128d bad = _mm_setzero_pd();
      for (int k = 0; k < n; ++k) {
        const __m128d v = _mm_loadu_pd(first + 2 * k);
        bad = _mm_or_pd(bad, _mm_cmp_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), v), _mm_set1_pd(__builtin_inf()),
                                        _CMP_NLT_UQ));
      }
      if (__builtin_expect(_mm_movemask_pd(bad) != 0, 0)) {
        for (int k = 0; k < n; ++k) {
          StereoOneAvx2<kTaps>(table + offset[k], table + offset[k] - kWidth, left + frame[k], right + frame[k], frac[k],
                               first + 2 * k);
        }
      }
    }
    produced += n;
  }
  position = p;
  return produced;
}

__attribute__((target("avx2,fma"))) int InterpolateAvx2(const SincRun& run, double& position) {
  // The stereo kernel turns read positions into integers in the vector unit,
  // which is exact below 2^52.
  if (run.taps == 64 && run.channels == 2 && run.available < (int64_t{1} << 51)) {
    return run.padded != nullptr ? InterpolateStereoAvx2<64, true>(run, position)
                                 : InterpolateStereoAvx2<64, false>(run, position);
  }
  if (run.taps % 8 == 0) {
    if (run.channels == 2) return InterpolateAvx2<2, true>(run, position);
    if (run.channels == 1) return InterpolateAvx2<1, true>(run, position);
    return InterpolateAvx2<0, true>(run, position);
  }
  return InterpolateAvx2<0, false>(run, position);
}
#endif

}  // namespace

const double* PadSincTable(const float* table, int taps, int phases, std::vector<double>& storage) {
  storage.clear();
  // Only the 64-tap stereo kernel reads the padded layout.
  if (taps != 64 || phases < 1) return nullptr;
  const size_t width = static_cast<size_t>(taps) + kSincPad;
  const size_t rows = static_cast<size_t>(phases) + 1;
  constexpr size_t kAlign = 64 / sizeof(double);  // slack for the 64-byte boundary
  try {
    storage.assign(kAlign + kSincPad + rows * width, 0.0);
  } catch (const std::bad_alloc&) {
    std::vector<double>().swap(storage);
    return nullptr;
  }
  // Rows then start on 32-byte boundaries (kSincPad and the row width are
  // multiples of four doubles): the first output's tap loads of a pair never
  // straddle a cache line.
  const size_t misalign = (reinterpret_cast<uintptr_t>(storage.data()) / sizeof(double)) % kAlign;
  double* const start = storage.data() + (kAlign - misalign) % kAlign;
  for (size_t r = 0; r < rows; ++r) {
    const float* from = table + r * static_cast<size_t>(taps);
    std::copy(from, from + taps, start + kSincPad + r * width);
  }
  return start;
}

bool SincIsaSupported(SincIsa isa) {
  if (isa == SincIsa::Baseline) return true;
#ifdef QUILLON_HAVE_AVX2_KERNEL
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return avx2;
#else
  return false;
#endif
}

SincIsa BestSincIsa() { return SincIsaSupported(SincIsa::Avx2) ? SincIsa::Avx2 : SincIsa::Baseline; }

int RunSincInterpolation(const SincRun& run, double& position, SincIsa isa) {
#ifdef QUILLON_HAVE_AVX2_KERNEL
  if (isa == SincIsa::Avx2 && SincIsaSupported(SincIsa::Avx2)) return InterpolateAvx2(run, position);
#endif
  (void)isa;
  return InterpolateBaseline(run, position);
}
