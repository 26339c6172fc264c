// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/AudioFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SndfileReason(SNDFILE* file) {
  std::string text = sf_strerror(file);
  // libsndfile's messages end in a full stop and sometimes a newline.
  while (!text.empty() && (text.back() == '.' || std::isspace(static_cast<unsigned char>(text.back()))))
    text.pop_back();
  return text.empty() ? "unknown libsndfile error" : text;
}

// Full scale of the integer sample encodings.  libsndfile's normalised float
// conversion reads with 1/32768 but writes with 32767 (for 16 bits), so a
// file read and written at unity gain would lose a step at high levels; the
// files are therefore opened unnormalised and scaled here with one factor
// both ways.  Other encodings (float, compressed) stay normalised.
double IntegerFullScale(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 128.0;
    case SF_FORMAT_PCM_16: return 32768.0;
    case SF_FORMAT_PCM_24: return 8388608.0;
    case SF_FORMAT_PCM_32: return 2147483648.0;
    default: return 0.0;
  }
}

// Bytes of one sample of an uncompressed encoding, 0 for the others.
int StoredBytes(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
  }
}

// Writers that stream a WAV, AIFF, AU or W64 file cannot go back to fill in
// its length and put a size near the largest in the header (sox writes
// 0x7FFFF000 bytes to WAV and 0x7F000000 to AIFF, others 0xFFFFFFFF); read
// from a pipe, a header that declares that much (2 GiB less 16 MiB or more)
// is taken to mean "to the end".  A stream that long only loses its percent
// and --plot.
bool MarksUnknownLength(const SF_INFO& info) {
  const double bytes = static_cast<double>(info.frames) * info.channels * StoredBytes(info.format);
  return bytes >= static_cast<double>(0x7F000000u);
}

}  // namespace

AudioInput::~AudioInput() {
  if (mFile) sf_close(mFile);
}

bool AudioInput::Open(const std::string& path, std::string& reason) {
  const bool stream = IsStandardInput(path);
  struct stat status {};
  if (stream ? ::fstat(STDIN_FILENO, &status) != 0 : ::stat(path.c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Checked before libsndfile opens it: opening a FIFO would wait for a writer.
  if (!stream && !S_ISREG(status.st_mode)) {
    reason = S_ISDIR(status.st_mode) ? "is a directory" : "not a regular file";
    return false;
  }
  if (stream && ::isatty(STDIN_FILENO)) {
    reason = "standard input is a terminal; pipe audio into it or give a file";
    return false;
  }
  SF_INFO info{};
  mFile = stream ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE) : sf_open(path.c_str(), SFM_READ, &info);
  if (!mFile) {
    reason = SndfileReason(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    reason = "has " + std::to_string(info.channels) + " channels (mono or stereo expected)";
    return false;
  }
  // A pipe's header may not know its length (a writer that could not go
  // back to fill it in); it is read to its end.  A file must know it, also
  // one redirected into standard input: libsndfile checks its header
  // against its size.
  const bool pipe = stream && S_ISFIFO(status.st_mode);
  const bool unknownLength = info.frames < 0 || info.frames == SF_COUNT_MAX || (pipe && MarksUnknownLength(info));
  if (unknownLength && !pipe) {
    reason = "has no known length";
    return false;
  }
  if (unknownLength) info.frames = kUnknownFrames;
  if (info.samplerate <= 0) {
    reason = "has no valid sample rate";
    return false;
  }
  mLayout = RawLayoutOf(mFile, info.format);
  if (const double fullScale = IntegerFullScale(info.format); fullScale > 0.0 && mLayout == SampleLayout::Float) {
    sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    mScale = static_cast<float>(1.0 / fullScale);
  }
  mSampleRate = info.samplerate;
  mChannels = info.channels;
  mFormat = info.format;
  mFrames = info.frames;
  return true;
}

int64_t AudioInput::Read(void* interleaved, int64_t frames, std::string& reason) {
  if (frames <= 0) return 0;
  const sf_count_t frameBytes = static_cast<sf_count_t>(BytesPerSample(mLayout)) * mChannels;
  const sf_count_t got = mLayout == SampleLayout::Float
                             ? sf_readf_float(mFile, static_cast<float*>(interleaved), frames)
                             : sf_read_raw(mFile, interleaved, frames * frameBytes) / frameBytes;
  if (got < frames && sf_error(mFile) != SF_ERR_NO_ERROR) {
    reason = "read error: " + SndfileReason(mFile);
    return -1;
  }
  return got;
}

AudioOutput::~AudioOutput() { Abandon(); }

bool AudioOutput::Open(const std::string& path, int format, int sampleRate, std::string& reason) {
  mToStandardOutput = IsStandardOutput(path);
  if (mToStandardOutput ? !OpenTemporaryForStandardOutput(reason) : !OpenTemporaryBeside(path, reason))
    return false;

  SF_INFO info{};
  info.format = format;
  info.channels = 2;
  info.samplerate = sampleRate;
  mFile = sf_open_fd(mFd, SFM_WRITE, &info, SF_FALSE);
  if (!mFile) {
    reason = SndfileReason(nullptr);
    Abandon();
    return false;
  }
  // Out-of-range samples (a float input above full scale) are clipped, not
  // wrapped around, when the file holds integers.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  mLayout = RawLayoutOf(mFile, format);
  if (const double fullScale = IntegerFullScale(format); fullScale > 0.0 && mLayout == SampleLayout::Float) {
    sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    mScale = static_cast<float>(fullScale);
  }
  return true;
}

bool AudioOutput::SetQuality(double quality, std::string& reason) {
  double level = 1.0 - quality;
  if (!mFile || sf_command(mFile, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
    reason = "the encoder takes no quality setting";
    return false;
  }
  return true;
}

bool AudioOutput::OpenTemporaryBeside(const std::string& path, std::string& reason) {
  if (!mSafe.Open(path, reason)) return false;
  mFd = mSafe.Descriptor();
  return true;
}

bool AudioOutput::OpenTemporaryForStandardOutput(std::string& reason) {
  if (::isatty(STDOUT_FILENO)) {
    reason = "standard output is a terminal; redirect it to a file or a pipe";
    return false;
  }
  // Containers with a header that is finished last need a file that can be
  // rewound, so the file is made in the temporary folder first.  It is
  // unlinked at once: nothing is left behind however the program ends.
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = (std::filesystem::path(folder && *folder ? folder : "/tmp") / "quillon-render-XXXXXX").string();
  mFd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (mFd < 0) {
    reason = "cannot make a temporary file in " + std::filesystem::path(pattern).parent_path().string() + ": " +
             std::strerror(errno);
    return false;
  }
  ::unlink(pattern.c_str());
  return true;
}

bool AudioOutput::Write(const void* interleaved, int64_t frames, std::string& reason) {
  const sf_count_t frameBytes = 2 * static_cast<sf_count_t>(BytesPerSample(mLayout));
  const sf_count_t wrote = mLayout == SampleLayout::Float
                               ? sf_writef_float(mFile, static_cast<const float*>(interleaved), frames)
                               : sf_write_raw(mFile, interleaved, frames * frameBytes) / frameBytes;
  if (wrote != frames) {
    reason = "write error: " + (sf_error(mFile) != SF_ERR_NO_ERROR
                                    ? SndfileReason(mFile)
                                    : "the encoder took " + std::to_string(wrote) + " of " +
                                          std::to_string(frames) + " frames and gave no reason");
    return false;
  }
  return true;
}

bool AudioOutput::CopyToStandardOutput(std::string& reason) {
  if (::lseek(mFd, 0, SEEK_SET) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(mFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = std::string("reading the finished file back: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(STDOUT_FILENO, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        reason = std::string("writing to standard output: ") + std::strerror(errno);
        return false;
      }
      done += put;
    }
  }
}

bool AudioOutput::Finish(std::string& reason) {
  if (!mFile) {
    reason = "output is not open";
    return false;
  }
  const int closed = sf_close(mFile);
  mFile = nullptr;
  if (closed != 0) {
    reason = "write error: " + std::string(sf_error_number(closed));
    Abandon();
    return false;
  }
  return true;
}

bool AudioOutput::Commit(std::string& reason) {
  if (!Finished() && !Finish(reason)) return false;
  if (!mToStandardOutput) {
    mFd = -1;  // the safe output syncs, closes and renames it
    return mSafe.Commit(reason);
  }
  const bool done = CopyToStandardOutput(reason);
  Abandon();  // closes the descriptor
  return done;
}

void AudioOutput::Abandon() {
  if (mFile) {
    sf_close(mFile);
    mFile = nullptr;
  }
  if (mToStandardOutput && mFd >= 0) ::close(mFd);
  mFd = -1;
  mSafe.Abandon();
}
