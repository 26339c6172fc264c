// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The windowed-sinc interpolation loop of StreamResampler, with a vector kernel
// chosen at run time: the baseline build (SSE2 on x86-64) runs everywhere, and
// processors with AVX2 and FMA get a 256-bit version.  Taps are read from the
// single-precision table and widened exactly (or from a widened, padded copy
// made once when the table is built); both kernels sum each row in several
// partial sums, so they differ from a tap-by-tap evaluation only in the order
// of the additions (and, with FMA, in the rounding of each product).

#include <cstdint>
#include <vector>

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
  // The table as PadSincTable lays it out, or nullptr.  With it the 64-tap
  // stereo kernel works out two outputs at once.
  const double* padded = nullptr;
};

// Zeros around every row of a padded table.
constexpr int kSincPad = 4;

// Lays `table` out for the two-outputs-at-once kernel, widened to double
// (exactly): kSincPad zeros, then each row followed by kSincPad zeros.  A row
// can then be read as taps + kSincPad values starting up to kSincPad values
// early, which lines up the taps of an output that starts up to kSincPad
// frames after another one.  The layout starts on a 64-byte boundary inside
// `storage`; returns where, or nullptr (with `storage` empty) for tap counts
// no kernel reads it for, or when memory runs out.
const double* PadSincTable(const float* table, int taps, int phases, std::vector<double>& storage);

enum class SincIsa { Baseline, Avx2 };

// The widest kernel this processor runs.
SincIsa BestSincIsa();
bool SincIsaSupported(SincIsa isa);

// Writes output frames from read position `position` on, stepping by the
// ratio, until `wanted` frames are written or the next one would read past
// available - taps - 1.  Advances `position`; returns the frames written.
// An unsupported isa falls back to the baseline.
int RunSincInterpolation(const SincRun& run, double& position, SincIsa isa);
