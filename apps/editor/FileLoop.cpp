// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/FileLoop.h"

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr sf_count_t kPieceFrames = 65536;  // read and converted at a time

std::string Megabytes(double bytes) { return std::to_string(static_cast<long long>(std::ceil(bytes / 1e6))) + " MB"; }

// Opens the file and checks what it holds; null with a reason.
SNDFILE* OpenLoopFile(const std::string& path, SF_INFO& info, std::string& reason) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {  // a FIFO would block the open
    reason = "not a regular file";
    return nullptr;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    reason = sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
    reason = info.channels > 2 ? "has " + std::to_string(info.channels) + " channels; at most two are played"
                               : "not a sound file";
  } else if (info.frames <= 0) {
    reason = "holds no audio";
  } else if (static_cast<double>(info.frames) > kMaxLoopSeconds * info.samplerate) {
    reason = "longer than an hour; loop a shorter piece";
  } else {
    return file;
  }
  sf_close(file);
  return nullptr;
}

// Reads the whole file into `out` (stereo at the sound system's rate),
// converting each piece as it is read.
class LoopReader {
public:
  LoopReader(SNDFILE* file, const SF_INFO& info, double ratio) : mFile(file), mInfo(info), mRatio(ratio) {}
  ~LoopReader() {
    if (mConverter) src_delete(mConverter);
  }

  bool Read(std::vector<float>& out, std::size_t capacity, std::string& reason) {
    out.resize(capacity);
    mRead.resize(static_cast<std::size_t>(kPieceFrames * mInfo.channels));
    mStereo.resize(static_cast<std::size_t>(2 * kPieceFrames));
    if (mRatio != 1.0) {
      int error = 0;
      mConverter = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
      if (!mConverter) return Failed(std::string("converting its rate: ") + src_strerror(error), reason);
    }
    for (bool last = false; !last;) {
      const sf_count_t got = sf_readf_float(mFile, mRead.data(), kPieceFrames);
      last = got < kPieceFrames;
      MakeStereo(got);
      if (!Put(out, got, last, reason)) return false;
    }
    out.resize(2 * mFrames);
    if (out.empty()) return Failed("holds no audio", reason);
    return true;
  }

private:
  static bool Failed(const std::string& why, std::string& reason) {
    reason = why;
    return false;
  }

  void MakeStereo(sf_count_t frames) {
    const int channels = mInfo.channels;
    for (sf_count_t i = 0; i < frames; ++i) {
      mStereo[static_cast<std::size_t>(2 * i)] = mRead[static_cast<std::size_t>(i * channels)];
      mStereo[static_cast<std::size_t>(2 * i + 1)] = mRead[static_cast<std::size_t>(i * channels + channels - 1)];
    }
  }

  bool Put(std::vector<float>& out, sf_count_t frames, bool last, std::string& reason) {
    if (!mConverter) {
      const std::size_t n = std::min(out.size() / 2 - mFrames, static_cast<std::size_t>(frames));
      std::memcpy(out.data() + 2 * mFrames, mStereo.data(), 2 * n * sizeof(float));
      mFrames += n;
      return true;
    }
    SRC_DATA data{};
    data.data_in = mStereo.data();
    data.input_frames = static_cast<long>(frames);
    data.src_ratio = mRatio;
    data.end_of_input = last ? 1 : 0;
    // The converter keeps what does not fit and gives it at the next call;
    // at the end it is called until it gives nothing more.
    for (;;) {
      const std::size_t left = out.size() / 2 - mFrames;
      if (left == 0) return true;  // sized with room to spare: only the rounding is cut
      data.data_out = out.data() + 2 * mFrames;
      data.output_frames = static_cast<long>(left);
      if (const int error = src_process(mConverter, &data); error != 0)
        return Failed(std::string("converting its rate: ") + src_strerror(error), reason);
      mFrames += static_cast<std::size_t>(data.output_frames_gen);
      data.data_in += 2 * data.input_frames_used;
      data.input_frames -= data.input_frames_used;
      if (data.input_frames > 0) continue;
      if (!last || data.output_frames_gen == 0) return true;
    }
  }

  SNDFILE* mFile;
  const SF_INFO& mInfo;
  double mRatio;
  SRC_STATE* mConverter = nullptr;
  std::vector<float> mRead, mStereo;
  std::size_t mFrames = 0;
};

}  // namespace

bool LoadLoop(const std::string& path, double sampleRate, std::vector<float>& out, std::string& reason) {
  SF_INFO info{};
  SNDFILE* file = OpenLoopFile(path, info, reason);
  if (!file) return false;
  const double ratio = sampleRate / info.samplerate;
  // The converted length, with room for the converter's rounding.
  const double frames = std::ceil(static_cast<double>(info.frames) * ratio) + 16;
  const double bytes = frames * 2 * sizeof(float);
  bool ok = false;
  if (bytes > static_cast<double>(kMaxLoopBytes)) {
    reason = "needs " + Megabytes(bytes) + " of memory at " + std::to_string(static_cast<long>(sampleRate)) +
             " Hz, more than a loop may take (2 GiB); loop a shorter piece";
  } else {
    try {
      // Asked of the system first, so that a loop larger than the memory it
      // gives is refused with a message wherever the allocator would abort.
      void* probe = std::malloc(static_cast<std::size_t>(bytes));
      if (!probe) throw std::bad_alloc();
      std::free(probe);
      LoopReader reader(file, info, ratio);
      ok = reader.Read(out, static_cast<std::size_t>(2 * frames), reason);
    } catch (const std::bad_alloc&) {
      out = std::vector<float>();
      reason = "not enough memory for its loop (" + Megabytes(bytes) + ")";
    }
  }
  sf_close(file);
  return ok;
}
