#include "apps/render/AudioFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file of the open output, for the signal handler.  Only one
// output is open at a time in the render command.
char gPendingTemporary[4096];
volatile std::sig_atomic_t gPendingActive = 0;

void RemovePendingAndReraise(int signalNumber) {
  if (gPendingActive) ::unlink(gPendingTemporary);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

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

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

AudioInput::~AudioInput() {
  if (mFile) sf_close(mFile);
}

bool AudioInput::Open(const std::string& path, std::string& reason) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = "is a directory";
    return false;
  }
  SF_INFO info{};
  mFile = sf_open(path.c_str(), SFM_READ, &info);
  if (!mFile) {
    reason = SndfileReason(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    reason = "has " + std::to_string(info.channels) + " channels (mono or stereo expected)";
    return false;
  }
  if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
    reason = "has no known length";
    return false;
  }
  if (info.samplerate <= 0) {
    reason = "has no valid sample rate";
    return false;
  }
  if (const double fullScale = IntegerFullScale(info.format); fullScale > 0.0) {
    sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    mScale = static_cast<float>(1.0 / fullScale);
  }
  mSampleRate = info.samplerate;
  mChannels = info.channels;
  mFormat = info.format;
  mFrames = info.frames;
  return true;
}

int64_t AudioInput::Read(float* left, float* right, int64_t frames, std::string& reason) {
  if (frames <= 0) return 0;
  mInterleaved.resize(static_cast<size_t>(frames * mChannels));
  const sf_count_t got = sf_readf_float(mFile, mInterleaved.data(), frames);
  if (got < frames && sf_error(mFile) != SF_ERR_NO_ERROR) {
    reason = "read error: " + SndfileReason(mFile);
    return -1;
  }
  if (mChannels == 1) {
    for (sf_count_t i = 0; i < got; ++i) left[i] = right[i] = mScale * mInterleaved[i];
  } else {
    for (sf_count_t i = 0; i < got; ++i) {
      left[i] = mScale * mInterleaved[2 * i];
      right[i] = mScale * mInterleaved[2 * i + 1];
    }
  }
  return got;
}

int ChooseOutputFormat(const std::string& path, int fallbackFormat, int sampleRate, std::string& reason) {
  const std::string ext = LowerExtension(path);
  int major = fallbackFormat & SF_FORMAT_TYPEMASK;
  if (!ext.empty()) {
    major = 0;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::string known;
    for (int i = 0; i < count && major == 0; ++i) {
      SF_FORMAT_INFO info{};
      info.format = i;
      sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
      if (!info.extension) continue;
      if (ext == info.extension || (ext == "aif" && std::strcmp(info.extension, "aiff") == 0))
        major = info.format;
      known += (known.empty() ? "" : ", ") + std::string(info.extension);
    }
    if (major == 0) {
      reason = "unknown output format '." + ext + "' (known: " + known + ")";
      return 0;
    }
  }
  // Keep the sample encoding (and byte order, for the same container) where
  // the container takes it; otherwise the first common encoding it does take.
  const bool sameContainer = major == (fallbackFormat & SF_FORMAT_TYPEMASK);
  const int keep = sameContainer ? (fallbackFormat & ~SF_FORMAT_TYPEMASK) : (fallbackFormat & SF_FORMAT_SUBMASK);
  const int candidates[] = {keep, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, SF_FORMAT_VORBIS};
  for (int subtype : candidates) {
    SF_INFO info{};
    info.format = major | subtype;
    info.channels = 2;
    info.samplerate = sampleRate;
    if (sf_format_check(&info)) return info.format;
  }
  reason = "no stereo sample format at " + std::to_string(sampleRate) + " Hz for '." + ext + "' files";
  return 0;
}

AudioOutput::~AudioOutput() { Abandon(); }

bool AudioOutput::Open(const std::string& path, int format, int sampleRate, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status existing = fs::status(path, error);
  if (fs::exists(existing) && !fs::is_regular_file(existing)) {
    reason = "exists and is not a regular file";
    return false;
  }
  fs::path target(path);
  fs::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  mTemporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  if (mTemporary.size() >= sizeof gPendingTemporary) {
    reason = "path too long";
    return false;
  }
  std::memcpy(gPendingTemporary, mTemporary.c_str(), mTemporary.size() + 1);
  const int fd = ::mkstemp(gPendingTemporary);
  if (fd < 0) {
    reason = std::strerror(errno);
    mTemporary.clear();
    return false;
  }
  gPendingActive = 1;
  mTemporary = gPendingTemporary;
  mTarget = path;
  // mkstemp makes the file private; the result should have the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);

  SF_INFO info{};
  info.format = format;
  info.channels = 2;
  info.samplerate = sampleRate;
  mFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!mFile) {
    reason = SndfileReason(nullptr);
    ::close(fd);
    Abandon();
    return false;
  }
  // Out-of-range samples (a float input above full scale) are clipped, not
  // wrapped around, when the file holds integers.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (const double fullScale = IntegerFullScale(format); fullScale > 0.0) {
    sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    mScale = static_cast<float>(fullScale);
  }
  return true;
}

bool AudioOutput::Write(float* interleaved, int64_t frames, std::string& reason) {
  if (mScale != 1.0f)
    for (int64_t i = 0; i < 2 * frames; ++i) interleaved[i] *= mScale;
  if (sf_writef_float(mFile, interleaved, frames) != frames) {
    reason = "write error: " + SndfileReason(mFile);
    return false;
  }
  return true;
}

bool AudioOutput::Commit(std::string& reason) {
  if (!mFile) {
    reason = "output is not open";
    return false;
  }
  sf_write_sync(mFile);
  const int closed = sf_close(mFile);
  mFile = nullptr;
  if (closed != 0) {
    reason = "write error: " + std::string(sf_error_number(closed));
    Abandon();
    return false;
  }
  if (std::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
    reason = std::strerror(errno);
    Abandon();
    return false;
  }
  gPendingActive = 0;
  mTemporary.clear();
  return true;
}

void AudioOutput::Abandon() {
  if (mFile) {
    sf_close(mFile);
    mFile = nullptr;
  }
  if (!mTemporary.empty()) {
    ::unlink(mTemporary.c_str());
    mTemporary.clear();
  }
  gPendingActive = 0;
}

void RemoveTemporaryOutputOnSignals() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, RemovePendingAndReraise);
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}
