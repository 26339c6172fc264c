// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The adapter's overhead: AudioUnitRender of 512 frames through the
// component's entry (bundle, component manager, entry dispatch, lock, input
// pull, conversions, notifications) against the plug-in's ProcessAudio alone
// on the same blocks.  Prints the ratio of the two; the goal is at most 1.25.
//
// Two workloads: "notes", a rhythmic pattern (a note every four blocks, held
// for two) that keeps the envelope moving through attack, decay and release,
// as when the plug-in gates a track; and "held", the trigger switch holding
// the envelope at its sustain, where the plug-in's own work is smallest and
// the adapter's share largest.
//
// BaseConversions times the plug-in base's part of a render on its own: the
// attach calls and the float/double copies in and out of its scratch.
// MidiBurstBeforeABlock times a burst of MIDI events queued before a block.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <AudioToolbox/AudioToolbox.h>

#include "core/PluginBase.h"
#include "host_au/StreamFormat.h"
#include "support/RatioReporter.h"
#include "plugin/Quillon.h"

namespace {

constexpr UInt32 kFrames = 512;
constexpr AudioUnitParameterID kTrigger = Quillon::kTrigger;
enum Workload : int { kNotes = 0, kHeld = 1 };

// The pattern's MIDI for block b: status, offset; status 0 when none.
std::pair<uint8_t, int> NoteFor(long b) {
  if (b % 4 == 0) return {0x90, 100};
  if (b % 4 == 2) return {0x80, 300};
  return {0, 0};
}

struct Input {
  std::vector<float> samples[2];
  std::vector<double> doubles[2];
  Input() {
    for (int ch = 0; ch < 2; ++ch) {
      samples[ch].resize(kFrames);
      doubles[ch].resize(kFrames);
      for (UInt32 i = 0; i < kFrames; ++i) {
        samples[ch][i] = float(0.7 * std::sin(0.01 * i * (ch + 1)));
        doubles[ch][i] = samples[ch][i];
      }
    }
  }
};
Input gInput;

// The host hands the unit its own input buffers instead of copying.
OSStatus ProvideInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                      AudioBufferList* list) {
  for (UInt32 j = 0; j < list->mNumberBuffers && j < 2; ++j) list->mBuffers[j].mData = gInput.samples[j].data();
  return noErr;
}

void ProcessAudioAlone(benchmark::State& state) {
  Quillon plug;
  plug.SetMaxBlockSize(int(kFrames));
  plug.OnReset();
  plug.NotifyAllParameters();
  const auto workload = Workload(state.range(0));
  if (workload == kHeld) {
    plug.GetParam(int(kTrigger))->SetValue(1.0);
    plug.OnParameterChange(int(kTrigger));
  }
  long block = 0;
  std::vector<double> out[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
  double* ins[2] = {gInput.doubles[0].data(), gInput.doubles[1].data()};
  double* outs[2] = {out[0].data(), out[1].data()};
  for (auto _ : state) {
    if (workload == kNotes) {
      const auto [status, offset] = NoteFor(block++);
      if (status) plug.OnMidiMessage(MidiMessage{offset, status, 60, 100});
    }
    plug.ProcessAudio(ins, outs, int(kFrames));
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// The component from the bundle, registered and opened as a host does; null
// (and the benchmark skipped) without the bundle.
AudioUnit OpenBundleUnit(benchmark::State& state, Component* component) {
  const char* path = QUILLON_COMPONENT_DIR;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                         CFIndex(std::strlen(path)), true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  void* entry = bundle ? CFBundleGetFunctionPointerForName(bundle, CFSTR("Quillon_Entry")) : nullptr;
  if (!entry) {
    state.SkipWithError("no component bundle");
    return nullptr;
  }
  ComponentDescription description = {0x61756D66, 0x4B73716E, 0x4B736E64, 0, 0};  // aumf Ksqn Ksnd
  *component = RegisterComponent(&description, reinterpret_cast<ComponentRoutineUPP>(entry), 0, nullptr, nullptr,
                                 nullptr);
  AudioUnit unit = nullptr;
  OpenAComponent(*component, &unit);
  return unit;
}

// Prepares an opened unit to render blocks of kFrames pulled from gInput, as a host does before its first render.
void StartRendering(AudioUnit unit) {
  AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &kFrames,
                       sizeof(kFrames));
  const AURenderCallbackStruct callback = {ProvideInput, nullptr};
  AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                       sizeof(callback));
  AudioUnitInitialize(unit);
}

// Uninitializes and closes the unit and unregisters its component.
void CloseBundleUnit(AudioUnit unit, Component component) {
  AudioUnitUninitialize(unit);
  CloseComponent(unit);
  UnregisterComponent(component);
}

// A host's stereo output buffers and time stamp; Render() renders one block into them and advances the stamp.
struct HostOutput {
  std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
  struct {
    UInt32 count;
    UInt32 pad;
    AudioBuffer buffers[2];
  } list = {2, 0, {{1, kFrames * 4, out[0].data()}, {1, kFrames * 4, out[1].data()}}};
  AudioTimeStamp stamp{};

  HostOutput() { stamp.mFlags = kAudioTimeStampSampleTimeValid; }
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;
  OSStatus Render(AudioUnit unit) {
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status =
        AudioUnitRender(unit, &flags, &stamp, 0, kFrames, reinterpret_cast<AudioBufferList*>(&list));
    stamp.mSampleTime += kFrames;
    return status;
  }
};

void AudioUnitRenderThroughEntry(benchmark::State& state) {
  Component component = nullptr;
  AudioUnit unit = OpenBundleUnit(state, &component);
  if (!unit) return;
  const AudioStreamBasicDescription format = au::FloatStreamFormat(44100.0, 2);
  AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof(format));
  AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof(format));
  StartRendering(unit);
  const auto workload = Workload(state.range(0));
  if (workload == kHeld) AudioUnitSetParameter(unit, kTrigger, kAudioUnitScope_Global, 0, 1.0f, 0);
  long block = 0;

  HostOutput host;
  for (auto _ : state) {
    if (workload == kNotes) {
      const auto [status, offset] = NoteFor(block++);
      if (status) MusicDeviceMIDIEvent(unit, status, 60, 100, UInt32(offset));
    }
    if (host.Render(unit) != noErr) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(host.out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  CloseBundleUnit(unit, component);
}

// A burst of MIDI events sent before one block, in ascending, descending or
// shuffled offset order, then the block that takes the first of them.  Each
// event goes through MusicDeviceMIDIEvent into the plug-in's queue; the goal
// for 200000 events in any order is well under 0.1 s.
enum BurstOrder : int { kAscending = 0, kDescending = 1, kShuffled = 2 };

void MidiBurstBeforeABlock(benchmark::State& state) {
  Component component = nullptr;
  AudioUnit unit = OpenBundleUnit(state, &component);
  if (!unit) return;
  StartRendering(unit);
  const auto count = UInt32(state.range(0));
  std::vector<UInt32> offsets(count);
  for (UInt32 i = 0; i < count; ++i) offsets[i] = state.range(1) == kDescending ? count - 1 - i : i;
  if (state.range(1) == kShuffled) {
    unsigned seed = 1;
    for (UInt32 i = count; i > 1; --i) {
      seed = seed * 1103515245u + 12345u;
      std::swap(offsets[i - 1], offsets[(seed >> 8) % i]);
    }
  }
  HostOutput host;
  for (auto _ : state) {
    state.PauseTiming();
    AudioUnitReset(unit, kAudioUnitScope_Global, 0);  // an empty queue of one block's size
    state.ResumeTiming();
    for (UInt32 i = 0; i < count; ++i) MusicDeviceMIDIEvent(unit, i % 2 ? 0x80 : 0x90, 60, 100, offsets[i]);
    if (host.Render(unit) != noErr) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(host.out[0].data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  CloseBundleUnit(unit, component);
}

// The base's own share of a render: the adapter's per-channel attach calls,
// the float-to-double input copy and the double-to-float output copy around a
// processor that does nothing.
class SilentPlugin final : public PluginBase {
public:
  SilentPlugin() : PluginBase(0, "2-2", 0, "Silent", "", "Bench", 0x10000, 1, 1, 0, false, false, false, kApiAU) {}
  void ProcessAudio(double**, double**, int) override {}
  void BeginInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int, double) override {}
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfPresetChange() override {}
  int32_t GetSamplePosition() override { return 0; }
  double GetHostTempo() override { return 120.0; }
  void GetTimeSignature(int*, int*) override {}
  void GetTransportInfo(TransportInfo*) override {}
  void ResizeEditor(int, int) override {}
  bool SendMidiMessage(const MidiMessage&) override { return false; }
};

void BaseConversions(benchmark::State& state) {
  SilentPlugin plug;
  plug.SetMaxBlockSize(int(kFrames));
  plug.SetInputsConnected(0, 2, true);
  plug.SetOutputsConnected(0, 2, true);
  std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
  for (auto _ : state) {
    for (int ch = 0; ch < 2; ++ch) {
      const float* in = gInput.samples[ch].data();
      float* destination = out[ch].data();
      plug.AttachInputs(ch, 1, &in, int(kFrames));
      plug.AttachOutputs(ch, 1, &destination);
    }
    plug.RunBlock(int(kFrames));
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

BENCHMARK(BaseConversions)->MinTime(1.0);
BENCHMARK(ProcessAudioAlone)->ArgName("workload")->Arg(kNotes)->Arg(kHeld)->MinTime(1.0);
BENCHMARK(AudioUnitRenderThroughEntry)->ArgName("workload")->Arg(kNotes)->Arg(kHeld)->MinTime(1.0);
BENCHMARK(MidiBurstBeforeABlock)
    ->ArgNames({"events", "order"})
    ->ArgsProduct({{20000, 200000}, {kAscending, kDescending, kShuffled}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* args : {"workload:0", "workload:1"}) {
    const auto alone = reporter.mTimes.find(std::string("ProcessAudioAlone/") + args);
    const auto entry = reporter.mTimes.find(std::string("AudioUnitRenderThroughEntry/") + args);
    if (alone == reporter.mTimes.end() || entry == reporter.mTimes.end() || !(alone->second > 0.0)) continue;
    std::printf("adapter overhead, %s: AudioUnitRender / ProcessAudio = %.3f (goal <= 1.25)\n",
                args[9] == '0' ? "notes" : "held", entry->second / alone->second);
  }
  benchmark::Shutdown();
  return 0;
}
