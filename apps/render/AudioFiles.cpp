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

// The longest file name the folder takes (255 on the usual file systems).
size_t NameLimit(const std::string& directory) {
  const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The regular file a write to `path` lands in: symbolic links are followed,
// also to a path that does not exist yet.  Anything else that exists (a
// folder, a device, a pipe, a terminal) is refused.
bool ResolveTarget(const std::string& path, std::string& target, std::string& reason) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    reason = "exists and is not a regular file";
    return false;
  }
  std::filesystem::path current(path);
  for (int hops = 0;; ++hops) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0) {
      if (errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
      }
      break;  // a new file
    }
    if (!S_ISLNK(link.st_mode)) {
      if (!S_ISREG(link.st_mode)) {
        reason = "exists and is not a regular file";
        return false;
      }
      break;
    }
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error || hops == 40) {
      reason = error ? error.message() : std::strerror(ELOOP);
      return false;
    }
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  target = current.string();
  return true;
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

bool AudioOutput::OpenTemporaryBeside(const std::string& path, std::string& reason) {
  namespace fs = std::filesystem;
  const std::string name = fs::path(path).filename().string();
  const std::string given = fs::path(path).parent_path().string();
  if (name.size() > NameLimit(given.empty() ? "." : given)) {
    reason = "file name too long (" + std::to_string(name.size()) + " bytes; at most " +
             std::to_string(NameLimit(given.empty() ? "." : given)) + ")";
    return false;
  }
  if (!ResolveTarget(path, mTarget, reason)) return false;

  // The temporary file sits beside the file finally written, so the rename
  // stays within one file system.  Its name is the target's with a dot and a
  // random suffix, or a short one when that would be too long.
  const fs::path target(mTarget);
  std::string directory = target.parent_path().string();
  if (directory.empty()) directory = ".";
  std::string temporary = "." + target.filename().string() + ".XXXXXX";
  if (temporary.size() > NameLimit(directory)) temporary = ".quillon-XXXXXX";
  temporary = (fs::path(directory) / temporary).string();
  if (temporary.size() >= sizeof gPendingTemporary) {
    reason = std::strerror(ENAMETOOLONG);
    return false;
  }
  std::memcpy(gPendingTemporary, temporary.c_str(), temporary.size() + 1);
  mFd = ::mkostemp(gPendingTemporary, O_CLOEXEC);
  if (mFd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  gPendingActive = 1;
  mTemporary = gPendingTemporary;
  // mkstemp makes the file private; the result keeps the mode of the file it
  // replaces, or gets the usual mode for a new file.
  struct stat existing {};
  if (::stat(mTarget.c_str(), &existing) == 0) {
    ::fchmod(mFd, existing.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(mFd, 0666 & ~mask);
  }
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

bool AudioOutput::Commit(std::string& reason) {
  if (!mFile) {
    reason = "output is not open";
    return false;
  }
  if (!mToStandardOutput) sf_write_sync(mFile);
  const int closed = sf_close(mFile);
  mFile = nullptr;
  if (closed != 0) {
    reason = "write error: " + std::string(sf_error_number(closed));
    Abandon();
    return false;
  }
  const bool done = mToStandardOutput ? CopyToStandardOutput(reason)
                                      : std::rename(mTemporary.c_str(), mTarget.c_str()) == 0;
  if (!done) {
    if (!mToStandardOutput) reason = std::strerror(errno);
    Abandon();
    return false;
  }
  mTemporary.clear();
  Abandon();  // closes the descriptor
  return true;
}

void AudioOutput::Abandon() {
  if (mFile) {
    sf_close(mFile);
    mFile = nullptr;
  }
  if (mFd >= 0) {
    ::close(mFd);
    mFd = -1;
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
