// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The live engine's threads at once, as the program runs them: the audio
// thread renders and records, the window's thread queues keyboard notes and
// the sound system's MIDI thread its own, the recorder's thread writes, and
// a rate change suspends the audio thread and lets it go on.  CI also runs
// this under ThreadSanitizer.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/editor/LiveEngine.h"
#include "apps/editor/Recorder.h"
#include "apps/render/HostedUnit.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LiveConcurrency, AudioKeyboardMidiRecorderAndSuspension) {
  const fs::path dir = fs::path(testing::TempDir()) / ("quillon-live-concurrency-" + std::to_string(getpid()));
  fs::create_directories(dir);
  HostedUnit unit;
  std::string reason;
  ASSERT_TRUE(unit.Load(QUILLON_COMPONENT_DIR, reason)) << reason;
  LiveEngine engine(unit);
  ASSERT_TRUE(engine.Prepare(48000.0, LiveMaterial::Demo, reason)) << reason;
  Recorder recorder;
  ASSERT_TRUE(recorder.Open((dir / "rec.wav").string(), 48000, reason)) << reason;
  engine.SetRecorder(&recorder);

  std::atomic<bool> go{false}, stop{false};
  std::atomic<int64_t> periods{0};
  std::thread audio([&] {
    std::vector<float> outL(256), outR(256);
    while (!go) std::this_thread::yield();
    while (!stop) {
      engine.Process(nullptr, nullptr, outL.data(), outR.data(), 256, nullptr);
      periods.fetch_add(1);
    }
  });
  std::thread keyboard([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; !stop; ++i) {
      engine.QueueKeyboard(i % 2 ? 0x80 : 0x90, 64, 100);
      std::this_thread::sleep_for(100us);
    }
  });
  std::thread midi([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; !stop; ++i) {
      engine.QueueIncoming(i % 2 ? 0x80 : 0x90, 67, 90);
      std::this_thread::sleep_for(150us);
    }
  });
  int64_t played = 0;
  go = true;
  for (int round = 0; round < 5; ++round) {
    while (periods.load() < 50 * (round + 1)) std::this_thread::sleep_for(1ms);
    engine.Suspend();
    // Suspended: periods play silence without touching the unit or the
    // recording, and the engine may be prepared again, as for a new rate.
    // (Three more periods are played in silence while it is suspended.)
    const int64_t frames = engine.FramesPlayed();
    const int64_t suspendedAt = periods.load();
    while (periods.load() < suspendedAt + 3) std::this_thread::yield();
    EXPECT_EQ(engine.FramesPlayed(), frames);
    if (round == 2) {
      ASSERT_TRUE(engine.Prepare(44100.0, LiveMaterial::Demo, reason)) << reason;
      played += frames;  // counting starts again
    }
    engine.Resume();
  }
  stop = true;
  audio.join();
  keyboard.join();
  midi.join();
  engine.SetRecorder(nullptr);
  ASSERT_TRUE(recorder.Finish(reason)) << reason;
  EXPECT_EQ(recorder.FramesWritten() + recorder.FramesDropped(), played + engine.FramesPlayed());
  EXPECT_EQ(recorder.FramesDropped(), 0);
  EXPECT_EQ(engine.Failures(), 0);
  fs::remove_all(dir);
}

// A write that fails (the file-size limit here, as a full disk) while the
// audio thread goes on pushing: the window's thread sees the failure and
// finishes the recording with the audio still running, as the program does.
TEST(LiveConcurrency, ARecordingThatFailsIsFinishedWhileTheAudioGoesOn) {
  const fs::path dir = fs::path(testing::TempDir()) / ("quillon-live-failing-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  HostedUnit unit;
  std::string reason;
  ASSERT_TRUE(unit.Load(QUILLON_COMPONENT_DIR, reason)) << reason;
  LiveEngine engine(unit);
  ASSERT_TRUE(engine.Prepare(48000.0, LiveMaterial::Demo, reason)) << reason;
  Recorder recorder;
  ASSERT_TRUE(recorder.Open((dir / "rec.wav").string(), 48000, reason)) << reason;
  struct rlimit small = before;
  small.rlim_cur = 100000;  // bytes: about a third of a second of 24-bit stereo
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  engine.SetRecorder(&recorder);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> periods{0};
  std::thread audio([&] {
    std::vector<float> outL(256), outR(256);
    while (!stop) {
      engine.Process(nullptr, nullptr, outL.data(), outR.data(), 256, nullptr);
      periods.fetch_add(1);
    }
  });
  while (!recorder.WriteFailed()) std::this_thread::sleep_for(1ms);
  const bool kept = recorder.Finish(reason);
  const int64_t finishedAt = periods.load();
  while (periods.load() < finishedAt + 10) std::this_thread::yield();  // pushes after the end change nothing
  stop = true;
  audio.join();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(kept);
  EXPECT_NE(reason.find("what was recorded before is kept"), std::string::npos) << reason;
  EXPECT_TRUE(fs::exists(dir / "rec.wav"));
  EXPECT_LE(fs::file_size(dir / "rec.wav"), 100000u);
  engine.SetRecorder(nullptr);
  fs::remove_all(dir);
}
