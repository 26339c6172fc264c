// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/SincKernel.h"
#include "dsp/StreamResampler.h"
#include "dsp/test_resampler_reference.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

void ConfigureSinc(StreamResampler& rs, double inputRate, double outputRate) {
  rs.SetStreamRates(inputRate, outputRate);
  rs.Configure(false, 1, true, 64, 32);
  rs.Restart();
}

// Pulls `input` (interleaved) through the converter `block` outputs at a time,
// the way a caller does: the cycle that runs out of input writes what is left
// (end of stream), and further cycles with no input drain what the filter
// still holds.
std::vector<double> Convert(StreamResampler& rs, const std::vector<double>& input, int channels, int block) {
  std::vector<double> out;
  std::vector<double> buffer(static_cast<size_t>(block) * channels);
  const size_t frames = input.size() / channels;
  size_t pos = 0;
  bool ended = false;
  for (;;) {
    double* area = nullptr;
    const int asked = rs.RequestInput(block, channels, &area);
    const int given = static_cast<int>(std::min<size_t>(asked, frames - pos));
    std::copy_n(input.begin() + pos * channels, static_cast<size_t>(given) * channels, area);
    pos += given;
    const int got = rs.Produce(buffer.data(), given, block, channels);
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got) * channels);
    if (given < asked) {
      if (ended && got == 0) break;
      ended = true;
    }
  }
  return out;
}

std::vector<double> Tone(int frames, int channels, double rate, double frequency, double amplitude) {
  std::vector<double> x(static_cast<size_t>(frames) * channels);
  for (int n = 0; n < frames; ++n) {
    for (int c = 0; c < channels; ++c) {
      x[static_cast<size_t>(n) * channels + c] =
          amplitude * (1.0 - 0.5 * c) * std::sin(2.0 * kPi * frequency * n / rate + 0.3 * c);
    }
  }
  return x;
}

struct ToneFit {
  double amplitude;
  double residual;  // rms of what the fitted sinusoid leaves, relative to its amplitude
};

// Least-squares fit of a sinusoid at exactly `frequency` to one channel over
// frames [from, to).
ToneFit FitTone(const std::vector<double>& y, int channels, int channel, double rate, double frequency,
                size_t from, size_t to) {
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (size_t n = from; n < to; ++n) {
    const double w = 2.0 * kPi * frequency * static_cast<double>(n) / rate;
    const double c = std::cos(w), s = std::sin(w), v = y[n * channels + channel];
    cc += c * c;
    ss += s * s;
    cs += c * s;
    yc += v * c;
    ys += v * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
  double err = 0;
  for (size_t n = from; n < to; ++n) {
    const double w = 2.0 * kPi * frequency * static_cast<double>(n) / rate;
    const double e = y[n * channels + channel] - a * std::cos(w) - b * std::sin(w);
    err += e * e;
  }
  const double amplitude = std::hypot(a, b);
  return {amplitude, std::sqrt(err / static_cast<double>(to - from)) / (amplitude / std::sqrt(2.0))};
}

double Rms(const std::vector<double>& y, size_t from, size_t to) {
  double sum = 0;
  for (size_t n = from; n < to; ++n) sum += y[n] * y[n];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(StreamResampler, NewConverterIsLinearWithOneStage) {
  StreamResampler rs;
  EXPECT_TRUE(rs.IsLinear());
  EXPECT_EQ(rs.GetIirCount(), 1);
  EXPECT_EQ(rs.GetSincSize(), 0);
  EXPECT_EQ(rs.GetInputRate(), 44100.0);
  EXPECT_EQ(rs.GetOutputRate(), 44100.0);

  double* area = nullptr;
  ASSERT_EQ(rs.RequestInput(10, 1, &area), 14);
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 14; ++i) area[i] = 0.1 * i - 0.5;
  double out[10];
  ASSERT_EQ(rs.Produce(out, 14, 10, 1), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 0.1 * i - 0.5) << i;
  EXPECT_EQ(rs.GetFrames(), 4);  // the 4 frames to spare stay for the next cycle
}

TEST(StreamResampler, ConfigureClamps) {
  struct Case {
    bool linear;
    int iir;
    bool sinc;
    int size, phases;
    int wantSize, wantPhases, wantIir;
    bool wantLinear;
  };
  const Case cases[] = {
      {false, 1, true, 64, 32, 64, 32, 0, false},
      {true, 3, true, 65, 32, 64, 32, 0, false},   // lowered to even
      {false, 1, true, 9000, 32, 8192, 32, 0, false},
      {false, 1, true, 64, 9000, 64, 8192, 0, false},
      {false, 1, true, 64, 1, 64, 1, 0, false},
      {true, 2, true, 3, 32, 0, 1, 2, true},       // too few taps: sinc off
      {false, 2, true, 4, 2, 4, 2, 0, false},
      {false, 2, true, -8, 2, 0, 1, 2, false},
      {true, 7, false, 64, 32, 0, 1, 4, true},
      {true, 0, false, 0, 0, 0, 1, 0, true},
      {false, -3, false, 0, 0, 0, 1, 0, false},   // nearest, no filter
  };
  for (const Case& c : cases) {
    StreamResampler rs;
    rs.Configure(c.linear, c.iir, c.sinc, c.size, c.phases);
    SCOPED_TRACE(testing::Message() << "size " << c.size << " phases " << c.phases << " iir " << c.iir);
    EXPECT_EQ(rs.GetSincSize(), c.wantSize);
    EXPECT_EQ(rs.GetSincPhases(), c.wantPhases);
    EXPECT_EQ(rs.GetIirCount(), c.wantIir);
    EXPECT_EQ(rs.IsLinear(), c.wantLinear);
  }
}

TEST(StreamResampler, FirstSincRequestInsertsHistory) {
  const double pairs[][2] = {{44100.0, 48000.0}, {48000.0, 44100.0}, {44100.0, 44100.0 / 344}, {8000, 1000}};
  for (const auto& pair : pairs) {
    StreamResampler rs;
    ConfigureSinc(rs, pair[0], pair[1]);
    double* area = nullptr;
    const int n = rs.RequestInput(1, 1, &area);
    EXPECT_EQ(n, 64 + static_cast<int>(rs.GetRatio()) + 4 - 31) << pair[0] << " -> " << pair[1];
    EXPECT_EQ(rs.GetHistory(), 31);
    EXPECT_EQ(rs.GetFrames(), 31);
    EXPECT_EQ(rs.LatencySeconds(), 0.0);
    // Asking again inserts nothing more.
    EXPECT_EQ(rs.RequestInput(1, 1, &area), n);
    EXPECT_EQ(rs.GetHistory(), 31);
  }
}

TEST(StreamResampler, LatencyCountsHeldRealFrames) {
  StreamResampler rs;
  ConfigureSinc(rs, 48000.0, 48000.0);
  double* area = nullptr;
  const int n = rs.RequestInput(100, 1, &area);
  std::fill_n(area, n, 0.25);
  std::vector<double> out(100);
  ASSERT_EQ(rs.Produce(out.data(), n, 100, 1), 100);
  // 31 history + n real frames, 100 consumed: the remaining frames are all real.
  EXPECT_DOUBLE_EQ(rs.LatencySeconds(), (31.0 + n - 100 - 31) / 48000.0);
}

TEST(StreamResampler, SetStreamRatesRules) {
  struct Case {
    double in, out, wantIn, wantOut;
  };
  const Case cases[] = {
      {0.5, 0.0, 1.0, 1.0},          {48000.0, 44100.0, 48000.0, 44100.0}, {kNaN, 44100.0, 1.0, 44100.0},
      {44100.0, kInf, 44100.0, 1.0}, {-kInf, -5.0, 1.0, 1.0},              {1.0, 1e6, 1.0, 1e6},
  };
  for (const Case& c : cases) {
    StreamResampler rs;
    rs.SetStreamRates(c.in, c.out);
    EXPECT_EQ(rs.GetInputRate(), c.wantIn) << c.in << " " << c.out;
    EXPECT_EQ(rs.GetOutputRate(), c.wantOut) << c.in << " " << c.out;
    EXPECT_EQ(rs.GetRatio(), c.wantIn / c.wantOut) << c.in << " " << c.out;
  }
}

TEST(StreamResampler, PureToneKeepsFrequencyAndLevel) {
  const double pairs[][2] = {{44100.0, 48000.0}, {48000.0, 44100.0}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << pair[0] << " -> " << pair[1]);
    StreamResampler rs;
    ConfigureSinc(rs, pair[0], pair[1]);
    const auto input = Tone(static_cast<int>(pair[0] / 4), 2, pair[0], 1000.0, 0.5);
    const auto output = Convert(rs, input, 2, 256);
    const size_t frames = output.size() / 2;
    // Every real input frame is covered (up to one output at the end).
    EXPECT_NEAR(static_cast<double>(frames), pair[1] / 4, 1.5);
    for (int c = 0; c < 2; ++c) {
      // Away from the start and the end, where the kernel reaches into silence.
      const ToneFit fit = FitTone(output, 2, c, pair[1], 1000.0, 100, frames - 100);
      EXPECT_NEAR(20.0 * std::log10(fit.amplitude / (0.5 * (1.0 - 0.5 * c))), 0.0, 0.01) << "channel " << c;
      EXPECT_LT(fit.residual, 1e-3) << "channel " << c;
    }
  }
}

TEST(StreamResampler, OutputFrameNIsCentredOnInputFrameNTimesRatio) {
  // A ramp goes through a symmetric kernel unchanged except for the per-phase
  // gain, so each output sits at its own read position.
  StreamResampler rs;
  ConfigureSinc(rs, 4000.0, 1000.0);
  std::vector<double> input(2000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = 1.0 + 0.001 * static_cast<double>(i);
  const auto output = Convert(rs, input, 1, 64);
  ASSERT_GT(output.size(), 400u);
  for (size_t n = 20; n < 400; ++n) EXPECT_NEAR(output[n], input[n * 4], 2e-4) << n;
}

TEST(StreamResampler, EndOfStreamTrimsOutputsBeyondTheRealInput) {
  struct Case {
    double in, out;
    int real;  // real frames written, fewer than promised
  };
  const Case cases[] = {{44100, 48000, 100}, {48000, 44100, 100}, {44100, 22050, 77}, {1000, 3000, 50},
                        {44100, 48000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << ", " << c.real << " frames");
    StreamResampler rs;
    ConfigureSinc(rs, c.in, c.out);
    const double ratio = rs.GetRatio();
    const int wanted = static_cast<int>(c.real / ratio) + 200;
    double* area = nullptr;
    const int promised = rs.RequestInput(wanted, 1, &area);
    ASSERT_GT(promised, c.real);
    std::vector<double> input(c.real);
    for (int i = 0; i < c.real; ++i) input[i] = std::cos(0.05 * i) + 0.5;
    std::copy(input.begin(), input.end(), area);
    std::vector<double> out(wanted, -99.0);
    const int produced = rs.Produce(out.data(), c.real, wanted, 1);

    // Output k is centred on input frame k * ratio and stands for the input
    // within half an output step around it: it is kept only when that lies
    // inside the real input (a tie at the end drops it).
    int inside = 0;
    while (inside * ratio < c.real - ratio / 2) ++inside;
    EXPECT_EQ(produced, inside);
    // What is kept is the true interpolation of the input followed by silence.
    auto stream = WithHistory(input, 64, 1);
    stream.resize(stream.size() + 200, 0.0);
    double p = 0.0;
    for (int k = 0; k < produced; ++k, p += ratio) {
      EXPECT_NEAR(out[k], ReferenceSinc(rs.GetSincTable(), 64, 32, stream.data(), 1, 0, p), 1e-12) << k;
    }
  }
}

TEST(StreamResampler, LinearEndOfStreamKeepsExactlyTheRealFrames) {
  StreamResampler rs;
  double* area = nullptr;
  ASSERT_EQ(rs.RequestInput(10, 1, &area), 14);
  for (int i = 0; i < 6; ++i) area[i] = 1.0 + i;
  double out[10];
  ASSERT_EQ(rs.Produce(out, 6, 10, 1), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 1.0 + i);
}

TEST(StreamResampler, LinearAndNearestInterpolation) {
  struct Case {
    bool linear;
    double in, out;
    std::vector<double> expected;
  };
  std::vector<double> input(20);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<double>(i * i);
  const Case cases[] = {
      {true, 1000, 2000, {0.0, 0.5, 1.0, 2.5, 4.0, 6.5}},
      {false, 1000, 2000, {0.0, 0.0, 1.0, 1.0, 4.0, 4.0}},
      {false, 2000, 1000, {0.0, 4.0, 16.0, 36.0}},
      {true, 4000, 1000, {0.0, 16.0}},
  };
  for (const Case& c : cases) {
    StreamResampler rs;
    rs.SetStreamRates(c.in, c.out);
    rs.Configure(c.linear, 0, false, 0, 0);
    const int wanted = static_cast<int>(c.expected.size());
    double* area = nullptr;
    const int n = rs.RequestInput(wanted, 1, &area);
    ASSERT_LE(n, static_cast<int>(input.size()));
    std::copy_n(input.begin(), n, area);
    std::vector<double> out(wanted);
    ASSERT_EQ(rs.Produce(out.data(), n, wanted, 1), wanted);
    EXPECT_EQ(out, c.expected) << (c.linear ? "linear " : "nearest ") << c.in << " -> " << c.out;
  }
}

TEST(StreamResampler, IirStagesBandLimitTheLinearModes) {
  // Lowering the rate: a tone above the output's Nyquist frequency would alias.
  auto aliasRms = [](int stages) {
    StreamResampler rs;
    rs.SetStreamRates(48000.0, 8000.0);
    rs.Configure(true, stages, false, 0, 0);
    const auto out = Convert(rs, Tone(48000, 1, 48000.0, 10000.0, 1.0), 1, 500);
    return Rms(out, 1000, out.size() - 100);
  };
  EXPECT_GT(aliasRms(0), 0.3);
  EXPECT_LT(aliasRms(4), 1e-3 * aliasRms(0));

  // Raising the rate: the post-filter removes the images of linear
  // interpolation and keeps the tone.
  auto image = [](int stages, double frequency) {
    StreamResampler rs;
    rs.SetStreamRates(8000.0, 48000.0);
    rs.Configure(true, stages, false, 0, 0);
    const auto out = Convert(rs, Tone(8000, 1, 8000.0, 1000.0, 1.0), 1, 500);
    return FitTone(out, 1, 0, 48000.0, frequency, 4000, out.size() - 100).amplitude;
  };
  EXPECT_GT(image(0, 7000.0), 1e-3);
  EXPECT_LT(image(2, 7000.0), 0.05 * image(0, 7000.0));
  // Linear interpolation itself loses about 0.5 dB at 1 kHz from 8 kHz.
  EXPECT_NEAR(image(2, 1000.0), 1.0, 0.1);
}

TEST(StreamResampler, IirFlushesSubnormalsToZero) {
  StreamResampler rs;
  rs.SetStreamRates(2000.0, 1000.0);
  rs.Configure(true, 1, false, 0, 0);
  const double tiny = 1e-310;
  ASSERT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
  const auto out = Convert(rs, std::vector<double>(200, tiny), 1, 50);
  ASSERT_FALSE(out.empty());
  for (double v : out) ASSERT_EQ(v, 0.0);
}

TEST(StreamResampler, RestartClearsFilterState) {
  StreamResampler rs;
  rs.SetStreamRates(2000.0, 1000.0);
  rs.Configure(true, 2, false, 0, 0);
  Convert(rs, std::vector<double>(300, 1.0), 1, 40);
  rs.Restart();
  const auto out = Convert(rs, std::vector<double>(100, 0.0), 1, 40);
  ASSERT_FALSE(out.empty());
  for (double v : out) ASSERT_EQ(v, 0.0);
}

TEST(StreamResampler, SincTableLayout) {
  StreamResampler rs;
  ConfigureSinc(rs, 48000.0, 44100.0);
  Convert(rs, std::vector<double>(500, 0.0), 1, 100);
  ASSERT_EQ(rs.GetBuiltSize(), 64);
  ASSERT_EQ(rs.GetBuiltPhases(), 32);
  const auto& table = rs.GetSincTable();
  ASSERT_EQ(table.size(), 64u * 33u);
  // The last row is the first shifted by one tap, and the phases together sum
  // to the phase count (unity gain at 0 Hz on average).
  for (int t = 0; t + 1 < 64; ++t) EXPECT_EQ(table[32 * 64 + t], table[t + 1]) << t;
  double sum = 0;
  for (size_t k = 0; k < 32 * 64; ++k) sum += table[k];
  EXPECT_NEAR(sum, 32.0, 1e-4);
  // Centre taps are the largest.
  EXPECT_EQ(*std::max_element(table.begin(), table.begin() + 64), table[32]);
}

TEST(StreamResampler, ProduceMatchesStraightforwardEvaluation) {
  // Summation order (and fused multiply-adds) are the only differences the
  // vector kernel may make.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int channels : {1, 2, 3, 5}) {
    for (int taps : {6, 64, 66}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << taps << " taps");
      StreamResampler rs;
      rs.SetStreamRates(44100.0, 48000.0);
      rs.Configure(false, 0, true, taps, 32);
      rs.Restart();
      const int wanted = 300;
      double* area = nullptr;
      const int n = rs.RequestInput(wanted, channels, &area);
      std::vector<double> input(static_cast<size_t>(n) * channels);
      for (double& v : input) v = uniform(random);
      std::copy(input.begin(), input.end(), area);
      std::vector<double> out(static_cast<size_t>(wanted) * channels);
      ASSERT_EQ(rs.Produce(out.data(), n, wanted, channels), wanted);
      const auto stream = WithHistory(input, taps, channels);
      double p = 0.0;
      for (int k = 0; k < wanted; ++k, p += rs.GetRatio()) {
        for (int c = 0; c < channels; ++c) {
          double magnitude = 0;
          const double want = ReferenceSinc(rs.GetSincTable(), taps, 32, stream.data(), channels, c, p, &magnitude);
          ASSERT_LE(std::fabs(out[static_cast<size_t>(k) * channels + c] - want), 1e-12 * magnitude)
              << "frame " << k << " channel " << c;
        }
      }
    }
  }
}

TEST(StreamResampler, StreamedCyclesMatchStraightforwardEvaluation) {
  // Frames carried from one cycle to the next must be the ones written: cycles
  // of very different sizes (so the converter's buffers grow, and move back to
  // the front), a channel count change that starts the stream over, and an
  // end of stream with fewer frames than promised.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int wantedPerCycle[] = {512, 1, 0, 37, 3000, 512, 7, 9000, 512, 100, 512, 512, 64, 1000, 300};
  for (int taps : {64, 66}) {
    StreamResampler rs;
    rs.SetStreamRates(44100.0, 48000.0);
    rs.Configure(false, 0, true, taps, 32);
    rs.Restart();
    for (int channels : {2, 3, 2}) {
      SCOPED_TRACE(testing::Message() << taps << " taps, " << channels << " channels");
      // The extended stream: zero history, the real input, zeros after it.
      std::vector<double> stream(static_cast<size_t>(taps / 2 - 1) * channels, 0.0);
      int64_t pushed = taps / 2 - 1;
      for (size_t cycle = 0; cycle < std::size(wantedPerCycle); ++cycle) {
        const int wanted = wantedPerCycle[cycle];
        const bool last = cycle + 1 == std::size(wantedPerCycle);
        double* area = nullptr;
        const int promised = rs.RequestInput(wanted, channels, &area);
        const int given = last ? promised / 3 : promised;
        // Where the held frames start in the extended stream.
        const int64_t base = pushed - rs.GetFrames();
        const double start = rs.GetReadPosition();
        for (int i = 0; i < given * channels; ++i) {
          stream.push_back(uniform(random));
          area[i] = stream.back();
        }
        pushed += given;
        std::vector<double> out(static_cast<size_t>(wanted) * channels);
        const int produced = rs.Produce(out.data(), given, wanted, channels);
        if (!last) {
          ASSERT_EQ(produced, wanted) << "cycle " << cycle;
        }
        const size_t end = stream.size();
        stream.resize(end + static_cast<size_t>(4 * taps + promised) * channels, 0.0);
        double p = start;
        for (int k = 0; k < produced; ++k, p += rs.GetRatio()) {
          for (int c = 0; c < channels; ++c) {
            double magnitude = 0;
            const double want = ReferenceSinc(rs.GetSincTable(), taps, 32, stream.data() + base * channels, channels,
                                              c, p, &magnitude);
            ASSERT_LE(std::fabs(out[static_cast<size_t>(k) * channels + c] - want), 1e-12 * magnitude)
                << "cycle " << cycle << " frame " << k << " channel " << c;
          }
        }
        stream.resize(end);
      }
    }
  }
}

TEST(SincKernel, EveryInstructionSetMatchesTheTapByTapSum) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int phases = 8;
  for (int taps : {4, 6, 8, 12, 64, 66}) {
    std::vector<float> table(static_cast<size_t>(taps) * (phases + 1));
    for (float& v : table) v = static_cast<float>(uniform(random));
    std::vector<double> storage;
    const double* const padded = PadSincTable(table.data(), taps, phases, storage);
    for (int channels : {1, 2, 3}) {
      const int frames = 200;
      std::vector<double> interleaved(static_cast<size_t>(frames) * channels), planar(interleaved.size());
      for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
          const double v = uniform(random);
          interleaved[static_cast<size_t>(f) * channels + c] = v;
          planar[static_cast<size_t>(c) * frames + f] = v;
        }
      }
      // Neighbouring outputs start 0 or 1, 2 or 3, and 4 or 5 frames apart:
      // the padded stereo kernel pairs all but the last (and at the end of
      // the input, where a pair would read too far).
      for (double ratio : {0.7371, 2.31, 4.6}) {
        for (bool withPadded : {false, true}) {
          for (SincIsa isa : {SincIsa::Baseline, SincIsa::Avx2}) {
            if (!SincIsaSupported(isa)) continue;
            SCOPED_TRACE(testing::Message() << taps << " taps, " << channels << " channels, ratio " << ratio
                                            << (withPadded ? ", padded" : "") << ", isa " << static_cast<int>(isa));
            SincRun run;
            run.table = table.data();
            run.padded = withPadded ? padded : nullptr;
            run.taps = taps;
            run.phases = phases;
            run.input = planar.data();
            run.stride = frames;
            run.channels = channels;
            run.available = frames;
            run.ratio = ratio;
            run.wanted = 1000;
            std::vector<double> out(static_cast<size_t>(run.wanted) * channels);
            run.out = out.data();
            double position = 0.25;
            const int produced = RunSincInterpolation(run, position, isa);
            // Stops before reading past available - taps - 1.
            EXPECT_EQ(produced, static_cast<int>(std::ceil((frames - taps - 1 - 0.25) / ratio)));
            double p = 0.25;
            for (int k = 0; k < produced; ++k, p += ratio) {
              for (int c = 0; c < channels; ++c) {
                double magnitude = 0;
                const double want =
                    ReferenceSinc(table, taps, phases, interleaved.data(), channels, c, p, &magnitude);
                ASSERT_LE(std::fabs(out[static_cast<size_t>(k) * channels + c] - want), 1e-12 * magnitude) << k;
              }
            }
          }
        }
      }
    }
  }
}

TEST(SincKernel, NonFiniteFrameReachesOnlyTheOutputsCoveringIt) {
  // The padded kernel multiplies a few frames beyond each output's taps by
  // zero; a NaN or infinity there must not leak into that output.
  const int taps = 64, phases = 8, frames = 300;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<float> table(static_cast<size_t>(taps) * (phases + 1));
  for (float& v : table) v = static_cast<float>(uniform(random));
  std::vector<double> storage;
  const double* const padded = PadSincTable(table.data(), taps, phases, storage);
  ASSERT_NE(padded, nullptr);
  for (double bad : {kNaN, kInf}) {
    std::vector<double> interleaved(2 * static_cast<size_t>(frames)), planar(interleaved.size());
    for (double& v : interleaved) v = uniform(random);
    const int badFrame = 150;
    interleaved[2 * badFrame] = bad;
    for (int f = 0; f < frames; ++f) {
      planar[f] = interleaved[2 * static_cast<size_t>(f)];
      planar[frames + f] = interleaved[2 * static_cast<size_t>(f) + 1];
    }
    for (SincIsa isa : {SincIsa::Baseline, SincIsa::Avx2}) {
      if (!SincIsaSupported(isa)) continue;
      SCOPED_TRACE(testing::Message() << bad << ", isa " << static_cast<int>(isa));
      SincRun run;
      run.table = table.data();
      run.padded = padded;
      run.taps = taps;
      run.phases = phases;
      run.input = planar.data();
      run.stride = frames;
      run.channels = 2;
      run.available = frames;
      run.ratio = 0.7371;
      run.wanted = 1000;
      std::vector<double> out(2 * static_cast<size_t>(run.wanted));
      run.out = out.data();
      double position = 0.0;
      const int produced = RunSincInterpolation(run, position, isa);
      double p = 0.0;
      int covering = 0;
      for (int k = 0; k < produced; ++k, p += run.ratio) {
        const int64_t i = static_cast<int64_t>(p);
        if (i <= badFrame && badFrame < i + taps) {
          ++covering;
          EXPECT_FALSE(std::isfinite(out[2 * static_cast<size_t>(k)])) << k;
        } else {
          double magnitude = 0;
          const double want = ReferenceSinc(table, taps, phases, interleaved.data(), 2, 0, p, &magnitude);
          ASSERT_LE(std::fabs(out[2 * static_cast<size_t>(k)] - want), 1e-12 * magnitude) << k;
        }
        double magnitude = 0;
        const double right = ReferenceSinc(table, taps, phases, interleaved.data(), 2, 1, p, &magnitude);
        ASSERT_LE(std::fabs(out[2 * static_cast<size_t>(k) + 1] - right), 1e-12 * magnitude) << k;
      }
      EXPECT_GT(covering, 0);
    }
  }
}

TEST(StreamResampler, RefusesChannelCountsOutsideTheRange) {
  for (int channels : {0, -1, 65, std::numeric_limits<int>::min()}) {
    StreamResampler rs;
    ConfigureSinc(rs, 44100.0, 48000.0);
    double* area = reinterpret_cast<double*>(&rs);  // any recognisable value
    double* const before = area;
    EXPECT_EQ(rs.RequestInput(10, channels, &area), 0) << channels;
    EXPECT_EQ(area, before);
    EXPECT_EQ(rs.GetFrames(), 0);
    EXPECT_EQ(rs.GetHistory(), 0);
    double out[4] = {7, 7, 7, 7};
    EXPECT_EQ(rs.Produce(out, 4, 4, channels), 0) << channels;
    EXPECT_EQ(out[0], 7.0);
  }
}

TEST(StreamResampler, BadCountsStayInsideTheBuffers) {
  // Each runs under the address sanitizer: reading or writing past the input
  // area or the output would fail here.
  {
    // More frames claimed than promised: only the promised ones are used.
    StreamResampler rs;
    rs.Configure(true, 2, false, 0, 0);
    rs.SetStreamRates(48000.0, 24000.0);
    double* area = nullptr;
    const int n = rs.RequestInput(8, 2, &area);
    std::fill_n(area, n * 2, 1.0);
    std::vector<double> out(16);
    EXPECT_EQ(rs.Produce(out.data(), 1 << 30, 8, 2), 8);
    // A second Produce without a new request has nothing promised.
    EXPECT_LE(rs.Produce(out.data(), 1 << 30, 8, 2), 8);
    EXPECT_LE(rs.GetFrames(), n);
  }
  {
    // Negative counts count as nothing.
    StreamResampler rs;
    ConfigureSinc(rs, 44100.0, 48000.0);
    double* area = nullptr;
    EXPECT_EQ(rs.RequestInput(-100, 1, &area), 0);
    double out[4];
    EXPECT_EQ(rs.Produce(out, -5, -5, 1), 0);
    EXPECT_EQ(rs.Produce(nullptr, 0, 4, 1), 0);
  }
  {
    // A huge request is served only in part.
    StreamResampler rs;
    rs.SetStreamRates(1e300, 1.0);
    double* area = nullptr;
    const int n = rs.RequestInput(std::numeric_limits<int>::max(), 64, &area);
    EXPECT_GT(n, 0);
    EXPECT_LE(static_cast<int64_t>(n) * 64, StreamResampler::kMaxAreaValues);
    std::vector<double> out(64 * 4);
    EXPECT_LE(rs.Produce(out.data(), n, 4, 64), 4);
  }
  {
    // A Produce with another channel count than the request is refused.
    StreamResampler rs;
    double* area = nullptr;
    const int n = rs.RequestInput(100, 1, &area);
    std::fill_n(area, n, 0.5);
    std::vector<double> out(2 * 100, 3.0);
    EXPECT_EQ(rs.Produce(out.data(), n, 100, 2), 0);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(rs.Produce(out.data(), n, 100, 1), 100);
    // A request with another channel count starts the stream over.
    EXPECT_EQ(rs.RequestInput(10, 2, &area), 14);
    EXPECT_EQ(rs.GetFrames(), 0);
  }
  {
    // A read position outside the first frame starts on the frame.
    for (double fraction : {-0.5, kNaN, kInf, 1e300, 0.5}) {
      StreamResampler rs;
      rs.Restart(fraction);
      EXPECT_EQ(rs.GetReadPosition(), fraction == 0.5 ? 0.5 : 0.0) << fraction;
    }
  }
}

TEST(StreamResampler, ConfigureOffReleasesTheTable) {
  StreamResampler rs;
  ConfigureSinc(rs, 48000.0, 44100.0);
  Convert(rs, std::vector<double>(300, 0.0), 1, 50);
  EXPECT_EQ(rs.GetBuiltSize(), 64);
  rs.Configure(true, 1, false, 0, 0);
  EXPECT_EQ(rs.GetBuiltSize(), 0);
  EXPECT_TRUE(rs.GetSincTable().empty());
  // Turning sinc back on rebuilds it for the same settings.
  rs.Configure(false, 0, true, 64, 32);
  rs.Restart();
  const auto out = Convert(rs, Tone(4800, 1, 48000.0, 1000.0, 1.0), 1, 50);
  EXPECT_EQ(rs.GetBuiltSize(), 64);
  EXPECT_NEAR(FitTone(out, 1, 0, 44100.0, 1000.0, 100, out.size() - 100).amplitude, 1.0, 1e-3);
}

}  // namespace
