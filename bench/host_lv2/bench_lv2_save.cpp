// LV2 allows save() at the same time as run().  The worst and the 99.9th
// percentile time of run() on 256 frames, with notes and two changed control
// ports in every run, while 0, 1 or 2 host threads save the state as fast as
// they can.  A run() that waits for a save shows as a worst time far above
// the one without savers.  Times are of single calls, so run it on a machine
// that is otherwise quiet.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include "host_lv2/UridTable.h"
#include "plugin/Quillon.h"

namespace {

constexpr uint32_t kFrames = 256;

// A host's store function: copies the value, as a host keeps it.
LV2_State_Status StoreCopy(LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(handle);
  const auto* begin = static_cast<const uint8_t*>(value);
  bytes->assign(begin, begin + size);
  return LV2_STATE_SUCCESS;
}

void RunWhileSaving(benchmark::State& state) {
  const int savers = int(state.range(0));
  UridTable urids;
  const LV2_Feature* features[] = {urids.Feature(), nullptr};
  std::unique_ptr<PluginLV2> plug(static_cast<PluginLV2*>(
      PluginLV2::Instantiate(48000.0, features, []() -> PluginLV2* { return CreatePlugin(); })));
  plug->ChangeMaxBlockSize(int(kFrames));
  std::vector<float> in(kFrames, 0.5f), outL(kFrames), outR(kFrames);
  std::vector<float> controls(Quillon::kNumParams);
  for (int p = 0; p < Quillon::kNumParams; ++p) controls[p] = float(plug->GetParam(p)->Value());
  float gain = 0.0f;
  std::vector<uint64_t> storage(256);
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
  sequence->atom.type = urids.Map(LV2_ATOM__Sequence);
  const LV2_URID midiType = urids.Map(LV2_MIDI__MidiEvent);
  const auto capacity = static_cast<uint32_t>(storage.size() * 8 - sizeof(LV2_Atom));
  plug->ConnectPort(plug->AudioInPort(0), in.data());
  plug->ConnectPort(plug->AudioInPort(1), in.data());
  plug->ConnectPort(plug->AudioOutPort(0), outL.data());
  plug->ConnectPort(plug->AudioOutPort(1), outR.data());
  plug->ConnectPort(plug->EventPort(), sequence);
  plug->ConnectPort(plug->GainPort(), &gain);
  for (int p = 0; p < Quillon::kNumParams; ++p) plug->ConnectPort(plug->ControlPort(p), &controls[p]);
  plug->ActivatePorts();

  std::atomic<bool> stop{false};
  std::atomic<long> saves{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < savers; ++s) {
    threads.emplace_back([&] {
      std::vector<uint8_t> kept;
      while (!stop.load(std::memory_order_relaxed)) {
        plug->SaveStateTo(&StoreCopy, &kept);
        saves.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }

  std::vector<double> times;
  times.reserve(1 << 20);
  long run = 0;
  for (auto _ : state) {
    lv2_atom_sequence_clear(sequence);
    for (int k = 0; k < 4; ++k) {
      struct {
        LV2_Atom_Event event;
        uint8_t bytes[3];
      } e{{{k * 60}, {3, midiType}}, {uint8_t(k % 2 ? 0x80 : 0x90), 60, 100}};
      lv2_atom_sequence_append_event(sequence, capacity, &e.event);
    }
    controls[Quillon::kAttackTime] = float(run % 40);
    controls[Quillon::kSustainLevel] = float(50 + run % 40);
    ++run;
    const auto start = std::chrono::steady_clock::now();
    plug->Run(kFrames);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    benchmark::DoNotOptimize(outL.data());
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  plug->Deactivate();

  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["worst_us"] = times.back();
    state.counters["p999_us"] = times[std::min(times.size() - 1, times.size() * 999 / 1000)];
    state.counters["median_us"] = times[times.size() / 2];
  }
  state.counters["saves"] = double(saves.load());
}

BENCHMARK(RunWhileSaving)->ArgName("savers")->Arg(0)->Arg(1)->Arg(2)->Iterations(200000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
