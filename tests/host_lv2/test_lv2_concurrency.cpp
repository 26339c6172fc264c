// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// LV2 allows save() on another thread while run() runs.  run() takes no lock
// a host thread may hold: it finishes with changed controls and MIDI while
// another thread holds the plug-in lock, and under ThreadSanitizer saves
// running beside it show nothing shared without synchronisation.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/state/state.h>

#include "DirectInstance.h"

using lv2test::DirectInstance;

namespace {

constexpr uint32_t kFrames = 256;

// One run with a changed control and a note on or off.
void RunOnce(DirectInstance& lv2, long round) {
  lv2_atom_sequence_clear(lv2.sequence);
  lv2.Append(round % kFrames, {uint8_t(round % 2 ? 0x80 : 0x90), 60, 100});
  lv2.controls[Quillon::kAttackTime] = float(round % 40);
  lv2.controls[Quillon::kSustainLevel] = float(50 + round % 50);
  lv2.plug->Run(kFrames);
}

TEST(LV2Concurrency, RunFinishesWhileAnotherThreadHoldsThePluginLock) {
  DirectInstance lv2(kFrames);
  ASSERT_NE(lv2.plug, nullptr);
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    std::lock_guard lock(lv2.plug->Mutex());
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  auto runs = std::async(std::launch::async, [&] {
    for (long round = 0; round < 50; ++round) RunOnce(lv2, round);
  });
  // A run() that takes the lock waits until it is released: seconds mean it did.
  const bool finished = runs.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  release.set_value();
  holder.join();
  runs.wait();
  EXPECT_TRUE(finished) << "run() waited for the plug-in lock";
  EXPECT_EQ(lv2.Processor().GetParam(Quillon::kAttackTime)->Value(), 49 % 40);
}

LV2_State_Status StoreCopy(LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t) {
  auto* values = static_cast<std::vector<double>*>(handle);
  values->assign(size / sizeof(double), 0.0);
  std::memcpy(values->data(), value, values->size() * sizeof(double));
  return LV2_STATE_SUCCESS;
}

TEST(LV2Concurrency, SavesWhileRunning) {
  DirectInstance lv2(kFrames);
  ASSERT_NE(lv2.plug, nullptr);
  constexpr long kRuns = 3000;
  std::atomic<bool> running{true};
  std::atomic<long> saves{0};
  std::atomic<long> bad{0};
  std::thread saver([&] {
    std::vector<double> values;
    // At least a few saves, however quickly the runs finish.
    while (running.load() || saves.load() < 20) {
      if (lv2.plug->SaveStateTo(&StoreCopy, &values) != LV2_STATE_SUCCESS ||
          values.size() != std::size_t(Quillon::kNumParams))
        ++bad;
      // Each value saved is one the port gave.
      else if (!(values[Quillon::kAttackTime] >= 0 && values[Quillon::kAttackTime] < 40 &&
                 values[Quillon::kSustainLevel] >= 50 && values[Quillon::kSustainLevel] < 100))
        ++bad;
      ++saves;
    }
  });
  for (long round = 0; round < kRuns; ++round) {
    RunOnce(lv2, round);
    for (uint32_t i = 0; i < kFrames; ++i)
      if (!(std::fabs(lv2.outL[i]) <= 0.25f)) ++bad;
  }
  running = false;
  saver.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(saves.load(), 20);
}

}  // namespace
