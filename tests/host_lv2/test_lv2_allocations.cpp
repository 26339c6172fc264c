// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 build of the plug-in class.  After activation, run() with MIDI
// events, control changes and runs longer than the block size, and its
// notification port connected, must not touch the heap.  This binary replaces the global operator new and delete to count
// allocations while counting is on.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DirectInstance.h"
#include "plugin/Quillon.h"
#include "support/AllocationCounter.h"

using allocation_counter::gAllocations;
using allocation_counter::gCounting;

namespace {

using lv2test::DirectInstance;
constexpr uint32_t kRun = 3000;  // longer than the default block size

TEST(LV2Allocations, NoneInRunWithMidiAfterActivation) {
  DirectInstance lv2(kRun);
  ASSERT_NE(lv2.plug, nullptr);
  int messages = 0;
  gAllocations = 0;
  gCounting = true;
  for (int run = 0; run < 200; ++run) {
    lv2_atom_sequence_clear(lv2.sequence);
    for (int k = 0; k < 40; ++k)
      lv2.Append((run * 37 + k * 71) % kRun, static_cast<uint8_t>(k % 3 == 2 ? 0xD0 : (k % 2 ? 0x80 : 0x90)));
    lv2.controls[Quillon::kAttackTime] = static_cast<float>(run % 50);
    lv2.controls[Quillon::kInverse] = static_cast<float>(run % 2);
    lv2.Run(run % 5 == 0 ? 1 : kRun);
    messages += lv2.notify->atom.size > sizeof(LV2_Atom_Sequence_Body);
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_GT(messages, 100) << "the notification port was written";
}

// More events at one frame than the queue holds: the queue does not grow
// inside run(); what fits plays, the rest is dropped.
TEST(LV2Allocations, NoneForABurstLargerThanTheQueue) {
  DirectInstance lv2(kRun);
  ASSERT_NE(lv2.plug, nullptr);
  for (int k = 0; k < 5000; ++k) ASSERT_TRUE(lv2.Append(10, 0x90));
  gAllocations = 0;
  gCounting = true;
  lv2.Run(512);
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_GT(lv2.outL[511], 0.0f);  // the notes that fitted opened the envelope
}

}  // namespace

namespace {

// The same plug-in class, built against the LV2 adapter: its interface code,
// and no editor (the LV2 user interface is a binary of its own).
TEST(LV2Build, ReportsTheLV2InterfaceCodeAndHasNoEditor) {
  std::unique_ptr<PluginAdapter> plug(CreatePlugin());
  EXPECT_EQ(plug->GetPluginApi(), kApiLV2);
  EXPECT_EQ(plug->Editor(), nullptr);
  EXPECT_EQ(plug->Description().uri, Quillon::kURI);
  EXPECT_EQ(plug->NumParams(), Quillon::kNumParams);
}

}  // namespace
