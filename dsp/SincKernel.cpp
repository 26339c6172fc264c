#include "dsp/SincKernel.h"

#include <cstring>

namespace {

// Four doubles.  Without AVX the compiler splits it into two SSE2 registers;
// inside the AVX2 entry point below it is one 256-bit register.  Vectors never
// pass by value through a call (that would depend on the vector calling
// convention); everything here is inlined into the two entry points.
typedef double V4 __attribute__((vector_size(32)));

// Unaligned load of four doubles.
#define QUILLON_LOAD4(v, p) std::memcpy(&(v), (p), sizeof(V4))

[[gnu::always_inline]] inline double Sum(const V4& v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Two rows against two channels: sa0 = a . x0, sb0 = b . x0, sa1 = a . x1,
// sb1 = b . x1.  Eight taps per step in two interleaved partial sums each.
[[gnu::always_inline]] inline void DotPair(const double* a, const double* b, const double* x0,
                                           const double* x1, int taps, double sums[4]) {
  V4 sa0 = {}, sa0n = {}, sb0 = {}, sb0n = {}, sa1 = {}, sa1n = {}, sb1 = {}, sb1n = {};
  int t = 0;
  for (; t + 8 <= taps; t += 8) {
    V4 ta, tan, tb, tbn, u, un, v, vn;
    QUILLON_LOAD4(ta, a + t);
    QUILLON_LOAD4(tan, a + t + 4);
    QUILLON_LOAD4(tb, b + t);
    QUILLON_LOAD4(tbn, b + t + 4);
    QUILLON_LOAD4(u, x0 + t);
    QUILLON_LOAD4(un, x0 + t + 4);
    QUILLON_LOAD4(v, x1 + t);
    QUILLON_LOAD4(vn, x1 + t + 4);
    sa0 += ta * u;
    sa0n += tan * un;
    sb0 += tb * u;
    sb0n += tbn * un;
    sa1 += ta * v;
    sa1n += tan * vn;
    sb1 += tb * v;
    sb1n += tbn * vn;
  }
  if (t + 4 <= taps) {
    V4 ta, tb, u, v;
    QUILLON_LOAD4(ta, a + t);
    QUILLON_LOAD4(tb, b + t);
    QUILLON_LOAD4(u, x0 + t);
    QUILLON_LOAD4(v, x1 + t);
    sa0 += ta * u;
    sb0 += tb * u;
    sa1 += ta * v;
    sb1 += tb * v;
    t += 4;
  }
  double ra0 = Sum(sa0 + sa0n), rb0 = Sum(sb0 + sb0n), ra1 = Sum(sa1 + sa1n), rb1 = Sum(sb1 + sb1n);
  for (; t < taps; ++t) {
    ra0 += a[t] * x0[t];
    rb0 += b[t] * x0[t];
    ra1 += a[t] * x1[t];
    rb1 += b[t] * x1[t];
  }
  sums[0] = ra0;
  sums[1] = rb0;
  sums[2] = ra1;
  sums[3] = rb1;
}

// Two rows against one channel.
[[gnu::always_inline]] inline void DotOne(const double* a, const double* b, const double* x, int taps,
                                          double sums[2]) {
  V4 sa = {}, san = {}, sb = {}, sbn = {};
  int t = 0;
  for (; t + 8 <= taps; t += 8) {
    V4 ta, tan, tb, tbn, u, un;
    QUILLON_LOAD4(ta, a + t);
    QUILLON_LOAD4(tan, a + t + 4);
    QUILLON_LOAD4(tb, b + t);
    QUILLON_LOAD4(tbn, b + t + 4);
    QUILLON_LOAD4(u, x + t);
    QUILLON_LOAD4(un, x + t + 4);
    sa += ta * u;
    san += tan * un;
    sb += tb * u;
    sbn += tbn * un;
  }
  if (t + 4 <= taps) {
    V4 ta, tb, u;
    QUILLON_LOAD4(ta, a + t);
    QUILLON_LOAD4(tb, b + t);
    QUILLON_LOAD4(u, x + t);
    sa += ta * u;
    sb += tb * u;
    t += 4;
  }
  double ra = Sum(sa + san), rb = Sum(sb + sbn);
  for (; t < taps; ++t) {
    ra += a[t] * x[t];
    rb += b[t] * x[t];
  }
  sums[0] = ra;
  sums[1] = rb;
}

[[gnu::always_inline]] inline int Interpolate(const SincRun& run, double& position) {
  const int taps = run.taps;
  const int phases = run.phases;
  const int channels = run.channels;
  const int64_t limit = run.available - taps - 1;
  double p = position;
  int produced = 0;
  while (produced < run.wanted) {
    // i >= limit exactly when p >= limit (limit is whole); testing p first
    // keeps a huge position from overflowing the conversion.
    if (!(p < static_cast<double>(limit))) break;
    const int64_t i = static_cast<int64_t>(p);
    const double phi = phases * (p - static_cast<double>(i));
    int k = static_cast<int>(phi);
    // p - i is below 1, but phases * (p - i) can round up to phases.
    if (k >= phases) k = phases - 1;
    const double f = phi - k;
    const double* rowA = run.table + static_cast<int64_t>(phases - k) * taps;
    const double* rowB = rowA - taps;
    double* o = run.out + static_cast<int64_t>(produced) * channels;
    int c = 0;
    for (; c + 2 <= channels; c += 2) {
      double s[4];
      const double* x0 = run.input + c * run.stride + i;
      DotPair(rowA, rowB, x0, x0 + run.stride, taps, s);
      o[c] = (1.0 - f) * s[0] + f * s[1];
      o[c + 1] = (1.0 - f) * s[2] + f * s[3];
    }
    if (c < channels) {
      double s[2];
      DotOne(rowA, rowB, run.input + c * run.stride + i, taps, s);
      o[c] = (1.0 - f) * s[0] + f * s[1];
    }
    ++produced;
    p += run.ratio;
  }
  position = p;
  return produced;
}

int InterpolateBaseline(const SincRun& run, double& position) { return Interpolate(run, position); }

#if defined(__x86_64__) || defined(__i386__)
#define QUILLON_HAVE_AVX2_KERNEL 1
__attribute__((target("avx2,fma"))) int InterpolateAvx2(const SincRun& run, double& position) {
  return Interpolate(run, position);
}
#endif

}  // namespace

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
