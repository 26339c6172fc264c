// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Once a reset has sized the MIDI queue for the block size, processing, MIDI
// delivery, parameter changes and further resets at that block size must not
// touch the heap.  This binary replaces the global operator new and delete to
// count allocations while counting is switched on.

#include <gtest/gtest.h>

#include "QuillonHarness.h"
#include "support/AllocationCounter.h"

using allocation_counter::gAllocations;
using allocation_counter::gCounting;

namespace {

using Q = Quillon;

TEST(QuillonAllocations, TheCounterSeesAllocations) {
  gAllocations = 0;
  gCounting = true;
  int* volatile p = new int(7);  // kept, so an optimiser may not leave the pair out
  gCounting = false;
  delete p;
  EXPECT_EQ(gAllocations.load(), 1);
}

TEST(QuillonAllocations, NoneWhileProcessingWithMidiAfterReset) {
  QuillonHarness h;  // sized for 512-frame blocks and reset
  h.Set(Q::kAttackTime, 2);
  h.Set(Q::kDecayTime, 3);
  h.Set(Q::kReleaseTime, 4);
  h.Set(Q::kVelocity, 1);
  h.Set(Q::kAftertouch, 1);
  h.Process(QuillonHarness::kBlock);

  gAllocations = 0;
  gCounting = true;
  for (int block = 0; block < 4000; ++block) {
    // Up to a few hundred messages per block, some due in later blocks: the
    // queue never holds more than its block-sized capacity.
    const int burst = block % 100 == 0 ? 300 : 8;
    for (int k = 0; k < burst; ++k) {
      const int offset = (block * 131 + k * 97) % 900 - 10;
      switch (k % 4) {
        case 0: h.NoteOn(offset, 1 + (k * 13) % 127, k % 128, k % 16); break;
        case 1: h.NoteOff(offset, k % 128); break;
        case 2: h.Pressure(offset, (block + k) % 128); break;
        default: h.NoteOn(offset, 0); break;
      }
    }
    switch (block % 50) {
      case 10: h.Set(Q::kInverse, (block / 50) % 2); break;
      case 20: h.Set(Q::kAttackShape, (block / 50) % 3); break;
      case 30: h.Set(Q::kReleaseShape, (block / 50) % 3); break;
      case 40: h.Set(Q::kTrigger, (block / 50) % 2); break;
      case 45: h.Set(Q::kReset, (block / 50) % 2); break;
      case 48: h.plugin.OnReset(); break;  // same block size: the queue is only emptied
      default: break;
    }
    h.Process(QuillonHarness::kBlock);
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(h.plugin.Queue().Capacity(), 512);  // never needed to grow
}

}  // namespace
