// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// File URLs: a POSIX path, the working directory it is relative to (when it
// is relative), and whether it names a directory.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CFInternal.h"
#include "CFURLInternal.h"

namespace {

// Falls back to "/" when the directory can't be read for any reason other than a short buffer. The
// buffer doubles from 256 bytes, and the last size tried is 2 MiB, the first one above the 1 MiB
// limit.
std::string WorkingDirectory() {
  std::string buffer(256, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// The size test keeps the root: "/a//" becomes "/a", while "///" becomes "/".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Works byte by byte, so a space becomes "%20" and a two-byte UTF-8 character becomes two escapes,
// such as "%C3%A9". '%', '?' and '#' are not in the plain set and are escaped too.
std::string PercentEncode(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("/-._~!$&'()*+,;=:@", c);
    // strchr also finds the terminating zero of its list, so a zero byte has to be excluded here.
    if (plain && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

__CFURL::__CFURL(CFAllocatorRef allocator, std::string path, bool isDirectory)
    : CFObject(kTypeIDURL, allocator), mPath(StripTrailingSlashes(std::move(path))), mIsDirectory(isDirectory) {
  // An empty mBase marks an absolute path. It must be set before ResolvedPath runs, which reads it
  // to build mString.
  if (mPath[0] != '/') mBase = WorkingDirectory();
  std::string resolved = ResolvedPath();
  if (mIsDirectory && resolved != "/") resolved += '/';
  mString = MakeString("file://" + PercentEncode(resolved));
}

__CFURL::~__CFURL() { CFRelease(mString); }

std::string __CFURL::ResolvedPath() const {
  if (mBase.empty()) return mPath;
  if (mPath == ".") return mBase;
  // Drops one leading "./", so "./a" under "/home" resolves to "/home/a". This is text work only:
  // ".." and symbolic links stay as they are.
  std::string relative = mPath.rfind("./", 0) == 0 ? mPath.substr(2) : mPath;
  return mBase == "/" ? "/" + relative : mBase + "/" + relative;
}

// The cast is unchecked, so other must be a __CFURL. A relative and an absolute URL are equal when
// they resolve to the same text and agree on being a directory.
bool __CFURL::Equal(const CFObject& other) const {
  const auto& that = static_cast<const __CFURL&>(other);
  return mIsDirectory == that.mIsDirectory && ResolvedPath() == that.ResolvedPath();
}

// Hashes the same resolved text that Equal compares, so equal URLs hash alike. URLs differing only
// in the directory flag share a hash.
CFHashCode __CFURL::Hash() const {
  std::string resolved = ResolvedPath();
  return HashBytes(resolved.data(), resolved.size());
}

std::string __CFURL::Describe() const { return StringText(mString); }

CFURLRef MakeFileURL(std::string path, bool isDirectory) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  return new __CFURL(nullptr, std::move(path), isDirectory);
}

__CFURL* AsURL(CFTypeRef cf) { return As<__CFURL>(cf, kTypeIDURL); }

CFTypeID CFURLGetTypeID(void) { return kTypeIDURL; }

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
  if (path.find('\0') != std::string::npos) return nullptr;
  return new __CFURL(alloc, std::move(path), isDirectory != 0);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  if (pathStyle != kCFURLPOSIXPathStyle || CFGetTypeID(filePath) != kTypeIDString) return nullptr;
  std::string path = StringText(filePath);
  // Empty paths and embedded zero bytes are rejected by this call.
  return CFURLCreateFromFileSystemRepresentation(alloc, reinterpret_cast<const UInt8*>(path.data()),
                                                 static_cast<CFIndex>(path.size()), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  __CFURL* base = AsURL(url);
  if (!base || CFGetTypeID(pathComponent) != kTypeIDString) return nullptr;
  std::string component = StringText(pathComponent);
  // A zero byte would cut the path short wherever the system reads it.
  if (component.find('\0') != std::string::npos) return nullptr;
  // Starts from the unresolved path, so a relative URL stays relative.
  std::string path = base->mPath;
  if (!component.empty()) path += (path == "/" ? "" : "/") + component;
  auto* copy = new __CFURL(alloc, path, isDirectory);
  copy->mBase = base->mBase;  // relative to the same directory as the original
  return copy;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
  __CFURL* u = AsURL(url);
  if (!u || !buffer || maxBufLen <= 0) return false;
  std::string path = resolveAgainstBase ? u->ResolvedPath() : u->mPath;
  // Equality fails too, because the terminator needs a byte: "/tmp" needs maxBufLen of at least 5.
  if (static_cast<CFIndex>(path.size()) >= maxBufLen) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
  __CFURL* u = AsURL(anURL);
  if (!u || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
  return MakeString(u->mPath);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  __CFURL* u = AsURL(url);
  if (!u) return nullptr;
  // Without this case the root would yield an empty name, since nothing follows its slash.
  if (u->mPath == "/") return MakeString("/");
  size_t slash = u->mPath.rfind('/');
  return MakeString(slash == std::string::npos ? u->mPath : u->mPath.substr(slash + 1));
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
  __CFURL* u = AsURL(anURL);
  return u && u->mIsDirectory;
}

CFStringRef CFURLGetString(CFURLRef anURL) {
  __CFURL* u = AsURL(anURL);
  // The string still belongs to the URL, whose destructor releases it, so the caller must not
  // release it.
  return u ? u->mString : nullptr;
}
