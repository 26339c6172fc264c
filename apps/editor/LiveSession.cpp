/*
 * Brings playback up and down around one LiveEngine and carries news from the sound system's
 * threads to the window's. Start settles the sound system first, because its sample rate decides
 * how the material is prepared and the recording opened, and lets periods run last. While playing,
 * the backend leaves news in atomic counters and flags; Service takes them from the window's loop,
 * prints them and acts on a rate change. Finish goes the other way: sound off, MIDI port gone,
 * recorder closed, backend freed.
 */
#include "apps/editor/LiveSession.h"

#include <cstdio>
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
  // Overrides whatever the caller put there, so a device's inputs are asked for just when they are
  // the material.
  backend.liveInput = mMaterial == LiveMaterial::Inputs;
  LiveOptions chosen = options;
  chosen.backend = backend;
  // `subject` is set ahead of each step, so on failure it already names what `reason` is about.
  subject = "--audio " + options.audio;
  if (!ChooseBackend(chosen, reason)) return false;
  const double rate = mBackend->SampleRate();
  subject = mInputFile;
  if (!PrepareMaterial(rate, reason)) return false;
  subject = options.output;
  if (!options.output.empty() && !mRecorder.Open(options.output, static_cast<int>(rate), reason)) return false;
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
// program's own clock, said in one line.
bool LiveSession::ChooseBackend(const LiveOptions& options, std::string& reason) {
  const std::string& audio = options.audio;
  const char* playing = mMaterial == LiveMaterial::Demo ? "the demo" : mMaterial == LiveMaterial::Inputs
                                                                          ? "the audio inputs"
                                                                          : "the file in a loop";
  if (audio == "jack" || audio == "auto") {
    bool missing = false;
    mBackend = OpenJack(mEngine, options.backend, missing, reason);
    // With auto, only a missing server leads on to ALSA; a server that is there but fails ends the
    // choice with its reason. The ALSA step treats noDevice the same way.
    if (!mBackend && (audio == "jack" || !missing)) return false;
  }
  if (!mBackend && (audio == "alsa" || audio == "auto")) {
    bool noDevice = false;
    mBackend = OpenAlsa(mEngine, options.backend, noDevice, reason);
    if (!mBackend && (audio == "alsa" || !noDevice)) return false;
  }
  if (!mBackend) {
    mBackend = OpenClock(mEngine, kDemoSampleRate);
    Say(std::string(audio == "auto" ? "no JACK server and no sound device: " : "") + "playing " + playing +
        " on the program's own clock, so nothing is heard (-o still records it)");
  } else {
    Say(std::string("playing ") + playing + " through " + mBackend->Description());
  }
  // JACK has midi_in; otherwise the sequencer port, where there is a sequencer.
  if (!mBackend->HasMidiInput()) {
    // A missing sequencer is no failure: `why` is dropped and the session plays without that port.
    std::string why;
    mSequencer = OpenSequencerPort(mEngine, why);
    if (mSequencer && !mBackend->IsClock()) Say("MIDI input: the ALSA sequencer port " + mSequencer->Name());
  }
  return true;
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
  // exchange takes the count and clears it in one step, so an xrun counted meanwhile waits for the
  // next call. With 3 reported before and 2 new, this prints xrun 4 and xrun 5.
  for (int64_t n = mBackend->mXruns.exchange(0); n > 0; --n)
    Say("xrun " + std::to_string(++mXruns) + ": the sound system skipped a period (a click may be heard)");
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

// The engine was suspended when the rate changed.  A recording keeps the
// rate it was started with, so it ends here.
void LiveSession::ApplyNewRate(uint32_t rate) {
  Say("the sample rate is now " + std::to_string(rate) + " Hz");
  if (mRecorder.IsOpen()) {
    // The engine must let go of the recorder before Finish, which expects no more pushes.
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
  if (mBackend) mBackend->Stop();
  mSequencer.reset();
  mEngine.SetRecorder(nullptr);
  // Read before Finish, which closes the recorder. On a second call the recorder is already closed
  // and its Finish returns true, so a failed recording is reported by the first call alone.
  const bool recording = mRecorder.IsOpen();
  const bool kept = mRecorder.Finish(reason);
  if (recording && kept && mRecorder.FramesDropped() > 0)
    Say("the recording lost " + std::to_string(mRecorder.FramesDropped()) + " frames: the disk was too slow");
  mBackend.reset();
  return kept;
}
