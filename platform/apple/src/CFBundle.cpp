// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Bundles: a directory with Contents/Info.plist, its executable loaded with
// dlopen, and its resources.  Every bundle made in this process stays in a
// registry for the process's lifetime (the registry holds one reference),
// so identifiers can be looked up and function pointers stay valid after
// the creator releases its bundle.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "CFInternal.h"
#include "CFURLInternal.h"

// Finds a bundle's files on disk and its symbols in memory. CFBundleCreate resolves the URL to a
// real path, returns the registered object for that path if there is one, and otherwise reads
// Info.plist and registers a new object. The main bundle is built separately on first request and
// stays out of the registry. Loading is lazy: looking up a symbol loads the executable first. The
// registry mutex guards the list of bundles, and each bundle's own mLoadMutex guards its library
// handle.
extern "C" char* program_invocation_short_name;

// Takes over the creator's reference to info and releases it in the destructor, so whoever
// constructs a bundle must not release info as well.
struct __CFBundle : CFObject {
  __CFBundle(CFAllocatorRef allocator, std::string path, CFDictionaryRef info, bool isMain)
      : CFObject(kTypeIDBundle, allocator), mPath(std::move(path)), mInfo(info), mIsMain(isMain) {}
  ~__CFBundle() override {
    CFRelease(mInfo);
    if (mHandle && !mIsMain) dlclose(mHandle);
  }
  std::string Describe() const override { return "CFBundle <" + mPath + ">"; }

  // The string is borrowed from mInfo and lasts as long as the bundle keeps it. A value of another
  // type, such as a number, counts as no identifier.
  CFStringRef Identifier() const {
    CFTypeRef id = CFDictionaryGetValue(mInfo, CFSTR("CFBundleIdentifier"));
    return CFGetTypeID(id) == CFStringGetTypeID() ? static_cast<CFStringRef>(id) : nullptr;
  }
  // The executable's file name from Info.plist; empty when missing or when
  // it would lead out of Contents/MacOS.
  std::string ExecutableName() const {
    std::string name = StringText(CFDictionaryGetValue(mInfo, CFSTR("CFBundleExecutable")));
    // A name such as "../x" holds a slash and becomes empty, which ExecutablePath passes on as an
    // empty path and the callers treat as no executable.
    if (name == "." || name == ".." || name.find('/') != std::string::npos) return std::string();
    return name;
  }
  std::string ExecutablePath() const {
    std::string name = ExecutableName();
    if (name.empty()) return std::string();
    // With the name n, a bundle at /a/X gives /a/X/Contents/MacOS/n, while a plain program in
    // /usr/bin gives /usr/bin/n.
    return mIsMain && mPlainProgram ? mPath + "/" + name : mPath + "/Contents/MacOS/" + name;
  }
  std::string ResourcesPath() const { return mPlainProgram ? mPath : mPath + "/Contents/Resources"; }

  std::string mPath;  // the bundle directory, resolved
  CFDictionaryRef mInfo;
  bool mIsMain;
  bool mPlainProgram = false;  // main bundle of a program that is not inside a bundle
  std::mutex mLoadMutex;
  // Null until the executable is loaded, and again after an unload; read and written under
  // mLoadMutex outside the destructor.
  void* mHandle = nullptr;
};

namespace {

// 16 << 20 is 16 * 1048576 = 16777216 bytes; a file of exactly this size is still read.
constexpr off_t kMaxInfoPlistBytes = 16 << 20;

struct BundleRegistry {
  std::mutex mMutex;
  std::vector<__CFBundle*> mBundles;
};

BundleRegistry& Registry() {
  // Never deleted, so code running during exit can still use the registry. The first call creates
  // it, and C++ makes that creation happen once even with several threads.
  static BundleRegistry* registry = new BundleRegistry;
  return *registry;
}

__CFBundle* AsBundle(CFTypeRef cf) { return As<__CFBundle>(cf, kTypeIDBundle); }

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath fails when a part of the path does not exist, so an empty result also stands for a
  // missing path.
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The top-level dictionary of an Info.plist file; null when the file is
// missing, not a regular file, too large or malformed.  Opened without
// blocking, so that a named pipe in its place cannot stall the caller.
CFDictionaryRef ReadInfoPlist(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::vector<char> bytes;
  struct stat info;
  // The checks use the open descriptor, so they describe the very file being read even if the path
  // is replaced meanwhile.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxInfoPlistBytes) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank during the read yields fewer bytes than its size said; the partial
    // content is dropped instead of being parsed.
    if (done != bytes.size()) bytes.clear();
  }
  close(fd);
  if (bytes.empty()) return nullptr;
  CFPropertyListRef list = ParsePropertyList(bytes.data(), bytes.size());
  if (CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    // The parsed list is owned here, so one with another top-level type has to be released before
    // giving up.
    if (list) CFRelease(list);
    return nullptr;
  }
  return static_cast<CFDictionaryRef>(list);
}

// The caller must hold the registry mutex. Comparing text is enough to recognise a directory
// because both paths have been through RealPath.
__CFBundle* FindBundleByPath(const std::string& path) {
  for (__CFBundle* bundle : Registry().mBundles)
    if (bundle->mPath == path) return bundle;
  return nullptr;
}

// "/a/b" gives "/a", "/a" gives "/", and "a", without a slash, gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

__CFBundle* MakeMainBundle() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string exePath = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  std::string name = exePath.empty() ? std::string(program_invocation_short_name) : BaseName(exePath);
  std::string directory = exePath.empty() ? RealPath(".") : DirectoryOf(exePath);

  // A program inside a bundle (X/Contents/MacOS/name) takes that bundle's Info.plist.
  if (BaseName(directory) == "MacOS" && BaseName(DirectoryOf(directory)) == "Contents") {
    // For /a/X/Contents/MacOS/n, directory is /a/X/Contents/MacOS and two steps up give /a/X. If
    // Info.plist cannot be read, the program is treated as a plain one below.
    std::string bundlePath = DirectoryOf(DirectoryOf(directory));
    if (CFDictionaryRef info = ReadInfoPlist(bundlePath + "/Contents/Info.plist"))
      return new __CFBundle(nullptr, bundlePath, info, true);
  }
  CFMutableDictionaryRef info =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // Without an Info.plist the program's name serves as identifier, executable and display name, so
  // lookups by key still find something.
  CFHolder text(MakeString(name));
  CFDictionarySetValue(info, CFSTR("CFBundleIdentifier"), text.Get());
  CFDictionarySetValue(info, CFSTR("CFBundleExecutable"), text.Get());
  CFDictionarySetValue(info, CFSTR("CFBundleName"), text.Get());
  auto* bundle = new __CFBundle(nullptr, directory, info, true);
  bundle->mPlainProgram = true;
  return bundle;
}

}  // namespace

CFTypeID CFBundleGetTypeID(void) { return kTypeIDBundle; }

CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL) {
  __CFURL* url = AsURL(bundleURL);
  if (!url) return nullptr;
  std::string path = RealPath(url->ResolvedPath());
  if (path.empty() || !IsDirectory(path)) return nullptr;

  BundleRegistry& registry = Registry();
  // Held from the search to the insertion, so two threads creating the same path cannot both
  // register a bundle.
  std::lock_guard<std::mutex> lock(registry.mMutex);
  if (__CFBundle* existing = FindBundleByPath(path)) {
    CFRetain(existing);
    return existing;
  }
  CFDictionaryRef info = ReadInfoPlist(path + "/Contents/Info.plist");
  if (!info) return nullptr;
  auto* bundle = new __CFBundle(allocator, path, info, false);
  registry.mBundles.push_back(bundle);
  CFRetain(bundle);  // the caller's reference; the registry keeps the first
  return bundle;
}

CFBundleRef CFBundleGetMainBundle(void) {
  // The initialiser runs once even with concurrent first calls. Marking the bundle immortal means
  // an unmatched release by a caller cannot destroy it.
  static __CFBundle* const main = [] {
    __CFBundle* bundle = MakeMainBundle();
    bundle->mImmortal = true;  // never released by anyone
    return bundle;
  }();
  return main;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
  if (CFGetTypeID(bundleID) != CFStringGetTypeID()) return nullptr;
  {
    BundleRegistry& registry = Registry();
    // Registered bundles are searched before the main one, so they win when identifiers coincide.
    // A bundle without an identifier cannot match, since CFEqual is false when one side is null.
    // The result carries no new reference.
    std::lock_guard<std::mutex> lock(registry.mMutex);
    for (__CFBundle* bundle : registry.mBundles)
      if (CFEqual(bundle->Identifier(), bundleID)) return bundle;
  }
  CFBundleRef main = CFBundleGetMainBundle();
  return CFEqual(AsBundle(main)->Identifier(), bundleID) ? main : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  return b ? b->Identifier() : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  return b ? b->mInfo : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  __CFBundle* b = AsBundle(bundle);
  return b ? CFDictionaryGetValue(b->mInfo, key) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  return b ? MakeFileURL(b->mPath, true) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  if (!b) return nullptr;
  std::string path = b->ExecutablePath();
  return path.empty() ? nullptr : MakeFileURL(path, false);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  return b ? MakeFileURL(b->ResourcesPath(), true) : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  __CFBundle* b = AsBundle(bundle);
  if (!b || CFGetTypeID(resourceName) != CFStringGetTypeID()) return nullptr;
  std::string name = StringText(resourceName);
  if (name.empty()) return nullptr;
  std::string path = b->ResourcesPath();
  std::string subDir = StringText(subDirName);
  if (!subDir.empty()) path += "/" + subDir;
  path += "/" + name;
  std::string type = StringText(resourceType);
  // "png" and ".png" both give name.png, because the dot is added when the type lacks one.
  if (!type.empty()) path += (type[0] == '.' ? "" : ".") + type;
  return IsFile(path) ? MakeFileURL(path, false) : nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  if (!b) return false;
  std::lock_guard<std::mutex> lock(b->mLoadMutex);
  if (b->mHandle) return true;
  if (b->mIsMain) {
    // A null path makes dlopen return a handle for the running program itself, so no file path is
    // needed.
    b->mHandle = dlopen(nullptr, RTLD_NOW);
  } else {
    std::string path = b->ExecutablePath();
    if (path.empty() || !IsFile(path)) return false;
    // RTLD_NOW makes unresolved symbols fail here, where the result can report it, and not at a
    // later call. RTLD_LOCAL keeps this executable's symbols from resolving references in
    // libraries loaded afterwards.
    b->mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return b->mHandle != nullptr;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  if (!b) return false;
  std::lock_guard<std::mutex> lock(b->mLoadMutex);
  return b->mHandle != nullptr;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  __CFBundle* b = AsBundle(bundle);
  if (!b || b->mIsMain) return;
  std::lock_guard<std::mutex> lock(b->mLoadMutex);
  if (b->mHandle) dlclose(b->mHandle);
  // Null lets a later load open the executable again. Pointers obtained before the unload must no
  // longer be used.
  b->mHandle = nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  __CFBundle* b = AsBundle(bundle);
  if (!b || CFGetTypeID(functionName) != CFStringGetTypeID() || !CFBundleLoadExecutable(bundle)) return nullptr;
  std::string name = StringText(functionName);
  // The load call above has already given up this mutex, which is not recursive, so it is taken
  // again here. The handle is tested once more because another thread may have unloaded in
  // between.
  std::lock_guard<std::mutex> lock(b->mLoadMutex);
  return b->mHandle ? dlsym(b->mHandle, name.c_str()) : nullptr;
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
  // Data and functions are both plain symbols of the loaded executable.
  return CFBundleGetFunctionPointerForName(bundle, symbolName);
}
