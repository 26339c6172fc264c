// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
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
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <lv2/atom/util.h>
#include <lv2/state/state.h>

#include "plugin/Quillon.h"
#include "tests/host_lv2/DirectInstance.h"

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
  lv2test::DirectInstance lv2(kFrames);
  if (!lv2.plug) {
    state.SkipWithError("the plug-in did not instantiate");
    return;
  }
  PluginLV2* plug = lv2.plug.get();
  plug->ChangeMaxBlockSize(int(kFrames));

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
    lv2_atom_sequence_clear(lv2.sequence);
    for (int k = 0; k < 4; ++k) lv2.Append(k * 60, uint8_t(k % 2 ? 0x80 : 0x90));
    lv2.controls[Quillon::kAttackTime] = float(run % 40);
    lv2.controls[Quillon::kSustainLevel] = float(50 + run % 40);
    ++run;
    const auto start = std::chrono::steady_clock::now();
    lv2.Run(kFrames);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    benchmark::DoNotOptimize(lv2.outL.data());
  }
  stop = true;
  for (std::thread& t : threads) t.join();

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
