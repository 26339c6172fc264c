// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Records what is played: the audio thread hands each period's interleaved
// stereo floats to a lock-free ring and goes on; a writer thread of the
// recorder's own drains the ring into the output file, which goes through
// the programs' safe output path (a temporary file beside the target,
// renamed over it only when the recording is finished).

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "apps/editor/SpscRing.h"
#include "apps/render/AudioFiles.h"

class Recorder {
public:
  Recorder() = default;
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Chooses the format from the extension (24-bit WAV when it names none),
  // opens the temporary file and starts the writer.  At most `maxFrames`
  // frames are recorded (negative: no limit).
  bool Open(const std::string& path, int sampleRate, std::string& reason, int64_t maxFrames = -1);
  bool IsOpen() const { return mOpen.load(); }
  const std::string& Path() const { return mPath; }
  int SampleRate() const { return mRate; }

  // Audio thread: never waits, never allocates.  Frames that find the ring
  // full (the disk fell behind by seconds) are counted and left out; after a
  // failed write, or beyond the limit, nothing more is taken.
  void Push(const float* interleaved, uint32_t frames);

  // True once a write failed (a full disk, the file-size limit): the writer
  // takes nothing more.  Finish then keeps what was written before it.
  bool WriteFailed() const { return mFailed.load(); }

  // Writes what is left and finishes the file; the audio thread may still
  // call Push, which then takes nothing.  False with a reason when the file
  // could not be finished (the temporary file is removed then), or when a
  // write failed: what was written before the failure is kept as a whole
  // file if its format allows (uncompressed formats do).
  bool Finish(std::string& reason);

  int64_t FramesWritten() const { return mWritten.load(); }
  int64_t FramesDropped() const { return mDropped.load(); }

private:
  void Drain();
  bool WriteChunk(const float* interleaved, std::size_t frames);

  AudioOutput mOutput;
  std::string mPath;
  int mRate = 0;
  std::atomic<bool> mOpen{false};  // also what Push asks on the audio thread
  std::unique_ptr<SpscRing<float>> mRing;
  std::thread mWriter;
  std::atomic<bool> mStopping{false};
  std::atomic<bool> mFailed{false};
  int64_t mLimit = -1;   // frames; the audio thread's own
  int64_t mPushed = 0;
  std::atomic<int64_t> mWritten{0};
  std::atomic<int64_t> mDropped{0};
  std::string mError;  // the writer's, read after it is joined
  std::vector<float> mChunk, mLeft, mRight;
  std::vector<unsigned char> mBytes;
};
