// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The editor's user-interface thread ticking the headless host while the audio
// thread renders with notes and a host thread changes parameters: the curve
// points, the trace, the trigger light and the labels cross between the
// threads without a data race (CI runs this under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "tests/editor/QuillonEditorHarness.h"

TEST(EditorConcurrency, TickingWhileRenderingAndAutomating) {
  QuillonEditorHarness e;
  Quillon& plugin = e.h.plugin;
  std::atomic<bool> done{false};
  // The three threads start together, and each loop runs at least once, so
  // on a loaded machine the audio thread cannot finish before the others begin.
  std::latch start(3);

  std::thread audio([&] {
    std::vector<double> in(512, 0.5), out0(512), out1(512);
    double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out0.data(), out1.data()};
    start.arrive_and_wait();
    for (int block = 0; block < 400; ++block) {
      if (block % 20 == 0) plugin.OnMidiMessage(MidiMessage::MakeNoteOn(60, 100, block % 512, 0));
      if (block % 20 == 10) plugin.OnMidiMessage(MidiMessage::MakeNoteOff(60, 3, 0));
      plugin.ProcessAudio(ins, outs, 512);
    }
    done = true;
  });
  std::thread host([&] {
    start.arrive_and_wait();
    int i = 0;
    do {
      e.SetFromHost(Quillon::kSustainLevel, i % 101);
      e.SetFromHost(Quillon::kAttackShape, i % 3);
      e.SetFromHost(Quillon::kReleaseShape, (i + 1) % 3);
      e.SetFromHost(Quillon::kInverse, i % 2);
      e.SetFromHost(Quillon::kAttackTime, (i * 37) % 1000);
      ++i;
      std::this_thread::yield();
    } while (!done);
  });
  int ticks = 0;
  start.arrive_and_wait();
  do {
    e.gui->Tick();
    if (++ticks % 25 == 0) e.Click(330, 340);  // the trigger button, pressed and released
  } while (!done);
  audio.join();
  host.join();
  e.gui->Tick();
  EXPECT_GT(ticks, 0);
  for (const auto& curve : e.At<CurveDisplay>(kAttackCurve)->GetCurves()) EXPECT_EQ(curve.size(), 3u);
}
