// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "platform/files/SameTarget.h"

#include <deque>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;

// Puts the components of `path` in front of those still to be walked.
void PushFront(std::deque<std::string>& pending, const fs::path& path) {
  std::deque<std::string> parts;
  for (const fs::path& part : path.relative_path()) parts.push_back(part.string());
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

std::string WorkingFolder() {
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  return error ? std::string("/") : folder.string();
}

}  // namespace

std::string ResolvedTargetPath(const std::string& path) {
  const fs::path start(path);
  std::deque<std::string> pending;
  PushFront(pending, start.is_absolute() ? start : fs::path(WorkingFolder()) / start);

  // `resolved` never holds a link: each component is looked at as it is
  // added, so `..` may simply drop the last one.
  fs::path resolved("/");
  int hops = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    const fs::path next = resolved / part;
    struct stat status {};
    std::error_code error;
    fs::path link;
    if (::lstat(next.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && hops < kMaxLinkHops)
      link = fs::read_symlink(next, error);
    if (link.empty() || error) {
      resolved = next;  // a folder, a file, or a part that does not exist
      continue;
    }
    ++hops;
    PushFront(pending, link);
    if (link.is_absolute()) resolved = "/";
  }
  return resolved.string();
}

bool SameTarget(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return ResolvedTargetPath(a) == ResolvedTargetPath(b);
}

}  // namespace files
