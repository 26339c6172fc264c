#pragma once
// Plays the built-in demo (the chord shaped by the note pattern, repeated)
// through the unit in real time on a clock of its own: an audio thread
// renders one block per block period, as a sound card would ask for it, and
// may record what was played to a file.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "apps/render/AudioFiles.h"
#include "apps/render/HostedUnit.h"
#include "apps/render/MidiFile.h"

class DemoPlayer {
public:
  static constexpr int kBlockFrames = 256;

  explicit DemoPlayer(HostedUnit& unit) : mUnit(unit) {}
  ~DemoPlayer() { Stop(); }
  DemoPlayer(const DemoPlayer&) = delete;
  DemoPlayer& operator=(const DemoPlayer&) = delete;

  // Opens the recording (when `output` is not empty) and starts the clock.
  bool Start(const std::string& output, std::string& reason);
  // Stops the clock; commits the recording.  False with a reason when the
  // audio thread or the recording failed.
  bool Stop(std::string* reason = nullptr);
  int64_t FramesPlayed() const { return mFrames.load(); }

private:
  void Run();
  bool PlayBlock(int64_t start, std::string& reason);

  HostedUnit& mUnit;
  std::vector<MidiFileEvent> mPattern;
  std::size_t mNextEvent = 0;
  std::vector<float> mIn;         // interleaved stereo
  std::vector<unsigned char> mOut;  // interleaved stereo in the recording's layout
  AudioOutput mOutput;
  bool mRecording = false;
  std::thread mThread;
  std::atomic<bool> mRunning{false};
  std::atomic<int64_t> mFrames{0};
  std::string mError;  // written by the audio thread before it ends
};
