// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Quillon::ProcessAudio on 512-frame stereo blocks in each state of the
// envelope, and with note events in every block.  "per_frame" is the time per
// stereo frame.  For scale: a bare gain loop, a bare curved-segment loop, and
// the envelope driven one NextSample call per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/MidiMessage.h"
#include "plugin/Quillon.h"

namespace {

constexpr int kFrames = 512;
using Q = Quillon;
using EG = EnvelopeGenerator;

void CountFrames(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Bench {
  Bench() {
    plugin.SetMaxBlockSize(kFrames);
    plugin.OnReset();
    plugin.NotifyAllParameters();
    for (int ch = 0; ch < 2; ++ch) {
      in[ch].resize(kFrames);
      out[ch].resize(kFrames);
      for (int i = 0; i < kFrames; ++i) in[ch][i] = std::sin(0.01 * i + ch);
    }
    ins[0] = in[0].data();
    ins[1] = in[1].data();
    outs[0] = out[0].data();
    outs[1] = out[1].data();
  }
  void Set(int index, double value) {
    plugin.GetParam(index)->SetValue(value);
    plugin.OnParameterChange(index);
  }
  void Block() { plugin.ProcessAudio(ins, outs, kFrames); }
  // Fades to idle and starts a new note from level 0.
  void Restart() {
    Set(Q::kReset, 1);
    Set(Q::kReset, 0);
    while (plugin.Envelope().Stage() != EG::Idle) Block();
    plugin.OnMidiMessage(MidiMessage::MakeNoteOn(60, 100, 0, 0));
    Block();
  }

  Quillon plugin;
  std::vector<double> in[2], out[2];
  double* ins[2];
  double* outs[2];
};

// Runs blocks while the envelope stays in `stage`; `restart` brings it back.
template <typename Restart>
void RunInStage(benchmark::State& state, Bench& b, int32_t stage, Restart restart) {
  restart();
  for (auto _ : state) {
    if (b.plugin.Envelope().Stage() != stage) {
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
    b.Block();
    benchmark::DoNotOptimize(b.out[0].data());
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

void BM_Idle(benchmark::State& state) {
  Bench b;
  RunInStage(state, b, EG::Idle, [] {});
}

// Ten-second segments: a block seldom ends one, and when it does the envelope
// is reset outside the timing.
void BM_Attack(benchmark::State& state) {
  Bench b;
  b.Set(Q::kAttackTime, 1000);
  b.Set(Q::kAttackTimeX10, 1);
  RunInStage(state, b, EG::Attack, [&] { b.Restart(); });
}

void BM_AttackLinear(benchmark::State& state) {
  Bench b;
  b.Set(Q::kAttackTime, 1000);
  b.Set(Q::kAttackTimeX10, 1);
  b.Set(Q::kAttackShape, 2);
  RunInStage(state, b, EG::Attack, [&] { b.Restart(); });
}

void BM_Decay(benchmark::State& state) {
  Bench b;
  b.Set(Q::kAttackTime, 0);
  b.Set(Q::kDecayTime, 1000);
  b.Set(Q::kDecayTimeX10, 1);
  b.Set(Q::kSustainLevel, 0);
  RunInStage(state, b, EG::Decay, [&] { b.Restart(); });
}

void BM_Sustain(benchmark::State& state) {
  Bench b;
  b.Set(Q::kAttackTime, 0);
  b.Set(Q::kDecayTime, 0);
  RunInStage(state, b, EG::Sustain, [&] { b.Restart(); });
}

void BM_SustainAftertouch(benchmark::State& state) {
  Bench b;
  b.Set(Q::kAttackTime, 0);
  b.Set(Q::kDecayTime, 0);
  b.Set(Q::kAftertouch, 1);
  MidiMessage pressure;
  pressure.status = 0xD0;
  pressure.data1 = 64;
  b.plugin.OnMidiMessage(pressure);
  RunInStage(state, b, EG::Sustain, [&] { b.Restart(); });
}

void BM_Release(benchmark::State& state) {
  Bench b;
  b.Set(Q::kAttackTime, 0);
  b.Set(Q::kDecayTime, 0);
  b.Set(Q::kSustainLevel, 100);
  b.Set(Q::kReleaseTime, 1000);
  b.Set(Q::kReleaseTimeX10, 1);
  RunInStage(state, b, EG::Release, [&] {
    b.Restart();
    b.plugin.OnMidiMessage(MidiMessage::MakeNoteOff(60, 0, 0));
    b.Block();
  });
}

// Four note-ons and four note-offs spread over every block, with the default
// times: the envelope keeps starting and releasing.
void BM_EightNotesPerBlock(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) {
      b.plugin.OnMidiMessage(MidiMessage::MakeNoteOn(60 + k, 100, k * 128, 0));
      b.plugin.OnMidiMessage(MidiMessage::MakeNoteOff(60 + k, k * 128 + 64, 0));
    }
    b.Block();
    benchmark::DoNotOptimize(b.out[0].data());
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

// ---- For scale ----

void BM_BareGainLoop(benchmark::State& state) {
  Bench b;
  double g = 0.7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g);
    for (int i = 0; i < kFrames; ++i) {
      b.out[0][i] = g * b.in[0][i];
      b.out[1][i] = g * b.in[1][i];
    }
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

void BM_BareCurveLoop(benchmark::State& state) {
  Bench b;
  double level = 0.0, c = 0.99999, base = 1e-6;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(base);
    for (int i = 0; i < kFrames; ++i) {
      level = level * c + base;
      const double g = -0.9 * (1.0 - level) + 1.0;
      b.out[0][i] = g * b.in[0][i];
      b.out[1][i] = g * b.in[1][i];
    }
    if (level > 0.5) level = 0.0;
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

// The generator stepped one NextSample call per frame, with the gain.
void PerFrame(benchmark::State& state, EG env) {
  Bench b;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      const double e = env.NextSample();
      const double g = -1.0 * (1.0 - e) + 1.0;
      b.out[0][i] = g * b.in[0][i];
      b.out[1][i] = g * b.in[1][i];
    }
    if (env.Stage() != EG::Attack && env.Stage() != EG::Sustain) env.NoteStart();
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

void BM_PerFrameNextSampleAttack(benchmark::State& state) {
  EG env;
  env.Init(44100, 1e6, 100, 0.5, 100);
  env.NoteStart();
  PerFrame(state, env);
}

void BM_PerFrameNextSampleSustain(benchmark::State& state) {
  EG env;
  env.Init(44100, 0, 0, 0.5, 100);
  env.NoteStart();
  PerFrame(state, env);
}

}  // namespace

BENCHMARK(BM_Idle);
BENCHMARK(BM_Attack);
BENCHMARK(BM_AttackLinear);
BENCHMARK(BM_Decay);
BENCHMARK(BM_Sustain);
BENCHMARK(BM_SustainAftertouch);
BENCHMARK(BM_Release);
BENCHMARK(BM_EightNotesPerBlock);
BENCHMARK(BM_BareGainLoop);
BENCHMARK(BM_BareCurveLoop);
BENCHMARK(BM_PerFrameNextSampleAttack);
BENCHMARK(BM_PerFrameNextSampleSustain);

BENCHMARK_MAIN();
