// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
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
  double seconds = -1.0;       // the recording's length at most; negative: no limit
};

class LiveSession {
public:
  explicit LiveSession(HostedUnit& unit);
  ~LiveSession();

  // Chooses the sound system, prepares the engine and the recording and
  // starts playing.  False with a message.
  bool Start(const LiveOptions& options, std::string& subject, std::string& reason);

  // The window's loop, often: reports xruns (a line a second at most, with
  // their count) and period changes, prepares the engine again after a rate
  // change, and says at once when the recording failed (it stops there; the
  // rest still plays).  False once the sound server went away.
  bool Service();
  // Why Service said no.
  const std::string& LostMessage() const { return mLostMessage; }

  // Stops playing and finishes the recording; safe to call twice.  False with
  // a reason when the recording failed.
  bool Finish(std::string& reason);

  NoteKeyboard& Keyboard() { return mKeyboard; }
  bool Playing() const { return mBackend != nullptr; }
  // Seconds of sound played since Start, across rate changes.
  double SecondsPlayed() const;
  // The name the sound system gave the program; empty when it names none.
  std::string ClientName() const { return mBackend ? mBackend->ClientName() : std::string(); }

private:
  bool ChooseBackend(const LiveOptions& options, std::string& reason);
  void SayWhatPlays(const LiveOptions& options);
  bool PrepareMaterial(double rate, std::string& reason);
  void ApplyNewRate(uint32_t rate);
  void ReportXruns(bool now);
  void CheckRecording();

  LiveEngine mEngine;
  LiveMaterial mMaterial = LiveMaterial::Demo;
  std::string mInputFile;
  Recorder mRecorder;
  std::unique_ptr<AudioBackend> mBackend;
  std::unique_ptr<MidiPort> mSequencer;
  NoteKeyboard mKeyboard;
  int64_t mXruns = 0;           // reported so far
  int64_t mXrunsPending = 0;    // seen since the last report
  int64_t mLastXrunReport = 0;  // when (monotonic nanoseconds); 0: never
  double mSecondsBefore = 0.0;  // played at earlier rates
  bool mRecordingFailed = false;  // a failed write ended the recording before Finish
  int64_t mFailures = 0;
  bool mStarted = false;
  std::string mLostMessage;
};
