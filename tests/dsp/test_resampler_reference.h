// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Straightforward windowed-sinc evaluation for checking StreamResampler: one
// tap at a time in double precision from the converter's single-precision
// table.  Positions are in frames of the extended stream (zero history, then
// the real input).

#include <cmath>
#include <cstdint>
#include <vector>

// One channel of the interpolated stream at read position p of `stream`
// (interleaved frames), reading frames trunc(p) .. trunc(p) + taps - 1.
// Also returns the sum of the magnitudes of all products in *magnitude.
inline double ReferenceSinc(const std::vector<float>& table, int taps, int phases, const double* stream,
                            int channels, int channel, double p, double* magnitude = nullptr) {
  const int64_t i = static_cast<int64_t>(p);
  const double phi = phases * (p - static_cast<double>(i));
  int k = static_cast<int>(phi);
  if (k >= phases) k = phases - 1;
  const double f = phi - k;
  const float* rowA = table.data() + static_cast<size_t>(phases - k) * taps;
  const float* rowB = rowA - taps;
  double sa = 0.0, sb = 0.0, mag = 0.0;
  for (int t = 0; t < taps; ++t) {
    const double x = stream[(i + t) * channels + channel];
    sa += static_cast<double>(rowA[t]) * x;
    sb += static_cast<double>(rowB[t]) * x;
    mag += (1.0 - f) * std::fabs(static_cast<double>(rowA[t]) * x) + f * std::fabs(static_cast<double>(rowB[t]) * x);
  }
  if (magnitude != nullptr) *magnitude = mag;
  return (1.0 - f) * sa + f * sb;
}

// The real input preceded by taps / 2 - 1 frames of silence, as the converter
// lays it out.
inline std::vector<double> WithHistory(const std::vector<double>& input, int taps, int channels) {
  std::vector<double> stream(static_cast<size_t>(taps / 2 - 1) * channels, 0.0);
  stream.insert(stream.end(), input.begin(), input.end());
  return stream;
}
