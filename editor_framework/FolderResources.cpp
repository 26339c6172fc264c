// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/FolderResources.h"

#include <mutex>
#include <vector>

#include "editor_framework/BundleResources.h"

namespace {

// Keeps a process-wide table from bundle identifier to folder and executable path, and answers
// resource lookups from it. RegisterBundleFolder fills the table, while the image loader and the
// two path queries go through Find. Find copies the entry out under the lock, so a PNG is read
// after the lock is released. An unregistered or null identifier gives a null image or an empty
// path.
struct Entry {
  std::string id;
  std::string folder;      // ends in "/"
  std::string executable;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

bool Find(const char* bundleID, Entry* out) {
  if (!bundleID) return false;
  std::lock_guard guard(Lock());
  for (const Entry& entry : Entries()) {
    if (entry.id != bundleID) continue;
    *out = entry;
    return true;
  }
  return false;
}

}  // namespace

void RegisterBundleFolder(const char* bundleID, const std::string& folder, const std::string& executable) {
  if (!bundleID) return;
  std::string path = folder;
  // The closing slash is settled here, so LoadBundlePng can append a file name directly: "/a/b" is
  // stored as "/a/b/".
  if (path.empty() || path.back() != '/') path += '/';
  std::lock_guard guard(Lock());
  for (Entry& entry : Entries()) {
    if (entry.id != bundleID) continue;
    entry.folder = path;
    entry.executable = executable;
    return;
  }
  Entries().push_back({bundleID, path, executable});
}

RasterBitmap* LoadBundlePng(const char* bundleID, const char* name, bool decodeOnFirstUse) {
  const std::string resource = BundlePngResourceName(name);
  Entry entry;
  if (resource.empty() || !Find(bundleID, &entry)) return nullptr;
  return LoadPngFile(entry.folder + resource + ".png", decodeOnFirstUse);
}

std::string BundleFolderPath(const char* bundleID) {
  Entry entry;
  return Find(bundleID, &entry) ? entry.folder : std::string();
}

std::string BundleExecutablePath(const char* bundleID) {
  Entry entry;
  return Find(bundleID, &entry) ? entry.executable : std::string();
}
