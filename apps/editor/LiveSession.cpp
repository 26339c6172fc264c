// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/LiveSession.h"

#include <cstdio>
#include <chrono>
#include <cmath>
#include <ctime>

#include "apps/editor/FileLoop.h"
#include "apps/render/DemoMaterial.h"

int64_t AudioBackend::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// `start` is when the period began and `engineStart` when the engine was entered, so the
// difference of the two totals is the backend's own work. The first mCostCapacity periods are also
// kept one by one. The worst value is loaded and stored in two steps, which needs a single thread
// to call this.
void AudioBackend::Count(int64_t start, int64_t engineStart) {
  const int64_t now = Now();
  const int64_t spent = now - start;
  mEngineNanos.fetch_add(now - engineStart, std::memory_order_relaxed);
  mProcessNanos.fetch_add(spent, std::memory_order_relaxed);
  const int64_t period = mProcessPeriods.fetch_add(1, std::memory_order_relaxed);
  if (period < mCostCapacity) mCosts[period] = spent;
  if (spent > mProcessWorstNanos.load(std::memory_order_relaxed))
    mProcessWorstNanos.store(spent, std::memory_order_relaxed);
}

namespace {

void Say(const std::string& line) { std::fprintf(stderr, "quillon-editor: %s\n", line.c_str()); }

constexpr int64_t kXrunReportNanos = 1000000000;  // xruns are said at most once a second

}  // namespace

LiveSession::LiveSession(HostedUnit& unit)
    : mEngine(unit), mKeyboard([this](uint8_t status, uint8_t data1, uint8_t data2) {
        // Notes pressed before Start has prepared the engine, or after Finish, are dropped here.
        if (mStarted) mEngine.QueueKeyboard(status, data1, data2);
      }) {}

LiveSession::~LiveSession() {
  std::string ignored;
  Finish(ignored);
}

bool LiveSession::Start(const LiveOptions& options, std::string& subject, std::string& reason) {
  if (options.input == "demo") {
    mMaterial = LiveMaterial::Demo;
  } else if (options.input == "live") {
    mMaterial = LiveMaterial::Inputs;
  } else {
    mMaterial = LiveMaterial::File;
    mInputFile = options.input;
  }
  BackendOptions backend = options.backend;
  backend.liveInput = mMaterial == LiveMaterial::Inputs;
  LiveOptions chosen = options;
  chosen.backend = backend;
  subject = "--audio " + options.audio;
  if (!ChooseBackend(chosen, reason)) return false;
  const double rate = mBackend->SampleRate();
  subject = mInputFile;
  if (!PrepareMaterial(rate, reason)) return false;
  SayWhatPlays(options);
  subject = options.output;
  const int64_t limit = options.seconds < 0 ? -1 : static_cast<int64_t>(std::llround(options.seconds * rate));
  if (!options.output.empty() && !mRecorder.Open(options.output, static_cast<int>(rate), reason, limit)) return false;
  mEngine.SetRecorder(mRecorder.IsOpen() ? &mRecorder : nullptr);
  subject = "--audio " + options.audio;
  mStarted = true;
  if (!mBackend->Start(reason)) {
    mBackend.reset();
    return false;
  }
  return true;
}

// auto: JACK when a server runs, else ALSA when there is a device, else the
// program's own clock.
bool LiveSession::ChooseBackend(const LiveOptions& options, std::string& reason) {
  const std::string& audio = options.audio;
  if (audio == "jack" || audio == "auto") {
    bool missing = false;
    mBackend = OpenJack(mEngine, options.backend, missing, reason);
    if (!mBackend && (audio == "jack" || !missing)) return false;
  }
  if (!mBackend && (audio == "alsa" || audio == "auto")) {
    bool noDevice = false;
    mBackend = OpenAlsa(mEngine, options.backend, noDevice, reason);
    if (!mBackend && (audio == "alsa" || !noDevice)) return false;
  }
  if (!mBackend) mBackend = OpenClock(mEngine, kDemoSampleRate);
  return true;
}

// Once the material is ready (a file to loop has been read): what plays
// through what, in one line, and where MIDI comes in.
void LiveSession::SayWhatPlays(const LiveOptions& options) {
  const char* playing = mMaterial == LiveMaterial::Demo ? "the demo" : mMaterial == LiveMaterial::Inputs
                                                                          ? "the audio inputs"
                                                                          : "the file in a loop";
  if (mBackend->IsClock()) {
    Say(std::string(options.audio == "auto" ? "no JACK server and no sound device: " : "") + "playing " + playing +
        " on the program's own clock, so nothing is heard (-o still records it)");
  } else {
    Say(std::string("playing ") + playing + " through " + mBackend->Description());
  }
  // JACK has midi_in; otherwise the sequencer port, where there is a sequencer.
  if (!mBackend->HasMidiInput()) {
    std::string why;
    mSequencer = OpenSequencerPort(mEngine, options.backend.name, why);
    if (mSequencer && !mBackend->IsClock()) Say("MIDI input: the ALSA sequencer port " + mSequencer->Name());
  }
}

// Needs the engine idle: Start calls it before the first period, ApplyNewRate while suspended. A
// file is loaded again for each rate.
bool LiveSession::PrepareMaterial(double rate, std::string& reason) {
  if (mMaterial == LiveMaterial::File) {
    std::vector<float> loop;
    if (!LoadLoop(mInputFile, rate, loop, reason)) return false;
    mEngine.SetFile(std::move(loop));
  }
  return mEngine.Prepare(rate, mMaterial, reason);
}

bool LiveSession::Service() {
  if (!mBackend) return true;
  mKeyboard.Tick();
  mXrunsPending += mBackend->mXruns.exchange(0);
  ReportXruns(false);
  CheckRecording();
  if (const uint32_t period = mBackend->mNewPeriod.exchange(0); period != 0)
    Say("the period is now " + std::to_string(period) + " frames");
  if (const uint32_t rate = mBackend->mNewRate.exchange(0); rate != 0) ApplyNewRate(rate);
  if (const int64_t failures = mEngine.Failures(); failures > mFailures) {
    if (mFailures == 0) Say("the plug-in refused to render; silence is played instead");
    mFailures = failures;
  }
  if (!mBackend->mLost.load()) return true;
  mLostMessage = mBackend->LostMessage();
  return false;
}

// The first xrun is said at once; those that follow within a second are
// counted and said together, so a tiny period cannot flood the terminal.
void LiveSession::ReportXruns(bool now) {
  if (mXrunsPending == 0) return;
  const int64_t time = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
  if (!now && mLastXrunReport != 0 && time - mLastXrunReport < kXrunReportNanos) return;
  mXruns += mXrunsPending;
  if (mXrunsPending == 1 && mXruns == 1)
    Say("xrun: the sound system skipped a period (a click may be heard)");
  else
    Say("xruns: the sound system skipped " + std::to_string(mXrunsPending) + " period" +
        (mXrunsPending == 1 ? "" : "s") + " (" + std::to_string(mXruns) + " in all; clicks may be heard)");
  mXrunsPending = 0;
  mLastXrunReport = time;
}

// A write that failed (a full disk, the file-size limit) is said at once and
// ends the recording with what was written so far; playing goes on.
void LiveSession::CheckRecording() {
  if (!mRecorder.IsOpen() || !mRecorder.WriteFailed()) return;
  std::string reason;
  mRecorder.Finish(reason);
  mRecordingFailed = true;
  Say(mRecorder.Path() + ": " + reason);
}

double LiveSession::SecondsPlayed() const {
  const double rate = mEngine.SampleRate();
  return mSecondsBefore + (rate > 0 ? static_cast<double>(mEngine.FramesPlayed()) / rate : 0.0);
}

// The engine was suspended when the rate changed.  A recording keeps the
// rate it was started with, so it ends here.
void LiveSession::ApplyNewRate(uint32_t rate) {
  if (mEngine.SampleRate() > 0) mSecondsBefore += static_cast<double>(mEngine.FramesPlayed()) / mEngine.SampleRate();
  Say("the sample rate is now " + std::to_string(rate) + " Hz");
  if (mRecorder.IsOpen()) {
    mEngine.SetRecorder(nullptr);
    std::string reason;
    if (mRecorder.Finish(reason))
      Say("the recording ends at the rate change; what was recorded is in " + mRecorder.Path());
    else
      Say(mRecorder.Path() + ": " + reason);
  }
  std::string reason;
  if (!PrepareMaterial(rate, reason)) {
    Say("cannot play at the new rate: " + reason);
    return;  // stays suspended: silence
  }
  mEngine.Resume();
}

bool LiveSession::Finish(std::string& reason) {
  mStarted = false;
  if (mBackend) {
    mBackend->Stop();
    mXrunsPending += mBackend->mXruns.exchange(0);
    ReportXruns(true);
  }
  mSequencer.reset();
  mEngine.SetRecorder(nullptr);
  const bool recording = mRecorder.IsOpen();
  bool kept = mRecorder.Finish(reason);
  if (!recording && mRecordingFailed) {  // ended by a failed write, said then
    kept = false;
    reason = "the recording stopped at the write error above";
  }
  if (recording && kept && mRecorder.FramesDropped() > 0)
    Say("the recording lost " + std::to_string(mRecorder.FramesDropped()) + " frames: the disk was too slow");
  mBackend.reset();
  return kept;
}
