// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 adapter's cost: PluginLV2::Run (control ports, the event sequence,
// the float/double conversions of the base, the meter; with and without the
// notification port for the user interface) against the plug-in's
// ProcessAudio alone on the same blocks, with the envelope moving (a note
// every four blocks, held for two).  Prints the ratio per block size; the
// goal is at most 1.2.  Unlike the Audio Unit path there is no entry dispatch
// and no entry lock to pay.  BaseRunBlock is the base's processing entry alone
// (attach, convert, process, convert back), which both adapters call: the
// difference between it and LV2Run is the LV2 adapter's own share.
//
// On a loaded machine the times move by tens of per cent from run to run;
// instruction counts do not.  To compare those, run one benchmark at a time
// under callgrind, e.g.
//   valgrind --tool=callgrind ./bench_host_lv2 --benchmark_filter='LV2Run/frames:64/'
// and divide each function's inclusive count by its number of calls.  Note
// that the counts do not show everything: the base's entry costs more time
// per instruction than ProcessAudio alone, so confirm a change in time too.

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include "host_lv2/UridTable.h"
#include "plugin/Quillon.h"
#include "support/RatioReporter.h"

namespace {

// The pattern's MIDI for block b of n frames: status and offset; status 0 when none.
std::pair<uint8_t, int> NoteFor(long b, int frames) {
  if (b % 4 == 0) return {0x90, frames / 5};
  if (b % 4 == 2) return {0x80, frames / 2};
  return {0, 0};
}

std::vector<float> Signal(int frames, int channel) {
  std::vector<float> samples(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) samples[i] = float(0.7 * std::sin(0.01 * i * (channel + 1)));
  return samples;
}

void ProcessAudioAlone(benchmark::State& state) {
  const int frames = int(state.range(0));
  Quillon plug;
  plug.ChangeMaxBlockSize(frames);
  plug.Activate();
  std::vector<double> in[2], out[2];
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<float> signal = Signal(frames, ch);
    in[ch].assign(signal.begin(), signal.end());
    out[ch].assign(static_cast<std::size_t>(frames), 0.0);
  }
  double* ins[2] = {in[0].data(), in[1].data()};
  double* outs[2] = {out[0].data(), out[1].data()};
  long block = 0;
  for (auto _ : state) {
    const auto [status, offset] = NoteFor(block++, frames);
    if (status) plug.OnMidiMessage(MidiMessage{offset, status, 60, 100});
    plug.ProcessAudio(ins, outs, frames);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

// The base's processing entry alone, as both adapters call it: attach the
// float buffers (converted to double), process, convert back.
void BaseRunBlock(benchmark::State& state) {
  const int frames = int(state.range(0));
  Quillon plug;
  plug.ChangeMaxBlockSize(frames);
  plug.Activate();
  plug.SetInputsConnected(0, 2, true);
  plug.SetOutputsConnected(0, 2, true);
  std::vector<float> in[2] = {Signal(frames, 0), Signal(frames, 1)};
  std::vector<float> out[2] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  const float* ins[2] = {in[0].data(), in[1].data()};
  float* outs[2] = {out[0].data(), out[1].data()};
  long block = 0;
  for (auto _ : state) {
    const auto [status, offset] = NoteFor(block++, frames);
    if (status) plug.OnMidiMessage(MidiMessage{offset, status, 60, 100});
    plug.AttachInputs(0, 2, ins, frames);
    plug.AttachOutputs(0, 2, outs);
    plug.ProcessBlock(frames);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

// run() as a host calls it; with `notify` the notification port is connected
// too and its capacity set before each run, as a host with the UI does.
void RunLV2(benchmark::State& state, bool notify) {
  const int frames = int(state.range(0));
  UridTable urids;
  const LV2_Feature* features[] = {urids.Feature(), nullptr};
  std::unique_ptr<PluginLV2> plug(static_cast<PluginLV2*>(
      PluginLV2::Instantiate(44100.0, features, []() -> PluginLV2* { return CreatePlugin(); })));
  plug->ChangeMaxBlockSize(frames);  // as a host's maxBlockLength would
  std::vector<float> in[2] = {Signal(frames, 0), Signal(frames, 1)};
  std::vector<float> out[2] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  std::vector<float> controls(Quillon::kNumParams);
  for (int p = 0; p < Quillon::kNumParams; ++p) controls[p] = float(plug->GetParam(p)->Value());
  float gain = 0.0f;
  std::vector<uint64_t> storage(64);
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
  sequence->atom.type = urids.Map(LV2_ATOM__Sequence);
  const LV2_URID midiType = urids.Map(LV2_MIDI__MidiEvent);
  const auto capacity = static_cast<uint32_t>(storage.size() * 8 - sizeof(LV2_Atom));
  for (int ch = 0; ch < 2; ++ch) {
    plug->ConnectPort(plug->AudioInPort(ch), in[ch].data());
    plug->ConnectPort(plug->AudioOutPort(ch), out[ch].data());
  }
  plug->ConnectPort(plug->EventPort(), sequence);
  plug->ConnectPort(plug->GainPort(), &gain);
  for (int p = 0; p < Quillon::kNumParams; ++p) plug->ConnectPort(plug->ControlPort(p), &controls[p]);
  std::vector<uint64_t> notifyStorage(1024);
  auto* notifyPort = reinterpret_cast<LV2_Atom_Sequence*>(notifyStorage.data());
  const auto notifyCapacity = static_cast<uint32_t>(notifyStorage.size() * 8 - sizeof(LV2_Atom));
  if (notify) plug->ConnectPort(plug->NotifyPort(), notifyPort);
  plug->ActivatePorts();
  long block = 0;
  for (auto _ : state) {
    lv2_atom_sequence_clear(sequence);
    notifyPort->atom.size = notifyCapacity;
    const auto [status, offset] = NoteFor(block++, frames);
    if (status) {
      struct {
        LV2_Atom_Event event;
        uint8_t bytes[3];
      } e{{{offset}, {3, midiType}}, {status, 60, 100}};
      lv2_atom_sequence_append_event(sequence, capacity, &e.event);
    }
    plug->Run(uint32_t(frames));
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
  plug->Deactivate();
}

// run() at a constant gain, no events: idle (the bottom level, a gain of 0,
// which is a float and multiplies in single precision) or held in sustain at
// 90 % (a gain that is no float: widened, multiplied, narrowed).  At 1 and 16
// frames the per-run bookkeeping is nearly all there is: the fixed cost.
void RunLV2Constant(benchmark::State& state, bool held) {
  const int frames = int(state.range(0));
  UridTable urids;
  const LV2_Feature* features[] = {urids.Feature(), nullptr};
  std::unique_ptr<PluginLV2> plug(static_cast<PluginLV2*>(
      PluginLV2::Instantiate(44100.0, features, []() -> PluginLV2* { return CreatePlugin(); })));
  plug->ChangeMaxBlockSize(frames);
  std::vector<float> in[2] = {Signal(frames, 0), Signal(frames, 1)};
  std::vector<float> out[2] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  std::vector<float> controls(Quillon::kNumParams);
  for (int p = 0; p < Quillon::kNumParams; ++p) controls[p] = float(plug->GetParam(p)->Value());
  float gain = 0.0f;
  float enabled = 1.0f;
  std::vector<uint64_t> storage(8);
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
  sequence->atom.type = urids.Map(LV2_ATOM__Sequence);
  lv2_atom_sequence_clear(sequence);
  for (int ch = 0; ch < 2; ++ch) {
    plug->ConnectPort(plug->AudioInPort(ch), in[ch].data());
    plug->ConnectPort(plug->AudioOutPort(ch), out[ch].data());
  }
  plug->ConnectPort(plug->EventPort(), sequence);
  plug->ConnectPort(plug->GainPort(), &gain);
  plug->ConnectPort(plug->EnabledPort(), &enabled);
  for (int p = 0; p < Quillon::kNumParams; ++p) plug->ConnectPort(plug->ControlPort(p), &controls[p]);
  plug->ActivatePorts();
  if (held) {
    controls[Quillon::kAttackTime] = controls[Quillon::kDecayTime] = 0.0f;
    controls[Quillon::kSustainLevel] = 90.0f;
    const LV2_URID midiType = urids.Map(LV2_MIDI__MidiEvent);
    struct {
      LV2_Atom_Event event;
      uint8_t bytes[3];
    } e{{{0}, {3, midiType}}, {0x90, 60, 127}};
    lv2_atom_sequence_append_event(sequence, static_cast<uint32_t>(storage.size() * 8 - sizeof(LV2_Atom)), &e.event);
    for (int i = 0; i < 64; ++i) {
      plug->Run(64 < frames ? 64 : uint32_t(frames));
      lv2_atom_sequence_clear(sequence);
    }
    if (!static_cast<Quillon&>(*plug).Envelope().IsHolding()) state.SkipWithError("the envelope did not reach sustain");
  }
  for (auto _ : state) {
    plug->Run(uint32_t(frames));
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames * 2);  // channel-samples
  plug->Deactivate();
}

void LV2RunIdle(benchmark::State& state) { RunLV2Constant(state, false); }
void LV2RunHeld(benchmark::State& state) { RunLV2Constant(state, true); }

// Its peer: swh-lv2's amp (one channel, a plain gain) through its own
// descriptor, on the same block lengths; skipped when swh-lv2 is missing.
void SwhAmpRun(benchmark::State& state) {
  const int frames = int(state.range(0));
  void* library = dlopen("/usr/lib/lv2/amp-swh.lv2/plugin-linux.so", RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      library ? reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor")) : nullptr;
  const LV2_Descriptor* descriptor = nullptr;
  for (uint32_t i = 0; entry && (descriptor = entry(i)); ++i)
    if (std::strcmp(descriptor->URI, "http://plugin.org.uk/swh-plugins/amp") == 0) break;
  const LV2_Feature* features[] = {nullptr};
  LV2_Handle amp = descriptor ? descriptor->instantiate(descriptor, 44100.0, "", features) : nullptr;
  if (!amp) {
    state.SkipWithError("swh-lv2's amp is not installed (scripts/deps.sh --bench installs it)");
    if (library) dlclose(library);
    return;
  }
  std::vector<float> in = Signal(frames, 0);
  std::vector<float> out(static_cast<std::size_t>(frames));
  float gainDb = -6.0f;
  descriptor->connect_port(amp, 0, &gainDb);
  descriptor->connect_port(amp, 1, in.data());
  descriptor->connect_port(amp, 2, out.data());
  if (descriptor->activate) descriptor->activate(amp);
  for (auto _ : state) {
    descriptor->run(amp, uint32_t(frames));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);  // channel-samples
  if (descriptor->deactivate) descriptor->deactivate(amp);
  descriptor->cleanup(amp);
  dlclose(library);
}

void LV2Run(benchmark::State& state) { RunLV2(state, false); }
void LV2RunNotifying(benchmark::State& state) { RunLV2(state, true); }

BENCHMARK(ProcessAudioAlone)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096)->MinTime(1.0);
BENCHMARK(BaseRunBlock)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096)->MinTime(1.0);
BENCHMARK(LV2Run)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096)->MinTime(1.0);
BENCHMARK(LV2RunNotifying)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096)->MinTime(1.0);
constexpr int64_t kConstantFrames[] = {1, 16, 64, 512, 4096, 65536};
void ConstantArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("frames");
  for (const int64_t frames : kConstantFrames) b->Arg(frames);
  b->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true);
}
BENCHMARK(LV2RunIdle)->Apply(ConstantArgs);
BENCHMARK(LV2RunHeld)->Apply(ConstantArgs);
BENCHMARK(SwhAmpRun)->Apply(ConstantArgs);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* args : {"frames:64", "frames:512", "frames:4096"}) {
    const auto alone = reporter.mTimes.find(std::string("ProcessAudioAlone/") + args);
    const auto run = reporter.mTimes.find(std::string("LV2Run/") + args);
    if (alone == reporter.mTimes.end() || run == reporter.mTimes.end() || !(alone->second > 0.0)) continue;
    const auto base = reporter.mTimes.find(std::string("BaseRunBlock/") + args);
    std::printf("LV2 adapter, %s: run() / ProcessAudio = %.3f (goal <= 1.2)", args, run->second / alone->second);
    if (base != reporter.mTimes.end())
      std::printf("; the base's entry alone / ProcessAudio = %.3f", base->second / alone->second);
    const auto notifying = reporter.mTimes.find(std::string("LV2RunNotifying/") + args);
    if (notifying != reporter.mTimes.end() && run->second > 0.0)
      std::printf("; notify port connected / disconnected = %.3f (goal <= 1.05)", notifying->second / run->second);
    std::printf("\n");
  }
  for (const char* args : {"frames:1", "frames:16"}) {
    const auto idle = reporter.mTimes.find(std::string("LV2RunIdle/") + args);
    if (idle == reporter.mTimes.end()) continue;
    std::printf("run() idle, %s: Quillon %.1f ns (goal <= 20, stereo)", args, idle->second);
    const auto amp = reporter.mTimes.find(std::string("SwhAmpRun/") + args);
    if (amp != reporter.mTimes.end()) std::printf(", swh amp %.1f ns (mono)", amp->second);
    std::printf("  [medians of 7]\n");
  }
  // Per channel-sample: Quillon runs two channels, amp one.
  for (const char* args : {"frames:64", "frames:512", "frames:4096", "frames:65536"}) {
    const auto amp = reporter.mTimes.find(std::string("SwhAmpRun/") + args);
    if (amp == reporter.mTimes.end() || !(amp->second > 0.0)) continue;
    for (const char* kind : {"LV2RunIdle", "LV2RunHeld"}) {
      const auto q = reporter.mTimes.find(std::string(kind) + "/" + args);
      if (q == reporter.mTimes.end()) continue;
      std::printf("%s, %s: %.3f of swh amp's time per channel-sample (goal <= 0.8 from 512 frames, <= 1.5 at 64)\n",
                  kind, args, q->second / 2 / amp->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
