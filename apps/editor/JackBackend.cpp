// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The JACK client: ports in_l, in_r, out_l, out_r and midi_in; its process
// callback hands the period's MIDI, at each event's frame, and its buffers
// to the engine.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "apps/editor/AudioBackend.h"

namespace {

void Quiet(const char*) {}

// The bytes a channel message of this status needs; 0 for anything else.
std::size_t ChannelMessageSize(uint8_t status) {
  if (status < 0x80 || status >= 0xF0) return 0;
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

// The events of midi_in's buffer for this period, in order; a message shorter
// than its kind needs, and anything but channel messages, is passed over.
class JackMidiFeed final : public LiveMidiFeed {
public:
  JackMidiFeed(void* buffer, jack_nframes_t frames)
      : mBuffer(buffer), mCount(buffer ? jack_midi_get_event_count(buffer) : 0), mFrames(frames) {}
  bool Next(LiveMidi& message) override {
    while (mIndex < mCount) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, mBuffer, mIndex++) != 0 || event.size < 1) continue;
      const std::size_t need = ChannelMessageSize(event.buffer[0]);
      if (need == 0 || event.size < need) continue;
      message.mStatus = event.buffer[0];
      message.mData1 = event.buffer[1] & 0x7F;
      message.mData2 = need == 3 ? event.buffer[2] & 0x7F : 0;
      message.mOffset = event.time < mFrames ? event.time : mFrames - 1;
      return true;
    }
    return false;
  }

private:
  void* mBuffer;
  uint32_t mCount;
  uint32_t mIndex = 0;
  jack_nframes_t mFrames;
};

class JackBackend final : public AudioBackend {
public:
  JackBackend(LiveEngine& engine, const BackendOptions& options) : mEngine(engine), mOptions(options) {}
  ~JackBackend() override {
    Stop();
    if (mClient) jack_client_close(mClient);
  }

  bool Open(bool& serverMissing, std::string& reason);
  std::string Description() const override;
  double SampleRate() const override { return mRate; }
  bool HasMidiInput() const override { return true; }
  std::string LostMessage() const override { return "the JACK server went away"; }
  std::string ClientName() const override { return jack_get_client_name(mClient); }
  bool Start(std::string& reason) override;
  void Stop() override;

private:
  static int Process(jack_nframes_t frames, void* self);
  static int BufferSizeChanged(jack_nframes_t frames, void* self);
  static int SampleRateChanged(jack_nframes_t rate, void* self);
  static int Xrun(void* self);
  static void Shutdown(jack_status_t, const char*, void* self);
  void ConnectToSystem();
  void ConnectPhysical(const char* type, unsigned long flags, jack_port_t* a, jack_port_t* b, bool ours);

  LiveEngine& mEngine;
  BackendOptions mOptions;
  jack_client_t* mClient = nullptr;
  jack_port_t* mInL = nullptr;
  jack_port_t* mInR = nullptr;
  jack_port_t* mOutL = nullptr;
  jack_port_t* mOutR = nullptr;
  jack_port_t* mMidiIn = nullptr;
  std::atomic<double> mRate{0};
  std::atomic<uint32_t> mPeriod{0};
  bool mActive = false;
};

bool JackBackend::Open(bool& serverMissing, std::string& reason) {
  jack_status_t status{};
  // JACK's own messages (no server found, a socket that closed) are not
  // printed: the program says what matters itself, in plain words.
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  mClient = jack_client_open(mOptions.name.c_str(), JackNoStartServer, &status);
  if (!mClient) {
    serverMissing = (status & JackServerFailed) != 0;
    if (serverMissing)
      reason = "no JACK server is running";
    else if (status & JackInvalidOption)
      reason = "JACK refused the client name \"" + mOptions.name + "\"";
    else
      reason = "JACK refused the client (status " + std::to_string(static_cast<int>(status)) + ")";
    return false;
  }
  mInL = jack_port_register(mClient, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  mInR = jack_port_register(mClient, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  mOutL = jack_port_register(mClient, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  mOutR = jack_port_register(mClient, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  mMidiIn = jack_port_register(mClient, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (!mInL || !mInR || !mOutL || !mOutR || !mMidiIn) {
    reason = "JACK refused the client's ports";
    return false;
  }
  mRate = jack_get_sample_rate(mClient);
  mPeriod = jack_get_buffer_size(mClient);
  jack_set_process_callback(mClient, &JackBackend::Process, this);
  jack_set_buffer_size_callback(mClient, &JackBackend::BufferSizeChanged, this);
  jack_set_sample_rate_callback(mClient, &JackBackend::SampleRateChanged, this);
  jack_set_xrun_callback(mClient, &JackBackend::Xrun, this);
  jack_on_info_shutdown(mClient, &JackBackend::Shutdown, this);
  return true;
}

std::string JackBackend::Description() const {
  return std::string("JACK as client \"") + jack_get_client_name(mClient) + "\" (" +
         std::to_string(static_cast<int>(mRate.load())) + " Hz, " + std::to_string(mPeriod.load()) + " frames a period)";
}

bool JackBackend::Start(std::string& reason) {
  if (jack_activate(mClient) != 0) {
    reason = "JACK would not start the client";
    return false;
  }
  mActive = true;
  if (mOptions.connect) ConnectToSystem();
  return true;
}

void JackBackend::Stop() {
  if (!mActive) return;
  mActive = false;
  // After the server went away there is nothing left to stop.
  if (!mLost.load()) jack_deactivate(mClient);
}

int JackBackend::Process(jack_nframes_t frames, void* self) {
  JackBackend& b = *static_cast<JackBackend*>(self);
  const bool besideFirst = b.mBeside && (b.mProcessPeriods.load(std::memory_order_relaxed) & 1) != 0;
  if (besideFirst) b.mBeside(b.mBesideContext, frames);
  const int64_t start = Now();
  const float* inL = static_cast<const float*>(jack_port_get_buffer(b.mInL, frames));
  const float* inR = static_cast<const float*>(jack_port_get_buffer(b.mInR, frames));
  float* outL = static_cast<float*>(jack_port_get_buffer(b.mOutL, frames));
  float* outR = static_cast<float*>(jack_port_get_buffer(b.mOutR, frames));
  JackMidiFeed midi(jack_port_get_buffer(b.mMidiIn, frames), frames);
  const int64_t engineStart = Now();
  b.mEngine.Process(inL, inR, outL, outR, frames, &midi);
  b.Count(start, engineStart);
  if (b.mBeside && !besideFirst) b.mBeside(b.mBesideContext, frames);
  return 0;
}

// The engine renders any period in slices of its own size: a new period
// needs nothing prepared again.  The window's loop says so.
int JackBackend::BufferSizeChanged(jack_nframes_t frames, void* self) {
  JackBackend& b = *static_cast<JackBackend*>(self);
  if (frames != b.mPeriod) {
    b.mPeriod = frames;
    b.mNewPeriod.store(frames);
  }
  return 0;
}

// A new rate needs the unit prepared again: the engine plays silence from
// now on, and the window's loop prepares it off the audio thread.
int JackBackend::SampleRateChanged(jack_nframes_t rate, void* self) {
  JackBackend& b = *static_cast<JackBackend*>(self);
  if (static_cast<double>(rate) == b.mRate.load()) return 0;
  b.mEngine.Suspend();
  b.mRate = rate;
  b.mNewRate.store(rate);
  return 0;
}

int JackBackend::Xrun(void* self) {
  static_cast<JackBackend*>(self)->mXruns.fetch_add(1);
  return 0;
}

void JackBackend::Shutdown(jack_status_t, const char*, void* self) { static_cast<JackBackend*>(self)->mLost.store(true); }

void JackBackend::ConnectToSystem() {
  // The system's playback ports take our outputs; its capture ports feed our
  // inputs only when they are played.
  ConnectPhysical(JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, mOutL, mOutR, true);
  if (mOptions.liveInput) ConnectPhysical(JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, mInL, mInR, false);
  ConnectPhysical(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, mMidiIn, nullptr, false);
}

// Ours to the first two physical ports (a mono system gets both on its one),
// or, for MIDI, every physical source to midi_in.
void JackBackend::ConnectPhysical(const char* type, unsigned long flags, jack_port_t* a, jack_port_t* b, bool ours) {
  const char** ports = jack_get_ports(mClient, nullptr, type, JackPortIsPhysical | flags);
  if (!ports) return;
  auto link = [&](jack_port_t* port, const char* other) {
    const int failed = ours ? jack_connect(mClient, jack_port_name(port), other)
                            : jack_connect(mClient, other, jack_port_name(port));
    if (failed != 0 && failed != EEXIST)
      std::fprintf(stderr, "quillon-editor: could not connect %s and %s\n", jack_port_name(port), other);
  };
  if (!b) {
    for (int i = 0; ports[i]; ++i) link(a, ports[i]);
  } else if (ports[0]) {
    link(a, ports[0]);
    link(b, ports[1] ? ports[1] : ports[0]);
  }
  jack_free(ports);
}

}  // namespace

std::unique_ptr<AudioBackend> OpenJack(LiveEngine& engine, const BackendOptions& options, bool& serverMissing,
                                       std::string& reason) {
  serverMissing = false;
  auto backend = std::make_unique<JackBackend>(engine, options);
  if (!backend->Open(serverMissing, reason)) return nullptr;
  return backend;
}
