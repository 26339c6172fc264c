// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What the audio thread does each period, whichever sound system asks for
// it: MIDI from the computer keyboard, from the sound system's MIDI input
// and from the demo's pattern reaches the unit at its frame, the chosen
// material (the demo chord, the live inputs or a looped file) is rendered
// through the unit with the calls quillon-render makes, and the result goes
// to the outputs and the recorder.  Nothing here allocates, waits or does
// I/O once Prepare has returned.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/editor/SpscRing.h"
#include "apps/render/HostedUnit.h"

class Recorder;

// A channel message and where it falls in the period.
struct LiveMidi {
  uint8_t mStatus = 0, mData1 = 0, mData2 = 0;
  uint32_t mOffset = 0;
};

// The MIDI of one period from the sound system, in the order of its offsets.
class LiveMidiFeed {
public:
  virtual ~LiveMidiFeed() = default;
  virtual bool Next(LiveMidi& message) = 0;
};

enum class LiveMaterial { Demo, Inputs, File };

class LiveEngine {
public:
  // The unit renders slices of at most this many frames; a longer period is
  // rendered in slices, so no period size needs the unit prepared again.
  static constexpr uint32_t kMaxSlice = 2048;

  explicit LiveEngine(HostedUnit& unit);

  // Off the audio thread, before the first period and after Suspend.
  // `file` is the looped material as interleaved stereo at `sampleRate`.
  bool Prepare(double sampleRate, LiveMaterial material, std::string& reason);
  void SetFile(std::vector<float> interleaved) { mFile = std::move(interleaved); }
  void SetRecorder(Recorder* recorder) { mRecorder = recorder; }
  double SampleRate() const { return mRate; }

  // Any one thread other than the audio thread (the window's): a message
  // for the next period.  Another thread of the sound system's (a MIDI
  // library's callback): Incoming().  False when the queue is full.
  bool QueueKeyboard(uint8_t status, uint8_t data1, uint8_t data2);
  bool QueueIncoming(uint8_t status, uint8_t data1, uint8_t data2);

  // Audio thread.  Planar buffers (either input may be null: silence).
  void Process(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames, LiveMidiFeed* midi);
  // Interleaved stereo buffers (the input may be null).
  void ProcessInterleaved(const float* in, float* out, uint32_t frames, LiveMidiFeed* midi);

  // Off the audio thread: stops rendering (periods play silence) and waits
  // until a period in progress has ended; Resume lets it go on.
  void Suspend();
  void Resume();

  // Renders that failed (the unit said no); the audio thread plays silence then.
  int64_t Failures() const { return mFailures.load(); }
  int64_t FramesPlayed() const { return mFrames.load(); }

private:
  struct PatternEvent {
    int64_t mFrame;
    uint8_t mStatus, mData1, mData2;
  };
  struct QueuedMidi {
    uint8_t mStatus, mData1, mData2;
  };

  bool Enter();
  void Leave() { mInProcess.store(false); }
  void Slice(const float* in, float* out, uint32_t frames, uint32_t sliceStart, LiveMidiFeed* midi, LiveMidi& held,
             bool& holding);
  void SendQueued(SpscRing<QueuedMidi>& queue);
  void SendFeed(LiveMidiFeed* midi, uint32_t sliceStart, uint32_t frames, LiveMidi& held, bool& holding);
  void SendPattern(int64_t start, uint32_t frames);
  const float* Material(const float* in, int64_t start, uint32_t frames);
  void Send(uint8_t status, uint8_t data1, uint8_t data2, uint32_t offset);

  HostedUnit& mUnit;
  double mRate = 0;
  LiveMaterial mMaterial = LiveMaterial::Demo;
  std::vector<PatternEvent> mPattern;
  int64_t mLoopFrames = 1;
  std::size_t mNextEvent = 0;
  int64_t mLoopStart = 0;  // where the pattern's current round began
  std::vector<float> mFile;
  std::size_t mFileAt = 0;  // in frames
  std::vector<float> mIn, mOut, mPlanarIn;
  Recorder* mRecorder = nullptr;
  SpscRing<QueuedMidi> mKeyboard{256};
  SpscRing<QueuedMidi> mIncoming{1024};
  int64_t mPosition = 0;  // frames rendered since Prepare
  std::atomic<bool> mSuspended{false};
  std::atomic<bool> mInProcess{false};
  std::atomic<int64_t> mFailures{0};
  std::atomic<int64_t> mFrames{0};
  std::string mReason;  // the failed render's, kept only so the call has somewhere to put it
};
