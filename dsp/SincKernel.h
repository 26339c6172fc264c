#pragma once
// The windowed-sinc interpolation loop of StreamResampler, with a vector kernel
// chosen at run time: the baseline build (SSE2 on x86-64) runs everywhere, and
// processors with AVX2 and FMA get a 256-bit version.  Taps are read from the
// single-precision table and widened exactly; both kernels sum each row in
// several partial sums, so they differ from a tap-by-tap evaluation only in
// the order of the additions (and, with FMA, in the rounding of each product).

#include <cstdint>

struct SincRun {
  const float* table = nullptr;   // (phases + 1) rows of `taps` values
  int taps = 0;
  int phases = 1;
  const double* input = nullptr;  // planar: channel c's frames start at input + c * stride
  int64_t stride = 0;
  int channels = 1;
  int64_t available = 0;          // frames readable from each channel
  double ratio = 1.0;             // read-position step per output frame
  int wanted = 0;
  double* out = nullptr;          // interleaved output frames
};

enum class SincIsa { Baseline, Avx2 };

// The widest kernel this processor runs.
SincIsa BestSincIsa();
bool SincIsaSupported(SincIsa isa);

// Writes output frames from read position `position` on, stepping by the
// ratio, until `wanted` frames are written or the next one would read past
// available - taps - 1.  Advances `position`; returns the frames written.
// An unsupported isa falls back to the baseline.
int RunSincInterpolation(const SincRun& run, double& position, SincIsa isa);
