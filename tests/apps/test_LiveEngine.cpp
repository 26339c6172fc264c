// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The live engine on its own, through the built component: how a period is
// cut into slices changes no sample (MIDI at its frame, the demo's pattern
// across its loop), and a period allocates nothing, recording or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apps/editor/FileLoop.h"
#include "apps/editor/LiveEngine.h"
#include "apps/editor/Recorder.h"
#include "apps/render/HostedUnit.h"
#include "support/AllocationCounter.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000.0;

// A folder of the test's own, removed however the test ends.
struct ScopedFolder {
  explicit ScopedFolder(const std::string& prefix)
      : path(fs::path(testing::TempDir()) / (prefix + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~ScopedFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// The period's messages, from a list with offsets in frames from the start
// of the run.
class ListFeed final : public LiveMidiFeed {
public:
  ListFeed(const std::vector<LiveMidi>& all, int64_t start, uint32_t frames) : mAll(all), mStart(start), mEnd(start + frames) {
    while (mNext < mAll.size() && mAll[mNext].mOffset < mStart) ++mNext;
  }
  bool Next(LiveMidi& message) override {
    if (mNext >= mAll.size() || mAll[mNext].mOffset >= mEnd) return false;
    message = mAll[mNext++];
    message.mOffset = static_cast<uint32_t>(message.mOffset - mStart);
    return true;
  }

private:
  const std::vector<LiveMidi>& mAll;
  int64_t mStart, mEnd;
  std::size_t mNext = 0;
};

struct Played {
  std::vector<float> left, right;
};

// `total` frames in periods of `period`, the inputs a known signal.
Played Play(LiveMaterial material, uint32_t period, int64_t total, const std::vector<LiveMidi>& notes) {
  HostedUnit unit;
  std::string reason;
  Played run;
  if (!unit.Load(QUILLON_COMPONENT_DIR, reason)) {
    ADD_FAILURE() << reason;
    return run;
  }
  LiveEngine engine(unit);
  if (!engine.Prepare(kRate, material, reason)) {
    ADD_FAILURE() << reason;
    return run;
  }
  std::vector<float> inL(period), inR(period);
  run.left.resize(static_cast<std::size_t>(total));
  run.right.resize(static_cast<std::size_t>(total));
  for (int64_t at = 0; at < total; at += period) {
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(period, total - at));
    for (uint32_t i = 0; i < n; ++i) {
      inL[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(at + i)));
      inR[i] = static_cast<float>((at + i) % 101) / 202.0f;
    }
    ListFeed feed(notes, at, n);
    engine.Process(inL.data(), inR.data(), run.left.data() + at, run.right.data() + at, n, &feed);
  }
  return run;
}

int Differences(const Played& a, const Played& b) {
  int wrong = 0;
  for (std::size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
    wrong += a.left[i] != b.left[i] || a.right[i] != b.right[i];
  return wrong + static_cast<int>(a.left.size() != b.left.size());
}

}  // namespace

// Periods longer than the unit's slice, odd ones and short ones give the
// same samples: notes reach the unit at their frame wherever the slices fall,
// and the demo's pattern goes on across the end of its loop.
TEST(LiveEngine, HowPeriodsAreSlicedChangesNoSample) {
  const std::vector<LiveMidi> notes = {{0x90, 60, 100, 1000},  {0x80, 60, 0, 5000},  {0x90, 62, 80, 6143},
                                       {0x90, 64, 80, 6144},  {0x80, 62, 0, 9000},  {0x80, 64, 0, 9001},
                                       {0xC0, 3, 0, 9100},    {0x90, 65, 127, 11000}, {0x80, 65, 0, 11500}};
  const Played reference = Play(LiveMaterial::Inputs, 256, 12288, notes);
  double energy = 0;
  for (float s : reference.left) energy += static_cast<double>(s) * s;
  ASSERT_GT(energy, 1.0) << "the notes opened no gate";
  for (uint32_t period : {5000u, 4096u, 333u, 64u}) {
    SCOPED_TRACE(period);
    EXPECT_EQ(Differences(Play(LiveMaterial::Inputs, period, 12288, notes), reference), 0);
  }
  // Seven seconds of the demo: its six-second loop ends inside a period.
  const int64_t demo = static_cast<int64_t>(7.0 * kRate);
  const Played demoReference = Play(LiveMaterial::Demo, 256, demo, {});
  EXPECT_EQ(Differences(Play(LiveMaterial::Demo, 4999, demo, {}), demoReference), 0);
  // The second round of the loop plays its notes as the first did (the
  // first round's last release still sounds into it, so the samples differ).
  const int64_t loop = static_cast<int64_t>(6.0 * kRate);
  double first = 0, second = 0;
  for (int64_t i = 0; i < demo - loop; ++i) {
    first += static_cast<double>(demoReference.left[i]) * demoReference.left[i];
    second += static_cast<double>(demoReference.left[loop + i]) * demoReference.left[loop + i];
  }
  EXPECT_GT(first, 1.0);
  EXPECT_NEAR(second / first, 1.0, 0.05);
}

// MIDI from outside reaches the unit on top of the demo's own notes: a note
// held through the pattern's gaps keeps the gate open there.
TEST(LiveEngine, MidiPlaysOnTopOfTheDemo) {
  const int64_t frames = static_cast<int64_t>(2.0 * kRate);
  const Played alone = Play(LiveMaterial::Demo, 256, frames, {});
  const Played held = Play(LiveMaterial::Demo, 256, frames, {{0x90, 72, 100, 0}});
  double quiet = 0, filled = 0;
  for (int64_t i = 0; i < frames; ++i) {
    quiet += static_cast<double>(alone.left[i]) * alone.left[i];
    filled += static_cast<double>(held.left[i]) * held.left[i];
  }
  EXPECT_GT(filled, quiet * 1.2);
}

// Keyboard notes, MIDI from the sound system, the demo or the inputs, and
// the recording: a period allocates nothing.
TEST(LiveEngine, APeriodAllocatesNothing) {
  const fs::path dir = fs::path(testing::TempDir()) / ("quillon-live-engine-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (LiveMaterial material : {LiveMaterial::Inputs, LiveMaterial::Demo, LiveMaterial::File}) {
    SCOPED_TRACE(static_cast<int>(material));
    HostedUnit unit;
    std::string reason;
    ASSERT_TRUE(unit.Load(QUILLON_COMPONENT_DIR, reason)) << reason;
    LiveEngine engine(unit);
    engine.SetFile(std::vector<float>(2 * 3000, 0.25f));
    ASSERT_TRUE(engine.Prepare(kRate, material, reason)) << reason;
    Recorder recorder;
    ASSERT_TRUE(recorder.Open((dir / "rec.wav").string(), static_cast<int>(kRate), reason)) << reason;
    engine.SetRecorder(&recorder);
    std::vector<float> in(4096, 0.1f), outL(4096), outR(4096);
    const std::vector<LiveMidi> notes = {{0x90, 60, 100, 10}, {0x80, 60, 0, 3000}, {0xB0, 7, 100, 3001}};
    // Once before counting: each thread's first call sets up what it keeps.
    ListFeed warm(notes, 0, 256);
    engine.Process(in.data(), in.data(), outL.data(), outR.data(), 256, &warm);

    allocation_counter::gAllocations = 0;
    allocation_counter::gCounting = true;
    for (int round = 0; round < 20; ++round) {
      engine.QueueKeyboard(0x90, 64, 100);
      engine.QueueIncoming(0x80, 64, 0);
      ListFeed feed(notes, 0, 4096);
      engine.Process(in.data(), in.data(), outL.data(), outR.data(), 4096, &feed);
      engine.ProcessInterleaved(in.data(), outL.data(), 1024, nullptr);
    }
    allocation_counter::gCounting = false;
    EXPECT_EQ(allocation_counter::gAllocations.load(), 0);
    engine.SetRecorder(nullptr);
    ASSERT_TRUE(recorder.Finish(reason)) << reason;
    EXPECT_EQ(recorder.FramesWritten(), 256 + 20 * (4096 + 1024));
  }
  fs::remove_all(dir);
}

// The looped file: made stereo and brought to the sound system's rate, or
// refused with a reason.
TEST(LiveEngine, TheLoopedFileIsReadWholeAtTheRate) {
  const ScopedFolder folder("quillon-live-loop-");
  const fs::path& dir = folder.path;
  auto write = [&](const char* name, int channels, int rate, int frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((dir / name).c_str(), SFM_WRITE, &info);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels), 0.25f);
    for (int i = 0; i < frames; ++i) samples[static_cast<std::size_t>(i * channels)] = 0.5f;
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
  };
  write("mono.wav", 1, 48000, 4800);
  write("slow.wav", 2, 44100, 44100);
  write("three.wav", 3, 48000, 100);
  write("empty.wav", 2, 48000, 0);
  mkfifo((dir / "fifo.wav").c_str(), 0600);
  // Ten minutes at 8 kHz would need 3.7 GB at 768 kHz: more than a loop may take.
  {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((dir / "long.wav").c_str(), SFM_WRITE, &info);
    const std::vector<short> silence(8000 * 600);
    sf_write_short(file, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_close(file);
  }

  std::vector<float> loop;
  std::string reason;
  ASSERT_TRUE(LoadLoop((dir / "mono.wav").string(), 48000, loop, reason)) << reason;
  ASSERT_EQ(loop.size(), 2u * 4800);
  EXPECT_EQ(loop[0], 0.5f);
  EXPECT_EQ(loop[1], 0.5f);  // the one channel on both sides
  ASSERT_TRUE(LoadLoop((dir / "slow.wav").string(), 48000, loop, reason)) << reason;
  EXPECT_NEAR(static_cast<double>(loop.size()) / 2, 48000, 2);
  EXPECT_NEAR(loop[2 * 24000], 0.5f, 1e-3);
  EXPECT_NEAR(loop[2 * 24000 + 1], 0.25f, 1e-3);

  // Read and converted a piece at a time: the same as converting it whole.
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((dir / "sine.wav").c_str(), SFM_WRITE, &info);
    std::vector<float> sine(2 * 200000);
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = 0.5f * static_cast<float>(std::sin(0.01 * static_cast<double>(i / 2)));
    sf_writef_float(file, sine.data(), 200000);
    sf_close(file);
    std::vector<float> whole(2 * 220000);
    SRC_DATA data{};
    data.data_in = sine.data();
    data.input_frames = 200000;
    data.data_out = whole.data();
    data.output_frames = 220000;
    data.src_ratio = 48000.0 / 44100.0;
    ASSERT_EQ(src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 2), 0);
    ASSERT_TRUE(LoadLoop((dir / "sine.wav").string(), 48000, loop, reason)) << reason;
    ASSERT_EQ(loop.size(), 2 * static_cast<std::size_t>(data.output_frames_gen));
    double worst = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(loop[i] - whole[i])));
    EXPECT_LT(worst, 1e-6);
  }

  const struct {
    const char* name;
    const char* reason;
  } refused[] = {{"missing.wav", "No such file"},
                 {"fifo.wav", "not a regular file"},
                 {"three.wav", "has 3 channels; at most two are played"},
                 {"empty.wav", "holds no audio"}};
  reason.clear();
  EXPECT_FALSE(LoadLoop((dir / "long.wav").string(), 768000, loop, reason));
  EXPECT_NE(reason.find("more than a loop may take (2 GiB)"), std::string::npos) << reason;
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    reason.clear();
    EXPECT_FALSE(LoadLoop((dir / r.name).string(), 48000, loop, reason));
    EXPECT_NE(reason.find(r.reason), std::string::npos) << reason;
  }
}
