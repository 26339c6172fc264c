// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The processing path of the base (connections, attaching buffers, running
// and passing blocks through) and the MIDI queue's steady state allocate
// nothing once the block size is set.  This binary replaces the global
// allocation functions with counting ones (tests/support), so it stays apart
// from the other core tests.

#include <vector>

#include <gtest/gtest.h>

#include "core/TestPlugin.h"
#include "support/AllocationCounter.h"

using allocation_counter::gAllocations;
using allocation_counter::gCounting;

TEST(NoAllocation, BlocksAndMidiInTheSteadyState) {
  TestPlugin plugin;
  plugin.SetMaxBlockSize(512);
  MidiQueue queue(1024, 1024);
  queue.SetBlockCapacity(512);
  std::vector<float> in0(512, 0.25f), in1(512, -0.5f), out0(512), out1(512);
  const float* ins[] = {in0.data(), in1.data()};
  float* outs[] = {out0.data(), out1.data()};
  double sum = 0.0;
  plugin.process = [&](double** in, double** out, int frames) {
    while (!queue.IsEmpty() && queue.Front().offset < frames) {
      sum += queue.Front().data2;
      queue.PopFront();
    }
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i) out[c][i] = 0.5 * in[c][i];
    queue.EndBlock(frames);
  };

  gAllocations = 0;
  gCounting = true;
  for (int block = 0; block < 3000; ++block) {
    const int frames = 64 + block % 449;
    for (int n = 0; n < 8; ++n) queue.Push(MidiMessage::MakeNoteOn(60, 100, (n * 97 + block) % 700, 0));
    plugin.SetInputsConnected(0, 2, true);
    plugin.SetOutputsConnected(0, 2, block % 5 != 0);
    plugin.AttachInputs(0, 2, ins, frames);
    plugin.AttachOutputs(0, 2, outs);
    if (block % 7 == 0) {
      plugin.PassThroughBlock(frames);
    } else {
      plugin.RunBlock(frames);
    }
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_GT(sum, 0.0);
  EXPECT_EQ(out1[0], -0.25f);
}
