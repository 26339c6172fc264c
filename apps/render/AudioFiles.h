#pragma once
// Audio file input and output for the render command, over libsndfile.
// Input is delivered as two planar channels (mono is doubled).  Output goes
// to a temporary file beside the target that is renamed over it only when
// everything was written, so a failed or interrupted run leaves no partial
// file behind.

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

class AudioInput {
public:
  AudioInput() = default;
  AudioInput(const AudioInput&) = delete;
  AudioInput& operator=(const AudioInput&) = delete;
  ~AudioInput();

  // Opens a file libsndfile reads; refuses more than two channels.
  bool Open(const std::string& path, std::string& reason);

  int SampleRate() const { return mSampleRate; }
  int Channels() const { return mChannels; }  // 1 or 2, as stored in the file
  int Format() const { return mFormat; }      // libsndfile format code of the file
  int64_t Frames() const { return mFrames; }  // as declared by the file

  // Reads up to `frames` frames into two planar buffers; returns the number
  // read (0 at the end) or -1 on a read error (with the reason).
  int64_t Read(float* left, float* right, int64_t frames, std::string& reason);

private:
  SNDFILE* mFile = nullptr;
  int mSampleRate = 0;
  int mChannels = 0;
  int mFormat = 0;
  int64_t mFrames = 0;
  float mScale = 1.0f;  // from the file's own scale to full scale 1
  std::vector<float> mInterleaved;
};

// The libsndfile format for an output path: the major format named by the
// extension (the fallback's when there is none) with the fallback's sample
// encoding where that format allows it.  Returns 0 with a reason when the
// extension names no format libsndfile writes.
int ChooseOutputFormat(const std::string& path, int fallbackFormat, int sampleRate, std::string& reason);

class AudioOutput {
public:
  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();  // abandons an output that was not committed

  // Creates the temporary file beside `path`.  Refuses a target that exists
  // and is not a regular file.
  bool Open(const std::string& path, int format, int sampleRate, std::string& reason);

  // Writes interleaved stereo frames at full scale 1; the buffer is used as
  // scratch for the file's own scale.
  bool Write(float* interleaved, int64_t frames, std::string& reason);

  // Closes the temporary file and renames it over the target.
  bool Commit(std::string& reason);

  // Closes and removes the temporary file.
  void Abandon();

private:
  SNDFILE* mFile = nullptr;
  float mScale = 1.0f;  // from full scale 1 to the file's own scale
  std::string mTarget;
  std::string mTemporary;
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of an open
// output before the program ends.
void RemoveTemporaryOutputOnSignals();

// True when both paths name the same existing file (also through links).
bool IsSameFile(const std::string& a, const std::string& b);
