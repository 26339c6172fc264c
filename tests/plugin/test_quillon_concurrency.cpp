// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// A host that renders through the direct render function runs ProcessAudio
// without the plug-in lock, while its other threads (holding that lock) send
// MIDI, automate parameters, reset and restore the state.  Run under
// ThreadSanitizer this shows the processor's state is kept apart; everywhere
// it checks that every output stays a sane multiple of the input.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "QuillonHarness.h"
#include "state/StateChunk.h"

namespace {

using Q = Quillon;

TEST(QuillonConcurrency, RenderingWithoutThePluginLockWhileHandlersRun) {
  QuillonHarness h;
  h.Set(Q::kAttackTime, 1);
  h.Set(Q::kDecayTime, 1);
  h.Set(Q::kReleaseTime, 1);
  h.Set(Q::kAftertouch, 1);
  StateChunk saved;
  ASSERT_TRUE(h.plugin.SerializeParams(&saved));

  // The audio thread renders at least kBlocks blocks and goes on until the host
  // thread has made all its kRounds calls.
  constexpr int kBlocks = 2000;
  constexpr long kRounds = 20000;
  constexpr int kFrames = 128;
  std::atomic<bool> hostDone{false};
  std::atomic<long> bad{0};
  long blocks = 0;

  std::thread audio([&] {
    double* ins[2] = {h.in[0].data(), h.in[1].data()};
    double* outs[2] = {h.out[0].data(), h.out[1].data()};
    for (; blocks < kBlocks || !hostDone; ++blocks) {
      h.plugin.ProcessAudio(ins, outs, kFrames);
      for (int i = 0; i < kFrames; ++i) {
        // Inputs are 1.0 and 0.5; every gain lies in [0, 1].
        const double left = h.out[0][i], right = h.out[1][i];
        if (!(left >= 0.0 && left <= 1.0 + 1e-12) || !(std::fabs(right - 0.5 * left) <= 1e-12)) ++bad;
      }
    }
  });

  std::thread host([&] {
    Quillon& q = h.plugin;
    for (long round = 0; round < kRounds; ++round) {
      std::lock_guard<std::recursive_mutex> lock(q.Mutex());
      switch (round % 9) {
        case 0:
        case 1:
          q.OnMidiMessage(MidiMessage::MakeNoteOn(60, 100, static_cast<int>(round % 200), 0));
          break;
        case 2:
          q.OnMidiMessage(MidiMessage::MakeNoteOff(60, static_cast<int>(round % 300), 0));
          break;
        case 3:
          // A burst larger than the queue: it grows while the block runs.
          if (round % 900 == 3) {
            for (int k = 0; k < 700; ++k) q.OnMidiMessage(MidiMessage::MakeNoteOn(61, 90, k % 150, 0));
            for (int k = 0; k < 700; ++k) q.OnMidiMessage(MidiMessage::MakeNoteOff(61, k % 150, 0));
          }
          break;
        case 4:
          h.Set(static_cast<int>(round % Quillon::kNumParams), static_cast<double>(round % 3));
          break;
        case 5:
          h.Set(Q::kSustainLevel, static_cast<double>(round % 101));
          break;
        case 6:
          if (round % 90 == 6) q.OnReset();
          break;
        case 7:
          if (round % 180 == 7) q.UnserializeParams(saved, 0);
          break;
        default: {
          MidiMessage pressure;
          pressure.status = 0xD0;
          pressure.data1 = static_cast<uint8_t>(round % 128);
          q.OnMidiMessage(pressure);
          break;
        }
      }
    }
    hostDone = true;
  });

  audio.join();
  host.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(blocks, kBlocks);
}

}  // namespace
