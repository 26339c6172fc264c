// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "platform/files/SafeOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/PendingFiles.h"

namespace files {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

std::string ErrorText(int error) { return std::strerror(error); }

// The longest file name the folder takes (255 on the usual file systems).
std::size_t NameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Follows symbolic links to the path a write lands in, which need not exist.
bool FollowLinks(const std::string& path, std::string& target, std::string& reason) {
  fs::path current(path);
  for (int hops = 0;; ++hops) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0) {
      if (errno != ENOENT) {
        reason = ErrorText(errno);
        return false;
      }
      break;  // a new file
    }
    if (!S_ISLNK(link.st_mode)) break;
    std::error_code error;
    const fs::path next = fs::read_symlink(current, error);
    if (error || hops == 40) {
      reason = error ? error.message() : ErrorText(ELOOP);
      return false;
    }
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  target = current.string();
  return true;
}

// An existing target must be a regular file the user may write.
bool CheckExisting(const std::string& target, const struct stat& status, std::string& reason) {
  if (!S_ISREG(status.st_mode)) {
    reason = "exists and is not a regular file";
    return false;
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    reason = ErrorText(errno);
    return false;
  }
  if ((status.st_mode & kAnyWrite) == 0) {
    reason = "is read-only";
    return false;
  }
  return true;
}

// The folder must exist and take new files from the user.
bool CheckFolder(const std::string& folder, std::string& reason) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    reason = "folder " + folder + ": " + ErrorText(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    reason = "folder " + folder + ": " + ErrorText(ENOTDIR);
    return false;
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    reason = "cannot write in folder " + folder + ": " + ErrorText(errno);
    return false;
  }
  if ((status.st_mode & kAnyWrite) == 0) {
    reason = "folder " + folder + " is read-only";
    return false;
  }
  return true;
}

// The replaced file's permission bits and owner, or the usual mode of a new file.
void TakeOverAttributes(int fd, const std::string& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return;
  }
  if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
    (void)!::fchown(fd, existing.st_uid, existing.st_gid);  // as far as the process may
  ::fchmod(fd, existing.st_mode & 01777);
}

// Makes the temporary file and lists it for the signal handler, with signals
// held meanwhile so that no file is made that a signal would miss.
int MakeListedTemporary(std::string& pattern, int& slot) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  const int error = errno;
  slot = fd >= 0 ? pending::Add(pattern.c_str()) : -1;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return fd;
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace

bool ResolveOutputTarget(const std::string& path, std::string& target, std::string& reason) {
  if (path.empty()) {
    reason = "no file name given";
    return false;
  }
  const std::string name = fs::path(path).filename().string();
  if (name.empty()) {
    reason = "names a folder, not a file";
    return false;
  }
  if (const std::size_t limit = NameLimit(FolderOf(path)); name.size() > limit) {
    reason = "file name too long (" + std::to_string(name.size()) + " bytes; at most " + std::to_string(limit) + ")";
    return false;
  }
  if (!FollowLinks(path, target, reason)) return false;
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) {
    if (!CheckExisting(target, status, reason)) return false;
  } else if (errno != ENOENT) {
    reason = ErrorText(errno);
    return false;
  }
  return CheckFolder(FolderOf(target), reason);
}

SafeOutput::~SafeOutput() { Abandon(); }

bool SafeOutput::Open(const std::string& path, std::string& reason) {
  Abandon();
  if (!ResolveOutputTarget(path, mTarget, reason)) return false;
  // The temporary file's name is the target's with a dot and a random
  // suffix, or a short one where that would be too long; beside the target,
  // so the rename stays within one file system.
  const std::string folder = FolderOf(mTarget);
  std::string name = "." + fs::path(mTarget).filename().string() + ".XXXXXX";
  if (name.size() > NameLimit(folder)) name = ".quillon-XXXXXX";
  std::string temporary = (fs::path(folder) / name).string();
  mFd = MakeListedTemporary(temporary, mPendingSlot);
  if (mFd < 0) {
    reason = "cannot make a file in folder " + folder + ": " + ErrorText(errno);
    return false;
  }
  mTemporary = temporary;
  TakeOverAttributes(mFd, mTarget);
  return true;
}

bool SafeOutput::Write(const void* data, std::size_t size, std::string& reason) {
  if (mFd < 0) {
    reason = "the output is not open";
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::write(mFd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      reason = "write error: " + ErrorText(put < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool SafeOutput::Commit(std::string& reason) {
  if (mFd < 0) {
    reason = "the output is not open";
    return false;
  }
  bool ok = ::fsync(mFd) == 0;
  if (!ok) reason = "write error: " + ErrorText(errno);
  const int fd = mFd;
  mFd = -1;
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = "write error: " + ErrorText(errno);
  }
  // The target may have been replaced while the file was written.
  struct stat status {};
  if (ok && ::lstat(mTarget.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    ok = false;
    reason = "exists and is not a regular file";
  }
  if (ok && std::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
    ok = false;
    reason = ErrorText(errno);
  }
  if (!ok) {
    Abandon();
    return false;
  }
  mTemporary.clear();
  pending::Remove(mPendingSlot);
  mPendingSlot = -1;
  SyncFolder(FolderOf(mTarget));  // the rename itself on disk, where the file system can
  return true;
}

void SafeOutput::Abandon() {
  if (mFd >= 0) {
    ::close(mFd);
    mFd = -1;
  }
  if (!mTemporary.empty()) {
    ::unlink(mTemporary.c_str());
    mTemporary.clear();
  }
  pending::Remove(mPendingSlot);
  mPendingSlot = -1;
}

bool WriteFileSafely(const std::string& path, const void* data, std::size_t size, std::string& reason) {
  SafeOutput output;
  return output.Open(path, reason) && output.Write(data, size, reason) && output.Commit(reason);
}

}  // namespace files
