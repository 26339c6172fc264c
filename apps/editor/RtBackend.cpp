// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// ALSA audio through RtAudio, the ALSA sequencer port through RtMidi, and
// the program's own clock for a system with no sound device.

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <unistd.h>

#include "apps/editor/AudioBackend.h"

namespace {

// Drives the engine from an ALSA stream or from a thread that sleeps between periods, and feeds it
// notes from an ALSA sequencer port. The functions at the end build these objects; a backend comes
// back ready but silent, and Start sets it going. From then on ProcessInterleaved runs on the
// backend's audio thread, RtAudio's or the clock's own, while MIDI arrives on RtMidi's thread and
// is queued. Library exceptions are turned into reasons for the caller, or into mLost when
// stopping fails.
constexpr unsigned kPeriodFrames = 256;
// The program's own clock: nothing is heard, so its period is a desktop sound
// server's (about 23 ms at 44.1 kHz), which wakes it a quarter as often.
constexpr unsigned kClockPeriodFrames = 1024;
// Used with the default device, and for a named device that reports no preferred rate.
constexpr unsigned kFallbackRate = 48000;

// ALSA's library prints what it could not find while RtAudio looks at the
// devices; the program says itself what it plays through.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaBackend;
// RtAudio's error callback has no context; one stream is open at a time.
std::atomic<AlsaBackend*> gPlaying{nullptr};

class AlsaBackend final : public AudioBackend {
public:
  AlsaBackend(LiveEngine& engine, const BackendOptions& options)
      : mEngine(engine), mOptions(options), mAudio(RtAudio::LINUX_ALSA) {
    mAudio.showWarnings(false);
  }
  // The pointer is cleared last, so an error reported while the stream closes still finds a whole
  // object.
  ~AlsaBackend() override {
    Stop();
    if (mAudio.isStreamOpen()) mAudio.closeStream();
    gPlaying.store(nullptr);
  }

  bool Open(bool& noDevice, std::string& reason);
  std::string Description() const override {
    return "ALSA device \"" + mDeviceName + "\" (" + std::to_string(mRate) + " Hz, " + std::to_string(mPeriod) +
           " frames a period)";
  }
  double SampleRate() const override { return mRate; }
  std::string LostMessage() const override { return "the sound device \"" + mDeviceName + "\" stopped working"; }
  bool Start(std::string& reason) override;
  void Stop() override;

private:
  static int Callback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus status, void* self);
  // From RtAudio's thread: an error other than a warning means the device
  // stopped (it was unplugged, say); the window's loop ends the program.
  static void Failed(RtAudioError::Type type, const std::string&) {
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
    if (AlsaBackend* playing = gPlaying.load()) playing->mLost.store(true);
  }
  bool FindDevice(unsigned count, unsigned& id, std::string& reason);

  LiveEngine& mEngine;
  BackendOptions mOptions;
  RtAudio mAudio;
  std::string mDeviceName;
  unsigned mRate = kFallbackRate;
  // Asked for as kPeriodFrames; openStream may replace it with what the device grants.
  unsigned mPeriod = kPeriodFrames;
  unsigned mInputChannels = 0;
  std::vector<float> mStereoIn;  // a mono input made stereo
  bool mRunning = false;
};

// --device: a number from the device list or part of a device's name.
bool AlsaBackend::FindDevice(unsigned count, unsigned& id, std::string& reason) {
  if (mOptions.device.empty()) {
    id = mAudio.getDefaultOutputDevice();
    return true;
  }
  char* end = nullptr;
  const unsigned long number = std::strtoul(mOptions.device.c_str(), &end, 10);
  // The whole text must be a number below the count. With 3 devices "2" picks device 2, while "7"
  // and "2i2" go on to the name search.
  if (*end == '\0' && number < count) {
    id = static_cast<unsigned>(number);
    return true;
  }
  std::string names;
  for (unsigned i = 0; i < count; ++i) {
    const RtAudio::DeviceInfo info = mAudio.getDeviceInfo(i);
    // The match is case-sensitive and the first one wins; devices passed over are collected for
    // the error message.
    if (info.probed && info.outputChannels > 0 && info.name.find(mOptions.device) != std::string::npos) {
      id = i;
      return true;
    }
    names += "\n  " + std::to_string(i) + ": " + info.name;
  }
  reason = "no ALSA output device matches \"" + mOptions.device + "\"; the devices are:" + names;
  return false;
}

bool AlsaBackend::Open(bool& noDevice, std::string& reason) {
  try {
    const unsigned count = mAudio.getDeviceCount();
    // Lets the caller tell a system without devices from a device that would not open.
    noDevice = count == 0;
    if (noDevice) {
      reason = "ALSA has no sound device";
      return false;
    }
    unsigned id = 0;
    if (!FindDevice(count, id, reason)) return false;
    const RtAudio::DeviceInfo info = mAudio.getDeviceInfo(id);
    // Without --device the "default" PCM: on a desktop it goes through the
    // sound server (PulseAudio, PipeWire) instead of taking the card from it.
    const bool useDefault = mOptions.device.empty();
    mDeviceName = useDefault ? "default" : info.name;
    if (!useDefault && info.preferredSampleRate > 0) mRate = info.preferredSampleRate;
    RtAudio::StreamParameters out{id, 2, 0};
    RtAudio::StreamParameters in{id, 2, 0};
    // No live input gives 0 channels; the default device is asked for 2; a named one gives what it
    // has up to 2, so a mono microphone gives 1 and is widened in Callback.
    mInputChannels = !mOptions.liveInput ? 0 : useDefault ? 2 : std::min(2u, info.inputChannels);
    in.nChannels = mInputChannels;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_SCHEDULE_REALTIME | (useDefault ? RTAUDIO_ALSA_USE_DEFAULT : 0);
    options.streamName = mOptions.name;
    mPeriod = kPeriodFrames;
    // Set before opening, as Failed can reach the backend only through this pointer.
    gPlaying.store(this);
    mAudio.openStream(&out, mInputChannels > 0 ? &in : nullptr, RTAUDIO_FLOAT32, mRate, &mPeriod,
                      &AlsaBackend::Callback, this, &options, &AlsaBackend::Failed);
    // Sized after openStream, when the period is final, so the callback never has to allocate.
    mStereoIn.assign(2 * static_cast<std::size_t>(mPeriod), 0.0f);
    if (mOptions.liveInput && mInputChannels == 0)
      std::fprintf(stderr, "quillon-editor: the device \"%s\" has no inputs: the plug-in hears silence\n",
                   mDeviceName.c_str());
    return true;
  } catch (const RtAudioError& e) {
    reason = e.getMessage();
    return false;
  }
}

bool AlsaBackend::Start(std::string& reason) {
  try {
    mAudio.startStream();
    mRunning = true;
    return true;
  } catch (const RtAudioError& e) {
    reason = e.getMessage();
    return false;
  }
}

void AlsaBackend::Stop() {
  if (!mRunning) return;
  // Cleared first, so the destructor's Stop does nothing after an earlier one.
  mRunning = false;
  try {
    mAudio.stopStream();
  } catch (const RtAudioError&) {
    mLost.store(true);  // the device went away while playing
  }
}

int AlsaBackend::Callback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus status, void* self) {
  AlsaBackend& b = *static_cast<AlsaBackend*>(self);
  const int64_t start = Now();
  // A nonzero status means input was lost or output ran dry.
  if (status) b.mXruns.fetch_add(1, std::memory_order_relaxed);
  const float* input = static_cast<const float*>(in);
  if (input && b.mInputChannels == 1 && frames <= b.mStereoIn.size() / 2) {
    // Each sample goes to both channels: a, b becomes a, a, b, b.
    for (unsigned i = 0; i < frames; ++i) b.mStereoIn[2 * i] = b.mStereoIn[2 * i + 1] = input[i];
    input = b.mStereoIn.data();
  } else if (b.mInputChannels == 1) {
    // Mono input that cannot be widened is dropped, since reading it as stereo would run past its
    // end.
    input = nullptr;
  }
  const int64_t engineStart = Now();
  b.mEngine.ProcessInterleaved(input, static_cast<float*>(out), frames, nullptr);
  b.Count(start, engineStart);
  // Zero tells RtAudio to keep the stream running.
  return 0;
}

// Stands in for a device: the engine runs at the pace of real time and its output is discarded.
class ClockBackend final : public AudioBackend {
public:
  ClockBackend(LiveEngine& engine, double rate) : mEngine(engine), mRate(rate) {
    mOut.assign(2 * kClockPeriodFrames, 0.0f);
  }
  ~ClockBackend() override { Stop(); }
  std::string Description() const override {
    return "the program's own clock (" + std::to_string(static_cast<int>(mRate)) + " Hz, nothing is heard)";
  }
  double SampleRate() const override { return mRate; }
  bool IsClock() const override { return true; }
  bool Start(std::string&) override {
    mRunning = true;
    mThread = std::thread([this] { Run(); });
    return true;
  }
  void Stop() override {
    mRunning = false;
    // The thread sees the flag only after its sleep, so this can wait about a period, 1024 / 44100
    // s or 23 ms. Joining before the members go keeps Run from using a destroyed buffer.
    if (mThread.joinable()) mThread.join();
  }

private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration<double>(kClockPeriodFrames / mRate);
    const auto start = Clock::now();
    for (int64_t n = 1; mRunning; ++n) {
      mEngine.ProcessInterleaved(nullptr, mOut.data(), kClockPeriodFrames, nullptr);
      // Each deadline is counted from the start, not from the last wake-up, so lateness does not
      // add up: at 48000 Hz the third falls at 64 ms. After a delay the sleeps return at once
      // until the clock has caught up.
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * n));
    }
  }

  LiveEngine& mEngine;
  double mRate;
  std::vector<float> mOut;
  std::thread mThread;
  std::atomic<bool> mRunning{false};
};

// Other programs connect to this virtual port, and their channel messages reach the engine.
class SequencerPort final : public MidiPort {
public:
  SequencerPort(LiveEngine& engine, const std::string& name)
      : mEngine(engine), mName(name), mMidi(RtMidi::LINUX_ALSA, name) {}
  void Open() {
    // Set before the port opens, so no message lands in RtMidi's own queue.
    mMidi.setCallback(&SequencerPort::Received, this);
    // Leaves out system exclusive, timing and active sensing messages.
    mMidi.ignoreTypes(true, true, true);
    mMidi.openVirtualPort("midi_in");
  }
  std::string Name() const override { return mName + ":midi_in"; }

private:
  // RtMidi's thread: whole messages, queued for the next period.
  static void Received(double, std::vector<unsigned char>* message, void* self) {
    if (!message || message->empty()) return;
    const uint8_t status = (*message)[0];
    // Program change and channel pressure carry one data byte, the other channel messages two. So
    // C3 05 passes with 0 as its second value, while 93 3C is too short and is dropped, as are
    // system messages from F0 up.
    const std::size_t need = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    if (status < 0x80 || status >= 0xF0 || message->size() < need) return;
    static_cast<SequencerPort*>(self)->mEngine.QueueIncoming(status, (*message)[1] & 0x7F,
                                                             need == 3 ? (*message)[2] & 0x7F : 0);
  }

  LiveEngine& mEngine;
  std::string mName;
  RtMidiIn mMidi;
};

}  // namespace

std::unique_ptr<AudioBackend> OpenAlsa(LiveEngine& engine, const BackendOptions& options, bool& noDevice,
                                       std::string& reason) {
  noDevice = false;
  snd_lib_error_set_handler(QuietAlsa);
  auto backend = std::make_unique<AlsaBackend>(engine, options);
  // A failed Open destroys the backend here, closing whatever was opened.
  if (!backend->Open(noDevice, reason)) return nullptr;
  return backend;
}

std::unique_ptr<AudioBackend> OpenClock(LiveEngine& engine, double sampleRate) {
  return std::make_unique<ClockBackend>(engine, sampleRate);
}

std::unique_ptr<MidiPort> OpenSequencerPort(LiveEngine& engine, const std::string& name, std::string& reason) {
  // Checked first, so a system without the sequencer gets a plain reason instead of a library
  // error.
  if (::access("/dev/snd/seq", R_OK | W_OK) != 0) {
    reason = "this system has no ALSA sequencer";
    return nullptr;
  }
  snd_lib_error_set_handler(QuietAlsa);
  try {
    // Inside the try because the constructor, which creates the RtMidi client, can throw as well
    // as Open.
    auto port = std::make_unique<SequencerPort>(engine, name);
    port->Open();
    return port;
  } catch (const RtMidiError& e) {
    reason = e.getMessage();
    return nullptr;
  }
}
