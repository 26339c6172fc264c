// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The sound systems the program plays through, behind one face: a JACK
// client, ALSA audio with an ALSA sequencer port (through RtAudio and
// RtMidi), or the program's own clock when there is no sound device.  Each
// calls the engine from its audio thread; what the rest of the program needs
// to hear from it (xruns, a changed period or rate, a server that went away)
// it leaves in atomics the window's loop reads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "apps/editor/LiveEngine.h"

struct BackendOptions {
  bool connect = true;     // wire up to the system's ports
  bool liveInput = false;  // the audio inputs are played
  std::string device;      // ALSA: a device's number or part of its name; empty: the default
  std::string name = "Quillon";  // the JACK client's and the sequencer port's name asked for
};

class AudioBackend {
public:
  virtual ~AudioBackend() = default;

  // What the program says it plays through: "JACK as Quillon (48000 Hz, 256 frames a period)".
  virtual std::string Description() const = 0;
  virtual double SampleRate() const = 0;
  virtual bool HasMidiInput() const { return false; }
  // What the program says when mLost is set.
  virtual std::string LostMessage() const { return "the sound system stopped"; }
  virtual bool IsClock() const { return false; }
  // The name the sound system gave the program (JACK may add "-01" to the
  // name asked for when another client has it); empty when it names none.
  virtual std::string ClientName() const { return std::string(); }
  // Starts calling the engine; the engine is prepared for SampleRate() first.
  virtual bool Start(std::string& reason) = 0;
  // Stops; no call into the engine is in progress or follows when it returns.
  virtual void Stop() = 0;

  // Read and cleared by the window's loop.
  std::atomic<int64_t> mXruns{0};
  std::atomic<uint32_t> mNewPeriod{0};  // the period changed to this many frames
  std::atomic<uint32_t> mNewRate{0};    // the rate changed; the engine is suspended until prepared again
  std::atomic<bool> mLost{false};       // the sound server went away
  // What the audio thread's calls cost, for the benchmarks: total and worst
  // time of the whole callback, total time inside the engine, and the number
  // of periods.
  std::atomic<int64_t> mProcessNanos{0};
  std::atomic<int64_t> mEngineNanos{0};
  std::atomic<int64_t> mProcessWorstNanos{0};
  std::atomic<int64_t> mProcessPeriods{0};
  // Where a benchmark wants each period's cost (whole callback, nanoseconds):
  // set before Start, `mCostCapacity` entries, filled until full.
  int64_t* mCosts = nullptr;
  int64_t mCostCapacity = 0;
  // A benchmark's own work on the audio thread, run before the engine in odd
  // periods and after it in even ones (so neither finds the caches warmer).
  void (*mBeside)(void* context, uint32_t frames) = nullptr;
  void* mBesideContext = nullptr;

protected:
  // The audio thread, around each call into the engine.
  static int64_t Now();
  void Count(int64_t start, int64_t engineStart);
};

// nullptr with a reason when there is no JACK server (`serverMissing` set)
// or the client cannot be made.
std::unique_ptr<AudioBackend> OpenJack(LiveEngine& engine, const BackendOptions& options, bool& serverMissing,
                                       std::string& reason);

// nullptr with a reason when ALSA has no output device (`noDevice` set) or
// the device cannot be opened.
std::unique_ptr<AudioBackend> OpenAlsa(LiveEngine& engine, const BackendOptions& options, bool& noDevice,
                                       std::string& reason);

// The program's own clock: a thread that renders one period each period's
// time, as a sound card would ask for it, and sends the sound nowhere.
std::unique_ptr<AudioBackend> OpenClock(LiveEngine& engine, double sampleRate);

// The ALSA sequencer port "NAME:midi_in" that other programs and keyboards
// connect to (aconnect); its messages reach the engine at the start of the
// next period.  nullptr when the system has no sequencer.
class MidiPort {
public:
  virtual ~MidiPort() = default;
  virtual std::string Name() const = 0;
};
std::unique_ptr<MidiPort> OpenSequencerPort(LiveEngine& engine, const std::string& name, std::string& reason);
