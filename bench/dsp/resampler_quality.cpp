// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Quality figures of the stream resampler and the filtered down-sampler,
// measured the way a user of a resampler judges one:
//   - 44100 -> 48000 and 48000 -> 44100, stereo, sinc with 64 taps and 32
//     phases: the level of a 1 kHz tone and what is left besides it, the
//     passband ripple up to 0.9 x the lower Nyquist frequency, the rejection of
//     tones above the output's Nyquist frequency (aliasing) and of images;
//   - the filtered down-sampler at the display ratio (44100 / 128): its step
//     response, its latency in input frames and what it does to tones.
// Prints the figures; it checks nothing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "dsp/FilteredDownSampler.h"
#include "dsp/StreamResampler.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kBlock = 512;

double Db(double gain) { return 20.0 * std::log10(gain); }

// Stereo: left carries `left`, right carries `right` (Hz), both at `amplitude`.
std::vector<double> StereoTones(double rate, double seconds, double left, double right, double amplitude) {
  const int frames = static_cast<int>(rate * seconds);
  std::vector<double> x(2 * static_cast<size_t>(frames));
  for (int n = 0; n < frames; ++n) {
    x[2 * n] = amplitude * std::sin(2 * kPi * left * n / rate);
    x[2 * n + 1] = amplitude * std::sin(2 * kPi * right * n / rate + 1.0);
  }
  return x;
}

// Pulls the whole input through a fresh sinc converter in host-sized cycles
// and drains it after the end of the input.
std::vector<double> Convert(double inRate, double outRate, const std::vector<double>& input, int channels) {
  StreamResampler rs;
  rs.SetStreamRates(inRate, outRate);
  rs.Configure(false, 1, true, 64, 32);
  rs.Restart();
  std::vector<double> out, buffer(static_cast<size_t>(kBlock) * channels);
  const size_t frames = input.size() / channels;
  size_t pos = 0;
  bool ended = false;
  for (;;) {
    double* area = nullptr;
    const int asked = rs.RequestInput(kBlock, channels, &area);
    const int given = static_cast<int>(std::min<size_t>(asked, frames - pos));
    std::copy_n(input.begin() + pos * channels, static_cast<size_t>(given) * channels, area);
    pos += given;
    const int got = rs.Produce(buffer.data(), given, kBlock, channels);
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got) * channels);
    if (given < asked) {
      if (ended && got == 0) break;
      ended = true;
    }
  }
  return out;
}

// Amplitude of the component at `frequency` in one channel over the middle
// three quarters of the signal (away from the start and end transients),
// through a four-term Blackman-Harris window.
double Amplitude(const std::vector<double>& y, int channels, int channel, double rate, double frequency) {
  const size_t frames = y.size() / channels;
  const size_t from = frames / 8, count = frames * 3 / 4;
  double re = 0, im = 0, wsum = 0;
  for (size_t k = 0; k < count; ++k) {
    const double q = static_cast<double>(k) / static_cast<double>(count);
    const double w = 0.35875 - 0.48829 * std::cos(2 * kPi * q) + 0.14128 * std::cos(4 * kPi * q) -
                     0.01168 * std::cos(6 * kPi * q);
    const double phase = 2 * kPi * frequency * static_cast<double>(from + k) / rate;
    const double v = y[(from + k) * channels + channel] * w;
    re += v * std::cos(phase);
    im -= v * std::sin(phase);
    wsum += w;
  }
  return 2.0 * std::hypot(re, im) / wsum;
}

// What a least-squares sinusoid at exactly `frequency` leaves behind, as rms
// relative to the tone's rms: noise, distortion and spurious tones together.
double Residual(const std::vector<double>& y, int channels, int channel, double rate, double frequency) {
  const size_t frames = y.size() / channels;
  const size_t from = frames / 8, to = frames * 7 / 8;
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (size_t n = from; n < to; ++n) {
    const double w = 2 * kPi * frequency * static_cast<double>(n) / rate;
    const double c = std::cos(w), s = std::sin(w), v = y[n * channels + channel];
    cc += c * c, ss += s * s, cs += c * s, yc += v * c, ys += v * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
  double err = 0;
  for (size_t n = from; n < to; ++n) {
    const double w = 2 * kPi * frequency * static_cast<double>(n) / rate;
    const double e = y[n * channels + channel] - a * std::cos(w) - b * std::sin(w);
    err += e * e;
  }
  return std::sqrt(err / static_cast<double>(to - from)) / (std::hypot(a, b) / std::sqrt(2.0));
}

// Where a component at `frequency` lands after sampling at `rate`.
double Fold(double frequency, double rate) {
  double f = std::fmod(frequency, rate);
  return f > rate / 2 ? rate - f : f;
}

void Direction(double inRate, double outRate) {
  std::printf("\n== %.0f -> %.0f Hz, stereo, sinc 64 taps x 32 phases ==\n", inRate, outRate);
  const double amplitude = 0.5;

  // 1 kHz on the left, 1 kHz on the right as well (with another phase).
  const auto tone = Convert(inRate, outRate, StereoTones(inRate, 2.0, 1000, 1000, amplitude), 2);
  for (int c = 0; c < 2; ++c) {
    std::printf("1 kHz tone, %s: level %+.4f dB, everything else %.1f dB below it\n", c ? "right" : "left",
                Db(Amplitude(tone, 2, c, outRate, 1000) / amplitude), -Db(Residual(tone, 2, c, outRate, 1000)));
  }

  // Passband: log-spaced tones from 20 Hz to 0.9 x the lower Nyquist frequency.
  const double edge = 0.9 * std::min(inRate, outRate) / 2;
  double lo = 1e9, hi = -1e9, loAt = 0, hiAt = 0;
  const int points = 40;
  std::printf("passband gain (dB):");
  for (int i = 0; i < points; ++i) {
    const double f = 20.0 * std::pow(edge / 20.0, i / (points - 1.0));
    const auto y = Convert(inRate, outRate, StereoTones(inRate, 0.5, f, f, amplitude), 2);
    const double g = Db(Amplitude(y, 2, 0, outRate, f) / amplitude);
    if (g < lo) lo = g, loAt = f;
    if (g > hi) hi = g, hiAt = f;
    if (i % 8 == 0 || i == points - 1) std::printf(" %.0f Hz %+.3f;", f, g);
  }
  std::printf("\npassband ripple up to %.0f Hz: %.3f dB (max %+.3f dB at %.0f Hz, min %+.3f dB at %.0f Hz)\n", edge,
              hi - lo, hi, hiAt, lo, loAt);
  // Ripple in the band the filter is flat in, for comparison.
  double lo2 = 1e9, hi2 = -1e9;
  for (int i = 0; i < 20; ++i) {
    const double f = 20.0 * std::pow(0.5 * edge / 20.0, i / 19.0);
    const auto y = Convert(inRate, outRate, StereoTones(inRate, 0.5, f, f, amplitude), 2);
    const double g = Db(Amplitude(y, 2, 0, outRate, f) / amplitude);
    lo2 = std::min(lo2, g), hi2 = std::max(hi2, g);
  }
  std::printf("passband ripple up to %.0f Hz: %.4f dB\n", edge / 2, hi2 - lo2);

  // Tones above the output's Nyquist frequency fold back into its band.
  if (inRate > outRate) {
    for (double f : {0.5 * outRate + 300, 0.5 * (0.5 * outRate + 0.5 * inRate), 0.5 * inRate - 400}) {
      const auto y = Convert(inRate, outRate, StereoTones(inRate, 1.0, f, f, amplitude), 2);
      const double alias = Fold(f, outRate);
      std::printf("alias rejection: %.0f Hz tone -> %.0f Hz at %.1f dB\n", f, alias,
                  Db(Amplitude(y, 2, 0, outRate, alias) / amplitude));
    }
  } else {
    std::printf("alias rejection: no input tone lies above the output Nyquist frequency (%.0f Hz)\n", outRate / 2);
  }
  // Images: the input's spectrum repeats around its sampling rate.
  for (double f : {1000.0, 10000.0, 0.9 * std::min(inRate, outRate) / 2, 0.5 * inRate - 400}) {
    const auto y = Convert(inRate, outRate, StereoTones(inRate, 1.0, f, f, amplitude), 2);
    const double image = Fold(inRate - f, outRate);
    std::printf("image rejection: %.0f Hz tone, image at %.0f Hz: %.1f dB\n", f, image,
                Db(Amplitude(y, 2, 0, outRate, image) / amplitude));
  }
}

void FilteredDisplayRatio() {
  const double rate = 44100.0, displayRate = 128.0;
  FilteredDownSampler probe(1, rate, displayRate);
  const int ratio = probe.GetRatio();
  std::printf("\n== Filtered down-sampler, %.0f / %.0f (ratio %d), 64 taps x 32 phases ==\n", rate, displayRate, ratio);
  std::printf("threshold (input for the first output): %d values; latency: %d input frames past n x ratio\n",
              probe.GetThreshold(), probe.GetLatency());

  // Step at input frame 10 x ratio; also note when each output is handed out.
  FilteredDownSampler down(1, rate, displayRate);
  const int stepAt = 10 * ratio;
  std::vector<double> outputs;
  std::vector<int> handedAt;
  for (int n = 0; n < 20 * ratio; ++n) {
    down.AddSample(n >= stepAt ? 1.0 : 0.0);
    double* out = nullptr;
    const int got = down.GetOutputs(out);
    for (int k = 0; k < got; ++k) {
      outputs.push_back(out[k]);
      handedAt.push_back(n + 1);
    }
  }
  std::printf("step at input frame %d (= output 10):", stepAt);
  for (int k = 7; k <= 13 && k < static_cast<int>(outputs.size()); ++k) std::printf(" y[%d]=%.5f", k, outputs[k]);
  std::printf("\n");
  // The kernel spans 64 input frames: resolve the rise by moving the step
  // from 40 frames after output 10's centre to 40 frames before it.
  double rise10 = NAN, rise50 = NAN, rise90 = NAN;
  for (int shift = -40; shift <= 40; ++shift) {
    FilteredDownSampler d(1, rate, displayRate);
    std::vector<double> got;
    for (int n = 0; n < 14 * ratio; ++n) {
      d.AddSample(n >= stepAt - shift ? 1.0 : 0.0);
      double* out = nullptr;
      const int g = d.GetOutputs(out);
      got.insert(got.end(), out, out + g);
    }
    const double v = got.at(10);
    if (std::isnan(rise10) && v >= 0.1) rise10 = shift;
    if (std::isnan(rise50) && v >= 0.5) rise50 = shift;
    if (std::isnan(rise90) && v >= 0.9) rise90 = shift;
  }
  std::printf("output 10 reaches 10%% / 50%% / 90%% when the step starts at its centre %+.0f / %+.0f / %+.0f "
              "input frames: rise 10-90%% over %.0f input frames (%.2f ms)\n",
              -rise10, rise50 == 0.0 ? 0.0 : -rise50, -rise90, rise90 - rise10, (rise90 - rise10) / rate * 1000.0);
  std::printf("output n is handed out after input frame:");
  for (int k = 0; k < 5; ++k) std::printf(" n=%d: %d (n x ratio + %d);", k, handedAt[k], handedAt[k] - k * ratio);
  std::printf("\n");

  // Tones: the output's Nyquist frequency is 64 Hz.
  for (double f : {2.0, 20.0, 50.0, 100.0, 300.0, 1000.0, 5000.0}) {
    FilteredDownSampler d(1, rate, displayRate);
    std::vector<double> got;
    for (int n = 0; n < static_cast<int>(rate * 8); ++n) {
      d.AddSample(std::sin(2 * kPi * f * n / rate));
      double* out = nullptr;
      const int g = d.GetOutputs(out);
      got.insert(got.end(), out, out + g);
    }
    const double outRate = rate / ratio;
    const double lands = Fold(f, outRate);
    std::printf("%6.0f Hz tone -> %.1f Hz in the output at %+.1f dB\n", f, lands,
                Db(Amplitude(got, 1, 0, outRate, lands)));
  }
}

}  // namespace

int main() {
  Direction(44100.0, 48000.0);
  Direction(48000.0, 44100.0);
  FilteredDisplayRatio();
  return 0;
}
