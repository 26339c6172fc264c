// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The one way the project writes a file.  A write goes to a temporary file
// beside its target and is renamed over the target only once it is whole and
// synced, so the old file stays until the new one is complete and a failed
// or interrupted write leaves nothing behind.
//
// Before anything is written the target is checked:
//   - a symbolic link is written through to the file it names, also when
//     that file does not exist yet (a dangling link);
//   - a target that exists and is not a regular file (a folder, a device, a
//     FIFO, a socket) is refused: "exists and is not a regular file";
//   - a file the user may not write is refused, as cp refuses it, and so is
//     a file or folder with no write permission for anyone (also for root,
//     whom the permission bits do not stop: a read-only mark is kept);
//   - a folder the user may not write in is refused.
// A replaced file keeps its permission bits (without set-user and set-group
// identity) and, where the process may set them, its owner and group.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

// The regular file a write to `path` lands in, after the checks above;
// nothing is created.  Returns false with a reason in plain words.
bool ResolveOutputTarget(const std::string& path, std::string& target, std::string& reason);

// A file being written.  Open, write through Write() or the descriptor
// (libsndfile's sf_open_fd, say), then Commit() or Abandon(); destroying an
// output that was not committed abandons it.
class SafeOutput {
public:
  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput();

  // Checks the target and creates the temporary file beside it.
  bool Open(const std::string& path, std::string& reason);

  bool IsOpen() const { return mFd >= 0; }
  int Descriptor() const { return mFd; }
  const std::string& Target() const { return mTarget; }  // links followed

  // Writes all of `size` bytes at the descriptor's position.
  bool Write(const void* data, std::size_t size, std::string& reason);

  // Syncs and closes the temporary file and renames it over the target
  // (checked again first: a target replaced meanwhile by something that is
  // not a regular file is refused).  On failure the output is abandoned.
  bool Commit(std::string& reason);

  // Closes and removes the temporary file; the target is untouched.
  void Abandon();

private:
  int mFd = -1;
  int mPendingSlot = -1;   // its entry in the signal handler's list
  std::string mTarget;
  std::string mTemporary;  // empty once removed or renamed
};

// Writes `size` bytes as the whole new contents of `path`.
bool WriteFileSafely(const std::string& path, const void* data, std::size_t size, std::string& reason);
inline bool WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
  return WriteFileSafely(path, bytes.data(), bytes.size(), reason);
}
inline bool WriteFileSafely(const std::string& path, const std::string& text, std::string& reason) {
  return WriteFileSafely(path, text.data(), text.size(), reason);
}

// Makes every asynchronous signal that would end the program (HUP, INT,
// QUIT, ABRT, PIPE, ALRM, TERM, USR1, USR2, the CPU and file-size limits,
// the timers, the real-time signals, ...) remove the temporary files of the
// open outputs first, then end the program by the same signal.  A signal
// that is ignored, or already has a handler, is left as it is.  Crash
// signals (SEGV, BUS, ILL, FPE, TRAP, SYS) are left to their own reporting.
// Safe to call more than once.
void RemoveTemporaryFilesOnSignals();

}  // namespace files
