// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Audio file input and output for the render command, over libsndfile.
// Both sides move interleaved frames as the file lays them out (packed PCM as
// its raw bytes, anything else as floats in the file's own scale); the
// render step converts while it copies between the files' buffers and the
// unit's.  Output goes to a temporary file beside the target that is
// renamed over it only when everything was written, so a failed or
// interrupted run leaves no partial file behind; standard output gets the
// finished file copied out.

#include <cstdint>
#include <string>

#include "apps/render/SampleLayout.h"
#include "platform/files/SafeOutput.h"

typedef struct sf_private_tag SNDFILE;

class AudioInput {
public:
  AudioInput() = default;
  AudioInput(const AudioInput&) = delete;
  AudioInput& operator=(const AudioInput&) = delete;
  ~AudioInput();

  // Opens a file libsndfile reads, or "-" for standard input (a pipe: WAV,
  // AIFF, AU, W64, Ogg Vorbis, the formats libsndfile streams); refuses more
  // than two channels.
  bool Open(const std::string& path, std::string& reason);

  int SampleRate() const { return mSampleRate; }
  int Channels() const { return mChannels; }  // 1 or 2, as stored in the file
  int Format() const { return mFormat; }      // libsndfile format code of the file
  int64_t Frames() const { return mFrames; }  // as declared by the file; kUnknownFrames for a stream without
  static constexpr int64_t kUnknownFrames = -1;
  SampleLayout Layout() const { return mLayout; }
  float Scale() const { return mScale; }      // float layout: from the file's own scale to full scale 1

  // Reads up to `frames` frames of Channels() interleaved samples in Layout()
  // into a buffer of at least 4 bytes a sample; returns the number read (0 at
  // the end) or -1 on a read error (with libsndfile's reason).
  int64_t Read(void* interleaved, int64_t frames, std::string& reason);

private:
  SNDFILE* mFile = nullptr;
  int mSampleRate = 0;
  int mChannels = 0;
  int mFormat = 0;
  int64_t mFrames = 0;
  SampleLayout mLayout = SampleLayout::Float;
  float mScale = 1.0f;
};

// The paths that mean standard output and standard input.
inline bool IsStandardOutput(const std::string& path) { return path == "-"; }
inline bool IsStandardInput(const std::string& path) { return path == "-"; }

class AudioOutput {
public:
  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();  // abandons an output that was not committed

  // Creates the temporary file.  `path` is a file, written through the
  // safe-output path (platform/files/SafeOutput.h: a symbolic link is
  // followed, a target that is not a regular file or may not be written is
  // refused), or "-" for standard output, which must not be a terminal.
  bool Open(const std::string& path, int format, int sampleRate, std::string& reason);

  // The encoder's quality for a compressed format, from 0 (smallest file) to
  // 1 (best), as libsndfile's compression level 1 - quality.  Before the
  // first Write.
  bool SetQuality(double quality, std::string& reason);

  SampleLayout Layout() const { return mLayout; }
  float Scale() const { return mScale; }  // float layout: from full scale 1 to the file's own scale

  // Writes interleaved stereo frames laid out as Layout().
  bool Write(const void* interleaved, int64_t frames, std::string& reason);

  // Completes the temporary file (the container's header and trailer) without
  // putting it in place yet; Commit() does that.
  bool Finish(std::string& reason);

  // Finishes the file if that was not done: renames it over the target (after a sync, so the
  // renamed file is on disk), or copies it to standard output.  On failure
  // the target is untouched.
  bool Commit(std::string& reason);

  // Closes and removes the temporary file.
  void Abandon();

private:
  bool OpenTemporaryBeside(const std::string& target, std::string& reason);
  bool OpenTemporaryForStandardOutput(std::string& reason);
  bool CopyToStandardOutput(std::string& reason);
  // The temporary file is complete (closed by libsndfile, still open here), not yet committed.
  bool Finished() const { return mFile == nullptr && mFd >= 0; }

  SNDFILE* mFile = nullptr;
  int mFd = -1;  // the temporary file's descriptor
  bool mToStandardOutput = false;
  SampleLayout mLayout = SampleLayout::Float;
  float mScale = 1.0f;
  files::SafeOutput mSafe;  // the file output
};
