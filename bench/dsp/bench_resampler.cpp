// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Throughput of the stream resampler's sinc mode (stereo 44100 -> 48000, 64
// taps, 32 phases) and of the filtered down-sampler (44100 / 128, ratio 344),
// against libsamplerate's fastest and medium sinc and libsoxr's quick, medium
// and high qualities converting the same signal in the same run.  After the
// Google Benchmark table it prints nanoseconds per frame and the ratios, and
// beside each converter what the speed buys: its alias rejection and its
// passband, measured 48000 -> 44100 where aliasing shows.

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/FilteredDownSampler.h"
#include "dsp/SincKernel.h"
#include "dsp/StreamResampler.h"

namespace {

// Times sample-rate converters on one shared synthetic signal, then measures the quality of the
// stereo ones and prints both side by side. Each benchmark starts its converter afresh in every
// iteration and reports through SetFrames how many frames one pass stands for; RatioReporter
// divides the time by that count. MeasureAll runs separate tone conversions after the timed runs.
// PrintRatios joins the two results by name, so the registered benchmark names, the keys in
// MeasureAll and the strings in PrintRatios have to agree.
constexpr double kInRate = 44100.0;
constexpr double kOutRate = 48000.0;
constexpr int kFrames = 44100;  // one second per iteration
constexpr int kChunk = 512;     // frames per call, as a host block

// The same samples in both precisions, because libsamplerate takes floats and the other converters
// here are fed doubles. Converting beforehand keeps that cost out of the timings. Stereo is
// interleaved: frame n is at 2n and 2n + 1.
struct Signal {
  std::vector<double> stereo;
  std::vector<float> stereoFloat;
  std::vector<double> mono;
  std::vector<float> monoFloat;
};

// Built on the first call and shared afterwards. The benchmarks fetch it before their timed loop,
// so building it is not measured.
const Signal& TestSignal() {
  static const Signal signal = [] {
    Signal s;
    // The fixed seed gives every run of the program the same noise. Left is drawn before right in
    // each frame, so swapping those lines would change the signal.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    for (int n = 0; n < kFrames; ++n) {
      const double t = n / kInRate;
      const double left = 0.4 * std::sin(2 * std::numbers::pi * 1000 * t) + noise(random);
      const double right = 0.3 * std::sin(2 * std::numbers::pi * 5500 * t) + noise(random);
      s.stereo.push_back(left);
      s.stereo.push_back(right);
      s.mono.push_back(0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t));  // an envelope-like trace
    }
    s.stereoFloat.assign(s.stereo.begin(), s.stereo.end());
    s.monoFloat.assign(s.mono.begin(), s.mono.end());
    return s;
  }();
  return signal;
}

// Call it after the timed loop, when iterations() has its final value. `frames` is the count for
// one pass, not the total; RatioReporter finds it again under the counter's name.
void SetFrames(benchmark::State& state, int64_t frames) {
  state.counters["frames"] = static_cast<double>(frames);
  state.SetItemsProcessed(state.iterations() * frames);
}

// ---- Stereo 44100 -> 48000 ----------------------------------------------

void Quillon_Sinc(benchmark::State& state) {
  const Signal& s = TestSignal();
  StreamResampler rs;
  rs.SetStreamRates(kInRate, kOutRate);
  // The last two arguments are the 64 taps and 32 phases. QuillonConvert uses the same
  // configuration, so the speed and quality printed on one row belong together; change both at
  // once.
  rs.Configure(false, 1, true, 64, 32);
  std::vector<double> out(kChunk * 2);
  int64_t frames = 0;
  for (auto _ : state) {
    rs.Restart();
    // Reset in every iteration, so that after the loop it holds the output of one pass, as
    // SetFrames expects.
    frames = 0;
    size_t pos = 0;
    for (;;) {
      double* area = nullptr;
      const int asked = rs.RequestInput(kChunk, 2, &area);
      // The resampler says how much input it wants for a block of output, on average 512 * 44100 /
      // 48000 = 470.4 frames here. Near the end of the signal fewer are left, and that short
      // delivery ends the pass after its output has been counted.
      const int given = static_cast<int>(std::min<size_t>(asked, kFrames - pos));
      std::copy_n(s.stereo.data() + pos * 2, given * 2, area);
      pos += given;
      frames += rs.Produce(out.data(), given, kChunk, 2);
      if (given < asked) break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetFrames(state, frames);
  state.SetLabel(BestSincIsa() == SincIsa::Avx2 ? "avx2+fma" : "baseline");
}

// The interpolation kernel alone, on planar input, for each instruction set.
void Quillon_Kernel(benchmark::State& state, SincIsa isa) {
  if (!SincIsaSupported(isa)) {
    // A run skipped with an error is left out by RatioReporter, so its row is missing from the
    // ratio table instead of showing a false speed.
    state.SkipWithError("instruction set not available");
    return;
  }
  const Signal& s = TestSignal();
  const int taps = 64, phases = 32;
  std::vector<float> table(static_cast<size_t>(taps) * (phases + 1));
  // Filler rather than a real filter: this benchmark times the kernel and does not look at the
  // sound. The table has 33 rows of 64 values, one row more than there are phases.
  for (size_t k = 0; k < table.size(); ++k) table[k] = static_cast<float>(std::cos(0.01 * static_cast<double>(k)));
  std::vector<double> padded;
  const double* const paddedStart = PadSincTable(table.data(), taps, phases, padded);
  std::vector<double> planar(2 * static_cast<size_t>(kFrames));
  // Left fills the first 44100 places and right the next 44100, which is why run.stride is
  // kFrames.
  for (int n = 0; n < kFrames; ++n) {
    planar[n] = s.stereo[2 * n];
    planar[kFrames + n] = s.stereo[2 * n + 1];
  }
  // Keeps a full window of 64 taps and two more frames clear of the end of the input: 44034 *
  // 48000 / 44100 gives 47928 output frames.
  const int wanted = static_cast<int>((kFrames - taps - 2) * kOutRate / kInRate);
  std::vector<double> out(2 * static_cast<size_t>(wanted));
  SincRun run;
  run.table = table.data();
  run.taps = taps;
  run.phases = phases;
  run.input = planar.data();
  run.stride = kFrames;
  run.channels = 2;
  run.available = kFrames;
  // Input over output, 0.91875, the distance in input frames between two outputs. libsamplerate's
  // src_ratio is the inverse, output over input, about 1.088.
  run.ratio = kInRate / kOutRate;
  run.wanted = wanted;
  run.out = out.data();
  run.padded = paddedStart;
  int64_t frames = 0;
  for (auto _ : state) {
    // Declared inside the loop so that every iteration starts again at the beginning of the input.
    double position = 0.0;
    frames = RunSincInterpolation(run, position, isa);
    benchmark::DoNotOptimize(out.data());
  }
  SetFrames(state, frames);
}

void Src_Sinc(benchmark::State& state, int converter) {
  const Signal& s = TestSignal();
  int error = 0;
  SRC_STATE* src = src_new(converter, 2, &error);
  if (src == nullptr) {
    state.SkipWithError(src_strerror(error));
    return;
  }
  // Room for 4096 frames a call, while 512 input frames make only about 557 at this ratio.
  std::vector<float> out(4096 * 2);
  int64_t frames = 0;
  for (auto _ : state) {
    src_reset(src);
    frames = 0;
    for (long pos = 0; pos < kFrames;) {
      SRC_DATA d = {};
      d.data_in = s.stereoFloat.data() + pos * 2;
      d.input_frames = std::min<long>(kChunk, kFrames - pos);
      d.data_out = out.data();
      d.output_frames = static_cast<long>(out.size() / 2);
      // Set for the last chunk, the 68 frames left after 86 chunks of 512, to tell libsamplerate
      // that no more input follows.
      d.end_of_input = pos + d.input_frames >= kFrames;
      d.src_ratio = kOutRate / kInRate;
      src_process(src, &d);
      // The library may take less than it was offered, so the position moves by what it reports as
      // used.
      pos += d.input_frames_used;
      frames += d.output_frames_gen;
    }
    benchmark::DoNotOptimize(out.data());
  }
  src_delete(src);
  SetFrames(state, frames);
}

// Interleaved doubles in and out, one thread, so that soxr is compared with single-threaded code.
// Returns null on failure; otherwise the caller owns the result and has to pass it to soxr_delete.
soxr_t MakeSoxr(double in, double out, unsigned channels, unsigned long recipe) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t soxr = soxr_create(in, out, channels, &error, &io, &quality, &runtime);
  return error == nullptr ? soxr : nullptr;
}

// Streams `input` through soxr in host-sized chunks, then flushes.
int64_t RunSoxr(soxr_t soxr, const double* input, size_t frames, unsigned channels, std::vector<double>& out) {
  // Drops the state of the previous signal but keeps the configuration, so one soxr_t serves all
  // iterations. The output buffer is overwritten by each call, since only the number of frames is
  // kept.
  soxr_clear(soxr);
  const size_t room = out.size() / channels;
  int64_t produced = 0;
  for (size_t pos = 0; pos < frames;) {
    size_t used = 0, done = 0;
    soxr_process(soxr, input + pos * channels, std::min<size_t>(kChunk, frames - pos), &used, out.data(), room,
                 &done);
    pos += used;
    produced += static_cast<int64_t>(done);
  }
  // Null input tells soxr that the signal has ended. What it still holds may not fit in one
  // buffer, so it is asked again until a call yields nothing.
  for (;;) {
    size_t done = 0;
    soxr_process(soxr, nullptr, 0, nullptr, out.data(), room, &done);
    if (done == 0) break;
    produced += static_cast<int64_t>(done);
  }
  return produced;
}

void Soxr_Stereo(benchmark::State& state, unsigned long recipe) {
  const Signal& s = TestSignal();
  soxr_t soxr = MakeSoxr(kInRate, kOutRate, 2, recipe);
  if (soxr == nullptr) {
    state.SkipWithError("soxr_create failed");
    return;
  }
  std::vector<double> out(8192 * 2);
  int64_t frames = 0;
  for (auto _ : state) {
    frames = RunSoxr(soxr, s.stereo.data(), kFrames, 2, out);
    benchmark::DoNotOptimize(out.data());
  }
  soxr_delete(soxr);
  SetFrames(state, frames);
}

// ---- Filtered down-sampler, 44100 / 128 (one value per input frame) -----------

void Quillon_Filtered(benchmark::State& state) {
  const Signal& s = TestSignal();
  FilteredDownSampler down(1, kInRate, 128.0);
  for (auto _ : state) {
    // Set again in each iteration, at the point where the other benchmarks reset their converter,
    // so its cost is part of the timing.
    down.SetRates(1, kInRate, 128.0);
    int got = 0;
    for (int n = 0; n < kFrames; ++n) {
      down.AddSample(s.mono[n]);
      // Outputs are collected after every 512 inputs, as a host block would, which happens 86
      // times in 44100 values.
      if (n % kChunk == kChunk - 1) {
        double* out = nullptr;
        got += down.GetOutputs(out);
        benchmark::DoNotOptimize(out);
      }
    }
    benchmark::DoNotOptimize(got);
  }
  // Counts input values, because a second of input gives only about 128 outputs and the work lies
  // in taking the input. The other two down-sampler benchmarks count the same way, which makes
  // their figures comparable.
  SetFrames(state, kFrames);
}

// libsamplerate stops at a ratio of 1/256; the nearest it can do.
void Src_Filtered(benchmark::State& state) {
  const Signal& s = TestSignal();
  int error = 0;
  SRC_STATE* src = src_new(SRC_SINC_FASTEST, 1, &error);
  if (src == nullptr) {
    state.SkipWithError(src_strerror(error));
    return;
  }
  std::vector<float> out(1024);
  for (auto _ : state) {
    src_reset(src);
    for (long pos = 0; pos < kFrames;) {
      SRC_DATA d = {};
      d.data_in = s.monoFloat.data() + pos;
      d.input_frames = std::min<long>(kChunk, kFrames - pos);
      d.data_out = out.data();
      d.output_frames = static_cast<long>(out.size());
      d.end_of_input = pos + d.input_frames >= kFrames;
      // Gives about 172 values for a second of input, against about 128 from the other
      // down-samplers.
      d.src_ratio = 1.0 / 256.0;
      if (src_process(src, &d) != 0) break;
      pos += d.input_frames_used;
    }
    benchmark::DoNotOptimize(out.data());
  }
  src_delete(src);
  SetFrames(state, kFrames);
  state.SetLabel("ratio 1/256");
}

void Soxr_Filtered(benchmark::State& state, unsigned long recipe) {
  const Signal& s = TestSignal();
  // Dividing by 344 makes the output rate about 128.2 Hz, close to the 128 Hz asked of
  // FilteredDownSampler.
  soxr_t soxr = MakeSoxr(kInRate, kInRate / 344.0, 1, recipe);
  if (soxr == nullptr) {
    state.SkipWithError("soxr_create failed");
    return;
  }
  std::vector<double> out(1024);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunSoxr(soxr, s.mono.data(), kFrames, 1, out));
  }
  soxr_delete(soxr);
  SetFrames(state, kFrames);
}

BENCHMARK(Quillon_Sinc)->Unit(benchmark::kMicrosecond);
// The captured name becomes part of the benchmark's name, here "Quillon_Kernel/baseline", and
// PrintRatios looks it up in that form.
BENCHMARK_CAPTURE(Quillon_Kernel, baseline, SincIsa::Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Quillon_Kernel, avx2, SincIsa::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Src_Sinc, fastest, SRC_SINC_FASTEST)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Src_Sinc, medium, SRC_SINC_MEDIUM_QUALITY)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Soxr_Stereo, quick, SOXR_QQ)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Soxr_Stereo, medium, SOXR_MQ)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Soxr_Stereo, high, SOXR_HQ)->Unit(benchmark::kMicrosecond);
BENCHMARK(Quillon_Filtered)->Unit(benchmark::kMicrosecond);
BENCHMARK(Src_Filtered)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Soxr_Filtered, quick, SOXR_QQ)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Soxr_Filtered, high, SOXR_HQ)->Unit(benchmark::kMicrosecond);

// ---- What the speed buys: quality at 48000 -> 44100 -------------------------

constexpr double kHighRate = 48000.0;
// Half of this rate is 22050 Hz, below the 24000 Hz the input can carry. Tones between the two
// must be filtered out or they fold back, which is why quality is measured in this direction.
constexpr double kLowRate = 44100.0;

// One mono converter run over a whole signal, flushed at its end.
using Converter = std::function<std::vector<double>(const std::vector<double>&)>;

std::vector<double> QuillonConvert(const std::vector<double>& input) {
  StreamResampler rs;
  rs.SetStreamRates(kHighRate, kLowRate);
  rs.Configure(false, 1, true, 64, 32);
  rs.Restart();
  std::vector<double> out, buffer(kChunk);
  size_t pos = 0;
  for (bool ended = false;;) {
    double* area = nullptr;
    const int asked = rs.RequestInput(kChunk, 1, &area);
    const int given = static_cast<int>(std::min<size_t>(asked, input.size() - pos));
    std::copy_n(input.begin() + static_cast<long>(pos), given, area);
    pos += given;
    const int got = rs.Produce(buffer.data(), given, kChunk, 1);
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    // The first short delivery only marks the end. The rounds after it hand over no input and
    // drain what the resampler still holds, until one of them produces nothing.
    if (given < asked) {
      if (ended && got == 0) break;
      ended = true;
    }
  }
  return out;
}

// Each call of the returned function makes and deletes its own state, so no tone leaves a trace in
// the next. If the state cannot be made, the loop is skipped and the result is empty.
Converter SrcConverter(int type) {
  return [type](const std::vector<double>& input) {
    int error = 0;
    SRC_STATE* src = src_new(type, 1, &error);
    std::vector<float> in(input.begin(), input.end()), buffer(4096);
    std::vector<double> out;
    for (long pos = 0; src;) {
      SRC_DATA d = {};
      d.data_in = in.data() + pos;
      d.input_frames = std::min<long>(kChunk, static_cast<long>(in.size()) - pos);
      d.data_out = buffer.data();
      d.output_frames = static_cast<long>(buffer.size());
      d.end_of_input = pos + d.input_frames >= static_cast<long>(in.size());
      d.src_ratio = kLowRate / kHighRate;
      if (src_process(src, &d) != 0) break;
      pos += d.input_frames_used;
      out.insert(out.end(), buffer.begin(), buffer.begin() + d.output_frames_gen);
      // Once the input is used up the loop goes on with zero frames and end_of_input set, so the
      // tail is collected before it stops.
      if (d.end_of_input && d.output_frames_gen == 0) break;
    }
    if (src) src_delete(src);
    return out;
  };
}

Converter SoxrConverter(unsigned long recipe) {
  return [recipe](const std::vector<double>& input) {
    std::vector<double> out;
    soxr_t soxr = MakeSoxr(kHighRate, kLowRate, 1, recipe);
    if (!soxr) return out;
    std::vector<double> buffer(4096);
    for (size_t pos = 0;;) {
      // After the last input frame, null is passed instead of data, which makes soxr flush; the
      // loop ends when a flush gives nothing.
      const bool ending = pos >= input.size();
      size_t used = 0, done = 0;
      soxr_process(soxr, ending ? nullptr : input.data() + pos, ending ? 0 : std::min<size_t>(kChunk, input.size() - pos),
                   &used, buffer.data(), buffer.size(), &done);
      pos += used;
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(done));
      if (ending && done == 0) break;
    }
    soxr_delete(soxr);
    return out;
  };
}

// Amplitude at `frequency` (a multiple of 10 Hz) over 0.1 s of the output
// from 0.2 s on: a whole number of cycles, so a plain DFT bin is exact.
double OutputAmplitude(const std::vector<double>& y, double frequency) {
  // At 44100 Hz this is 4410 samples from sample 8820 on. The start lies beyond the converter's
  // onset and the end well before the tone's, which lasts 0.4 s. Output too short for the window
  // counts as silence.
  const size_t from = static_cast<size_t>(0.2 * kLowRate), count = static_cast<size_t>(0.1 * kLowRate);
  if (y.size() < from + count) return 0.0;
  double re = 0, im = 0;
  for (size_t k = 0; k < count; ++k) {
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(from + k) / kLowRate;
    re += y[from + k] * std::cos(phase);
    im -= y[from + k] * std::sin(phase);
  }
  // A sine of amplitude A sums to A * count / 2, so 0.5 over 4410 samples gives 1102.5 and comes
  // back as 0.5. Taking the magnitude of both parts makes the converter's delay irrelevant.
  return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

// Amplitude 0.5 for 0.4 s, 19200 samples. Measure divides by the same 0.5 to get a gain, so the
// two have to change together.
std::vector<double> Tone(double frequency) {
  std::vector<double> x(static_cast<size_t>(0.4 * kHighRate));
  for (size_t n = 0; n < x.size(); ++n)
    x[n] = 0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(n) / kHighRate);
  return x;
}

struct Quality {
  double mAliasDb = 0;      // worst alias of tones between 22.6 and 23.5 kHz, relative to the tone
  double mFlatToHz = 0;     // the gain stays within 0.1 dB of 0 from 1 kHz up to here
  double mGain20kDb = 0;    // the gain at 20 kHz
};

Quality Measure(const Converter& convert) {
  Quality q;
  // Starts below anything measurable, so the first tone replaces it. The default of 0 would win
  // over every negative result in the max below.
  q.mAliasDb = -1e9;
  for (double f : {22600.0, 23000.0, 23500.0}) {
    // A tone at f above 22050 Hz folds to 44100 - f: 22600 Hz appears at 21500 Hz. The floor of
    // 1e-12 keeps the logarithm finite and limits the result to -240 dB.
    const double alias = OutputAmplitude(convert(Tone(f)), kLowRate - f) / 0.5;
    q.mAliasDb = std::max(q.mAliasDb, 20 * std::log10(std::max(alias, 1e-12)));
  }
  for (double f = 1000.0; f < 22000.0; f += 100.0) {
    const double gain = 20 * std::log10(std::max(OutputAmplitude(convert(Tone(f)), f) / 0.5, 1e-12));
    // Stops at the first tone outside the limit, so a band that recovers further up does not
    // count. With a tone of 0.5, amplitudes from about 0.494 to 0.506 pass; if 1 kHz already
    // fails, mFlatToHz stays 0.
    if (std::fabs(gain) > 0.1) break;
    q.mFlatToHz = f;
  }
  q.mGain20kDb = 20 * std::log10(std::max(OutputAmplitude(convert(Tone(20000.0)), 20000.0) / 0.5, 1e-12));
  return q;
}

// The converters of the stereo table, by benchmark name.
std::map<std::string, Quality> MeasureAll() {
  // The kernel benchmarks have no entry because they run with a filler table; qualityText leaves
  // their columns blank.
  const std::pair<const char*, Converter> converters[] = {
      {"Quillon_Sinc", QuillonConvert},
      {"Src_Sinc/fastest", SrcConverter(SRC_SINC_FASTEST)},
      {"Src_Sinc/medium", SrcConverter(SRC_SINC_MEDIUM_QUALITY)},
      {"Soxr_Stereo/quick", SoxrConverter(SOXR_QQ)},
      {"Soxr_Stereo/medium", SoxrConverter(SOXR_MQ)},
      {"Soxr_Stereo/high", SoxrConverter(SOXR_HQ)},
  };
  std::map<std::string, Quality> out;
  for (const auto& [name, convert] : converters) out[name] = Measure(convert);
  return out;
}

// Console output as usual, plus nanoseconds per frame for the ratio table
// (the fastest repetition of each benchmark).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the list also holds aggregates such as mean and deviation, which are not
      // timings of a run.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto frames = run.counters.find("frames");
      if (frames == run.counters.end() || frames->second.value <= 0) continue;
      // The adjusted time is in the benchmark's own unit, so dividing by the unit's multiplier
      // gives seconds first. 480 microseconds for 48000 frames becomes 0.00048 s, then 480000 ns,
      // then 10 ns per frame.
      const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9 /
                        frames->second.value;
      // Built from function name and arguments alone; the full name can carry suffixes such as the
      // repetition count, which would defeat the lookups in PrintRatios.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      auto [it, fresh] = nsPerFrame.emplace(name, ns);
      if (!fresh) it->second = std::min(it->second, ns);
    }
  }
  std::map<std::string, double> nsPerFrame;
};

void PrintRatios(const std::map<std::string, double>& ns, const std::map<std::string, Quality>& quality) {
  auto get = [&](const std::string& name) {
    // A benchmark that was filtered out or skipped has no entry and reads as 0. The callers below
    // then drop its row, or the whole section if it is the reference.
    const auto it = ns.find(name);
    return it == ns.end() ? 0.0 : it->second;
  };
  auto qualityText = [&](const std::string& name) {
    const auto it = quality.find(name);
    if (it == quality.end()) return std::string();
    char text[96];
    std::snprintf(text, sizeof text, "  %7.1f dB  %6.1f kHz  %+7.2f dB", it->second.mAliasDb,
                  it->second.mFlatToHz / 1000.0, it->second.mGain20kDb);
    return std::string(text);
  };
  auto section = [&](const char* title, const char* ours, const char* unit, bool withQuality,
                     std::initializer_list<std::pair<const char*, const char*>> others) {
    const double mine = get(ours);
    if (mine <= 0) return;
    std::printf("\n%s\n", title);
    if (withQuality)
      std::printf("  %-34s %14s %18s %11s %11s %10s\n", "", "speed", "", "aliases", "flat to", "gain at");
    std::printf("  %-34s %8.2f ns per %s %12s%s\n", ours, mine, unit, "", qualityText(ours).c_str());
    for (const auto& [name, label] : others) {
      const double theirs = get(name);
      if (theirs <= 0) continue;
      char ratio[32];
      // Time over time, so more than 1 means slower than the reference: 20 ns against 10 ns prints
      // as x2.00.
      std::snprintf(ratio, sizeof ratio, "x%.2f of ours", theirs / mine);
      std::printf("  %-34s %8.2f ns per %s %12s%s\n", label, theirs, unit, ratio, qualityText(name).c_str());
    }
  };
  // The unit given to each section has to match what its benchmarks passed to SetFrames: output
  // frames here, input values in the section below.
  section("Stereo 44100 -> 48000, sinc 64 taps x 32 phases (speed); quality at 48000 -> 44100: the worst alias "
          "of tones at 22.6-23.5 kHz, the band flat within 0.1 dB, the gain at 20 kHz",
          "Quillon_Sinc", "output frame", true,
          {{"Quillon_Kernel/baseline", "Quillon kernel, baseline"},
           {"Quillon_Kernel/avx2", "Quillon kernel, avx2+fma"},
           {"Src_Sinc/fastest", "libsamplerate SRC_SINC_FASTEST"},
           {"Src_Sinc/medium", "libsamplerate SRC_SINC_MEDIUM"},
           {"Soxr_Stereo/quick", "libsoxr quick"},
           {"Soxr_Stereo/medium", "libsoxr medium"},
           {"Soxr_Stereo/high", "libsoxr high"}});
  section("Filtered down-sampler 44100 / 128 (ratio 344), mono", "Quillon_Filtered", "input value", false,
          {{"Src_Filtered", "libsamplerate SINC_FASTEST 1/256"},
           {"Soxr_Filtered/quick", "libsoxr quick"},
           {"Soxr_Filtered/high", "libsoxr high"}});
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv; anything left over is reported and ends the
  // program before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // MeasureAll is called after the timed runs, so its many tone conversions cannot disturb them.
  // It measures every stereo converter even when a filter left some benchmarks out.
  PrintRatios(reporter.nsPerFrame, MeasureAll());
  return 0;
}
