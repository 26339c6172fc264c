#pragma once
// Everything that plays: the engine, the sound system it plays through, the
// sequencer port, the recorder and the computer keyboard's notes.  Started
// once the window is open; Finish stops the sound and keeps the recording,
// and is also what runs when the display or the sound server goes away.

#include <memory>
#include <string>
#include <vector>

#include "apps/editor/AudioBackend.h"
#include "apps/editor/LiveEngine.h"
#include "apps/editor/NoteKeyboard.h"
#include "apps/editor/Recorder.h"

struct LiveOptions {
  std::string audio = "auto";  // auto, jack, alsa or none
  std::string input = "demo";  // demo, live or a sound file
  BackendOptions backend;
  std::string output;          // the recording; empty for none
};

class LiveSession {
public:
  explicit LiveSession(HostedUnit& unit);
  ~LiveSession();

  // Chooses the sound system, prepares the engine and the recording and
  // starts playing.  False with a message.
  bool Start(const LiveOptions& options, std::string& subject, std::string& reason);

  // The window's loop, often: reports xruns and period changes, prepares the
  // engine again after a rate change.  False once the sound server went away.
  bool Service();
  // Why Service said no.
  const std::string& LostMessage() const { return mLostMessage; }

  // Stops playing and finishes the recording; safe to call twice.  False with
  // a reason when the recording failed.
  bool Finish(std::string& reason);

  NoteKeyboard& Keyboard() { return mKeyboard; }
  bool Playing() const { return mBackend != nullptr; }

private:
  bool ChooseBackend(const LiveOptions& options, std::string& reason);
  bool PrepareMaterial(double rate, std::string& reason);
  void ApplyNewRate(uint32_t rate);

  LiveEngine mEngine;
  LiveMaterial mMaterial = LiveMaterial::Demo;
  std::string mInputFile;
  Recorder mRecorder;
  std::unique_ptr<AudioBackend> mBackend;
  std::unique_ptr<MidiPort> mSequencer;
  NoteKeyboard mKeyboard;
  int64_t mXruns = 0;
  int64_t mFailures = 0;
  bool mStarted = false;
  std::string mLostMessage;
};
