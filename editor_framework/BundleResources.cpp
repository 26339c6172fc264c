// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/BundleResources.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

namespace {

// Finds a bundle by its identifier through Core Foundation and turns the URL of a PNG resource, of
// the bundle or of its executable into a file-system path. The three public functions share
// FindBundle and PathOf, and a failed lookup ends in null or an empty string.
constexpr CFIndex kPathMax = 4096;

// Releases a Core Foundation object when it goes out of scope.
struct CFHolder {
  CFTypeRef ref;
  explicit CFHolder(CFTypeRef r) : ref(r) {}
  ~CFHolder() {
    // CFRelease must not be given null, and a URL holder may hold one.
    if (ref) CFRelease(ref);
  }
  CFHolder(const CFHolder&) = delete;
  CFHolder& operator=(const CFHolder&) = delete;
};

CFBundleRef FindBundle(const char* bundleID) {
  if (!bundleID || !*bundleID) return nullptr;
  CFStringRef id = CFStringCreateWithCString(kCFAllocatorDefault, bundleID, kCFStringEncodingUTF8);
  if (!id) return nullptr;
  CFHolder holdID(id);
  // Borrowed under Core Foundation's Get rule, so callers must not put it in a CFHolder.
  return CFBundleGetBundleWithIdentifier(id);
}

std::string PathOf(CFURLRef url) {
  std::vector<UInt8> buffer(kPathMax);
  if (!url || !CFURLGetFileSystemRepresentation(url, true, buffer.data(), kPathMax)) return std::string();
  return reinterpret_cast<const char*>(buffer.data());
}

}  // namespace

RasterBitmap* LoadBundlePng(const char* bundleID, const char* name, bool decodeOnFirstUse) {
  const std::string resource = BundlePngResourceName(name);
  if (resource.empty()) return nullptr;
  CFBundleRef bundle = FindBundle(bundleID);
  if (!bundle) return nullptr;
  CFStringRef resourceName =
      CFStringCreateWithCString(kCFAllocatorDefault, resource.c_str(), kCFStringEncodingUTF8);
  if (!resourceName) return nullptr;
  CFHolder holdName(resourceName);
  CFURLRef url = CFBundleCopyResourceURL(bundle, resourceName, CFSTR("png"), nullptr);
  CFHolder holdURL(url);
  // A resource that is not found leaves url null, which PathOf turns into "" and LoadPngFile into
  // null.
  return LoadPngFile(PathOf(url), decodeOnFirstUse);
}

std::string BundleFolderPath(const char* bundleID) {
  CFBundleRef bundle = FindBundle(bundleID);
  if (!bundle) return std::string();
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  CFHolder holdURL(url);
  std::string path = PathOf(url);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // With trailing slashes gone, "/a/Q.vst/" is "/a/Q.vst" and gives "/a/"; left on, the last slash
  // would give the bundle itself.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::string BundleExecutablePath(const char* bundleID) {
  CFBundleRef bundle = FindBundle(bundleID);
  if (!bundle) return std::string();
  CFURLRef url = CFBundleCopyExecutableURL(bundle);
  CFHolder holdURL(url);
  return PathOf(url);
}
