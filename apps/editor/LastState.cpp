// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/LastState.h"

#include <CoreFoundation/CoreFoundation.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files/SafeOutput.h"

namespace last_state {

namespace {

// Carries a unit's ClassInfo state from one run to the next in a small file. Save takes the unit's
// dictionary and writes its three component codes, name and data block through the safe writer.
// Load reads the file whole, parses it, compares the codes with the unit's own, and puts name and
// data into a copy of the unit's current dictionary. The unit is set last, once the checks have
// passed. Nothing is kept between calls.
constexpr const char* kMagic = "Quillon state 1";
constexpr std::size_t kMaxFileBytes = 1 << 20;  // far above any state the plug-in saves

struct Identity {
  int64_t type = 0, subtype = 0, manufacturer = 0;
  bool operator==(const Identity&) const = default;
};

// The unit's ClassInfo dictionary (the caller releases it), or null.
CFMutableDictionaryRef ClassInfo(AudioUnit unit) {
  CFPropertyListRef plist = nullptr;
  UInt32 size = sizeof plist;
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, &size) != noErr ||
      !plist)
    return nullptr;
  if (CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
    CFRelease(plist);
    return nullptr;
  }
  // The mutable copy lets Load replace two keys while the rest stays as the unit gave it; the zero
  // puts no limit on its size.
  CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
  CFRelease(plist);
  return copy;
}

// Gives -1 when the key is absent, is not a number or does not fit in 64 bits. Save writes that -1
// like a real code, so a unit lacking a key still matches its own file.
int64_t Number(CFDictionaryRef info, CFStringRef key) {
  const void* value = CFDictionaryGetValue(info, key);
  int64_t number = 0;
  if (!value || CFGetTypeID(value) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number))
    return -1;
  return number;
}

Identity IdentityOf(CFDictionaryRef info) {
  return {Number(info, CFSTR("type")), Number(info, CFSTR("subtype")), Number(info, CFSTR("manufacturer"))};
}

// The buffer holds 255 bytes of UTF-8 and a terminator. A longer string is not cut: the conversion
// fails and the result is empty, as for a missing key.
std::string StringValue(CFDictionaryRef info, CFStringRef key) {
  const void* value = CFDictionaryGetValue(info, key);
  char buffer[256] = {};
  if (!value || CFGetTypeID(value) != CFStringGetTypeID() ||
      !CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
    return std::string();
  return buffer;
}

// The parts of a state file; false with a reason when it is not one.
struct Contents {
  Identity identity;
  std::string name;
  std::string bytes;
};

bool Parse(const std::string& file, Contents& out, std::string& reason) {
  std::istringstream in(file);
  std::string magic, component, nameLine, bytesLine;
  if (!std::getline(in, magic) || magic != kMagic) {
    reason = "not a Quillon state file";
    return false;
  }
  // Set ahead for the plain returns below; the byte count check replaces it with a more exact
  // reason.
  reason = "damaged (its header cannot be read)";
  if (!std::getline(in, component) || !std::getline(in, nameLine) || !std::getline(in, bytesLine)) return false;
  std::istringstream codes(component);
  std::string word;
  // After the word and three numbers only white space may follow, so a fourth number refuses the
  // file.
  if (!(codes >> word >> out.identity.type >> out.identity.subtype >> out.identity.manufacturer) ||
      word != "component" || !(codes >> std::ws).eof())
    return false;
  if (nameLine.rfind("name ", 0) != 0 || bytesLine.rfind("bytes ", 0) != 0) return false;
  out.name = nameLine.substr(5);
  char* end = nullptr;
  errno = 0;
  const unsigned long long count = std::strtoull(bytesLine.c_str() + 6, &end, 10);
  // The digits start after the six characters of "bytes ". A minus sign there is refused because
  // strtoull would wrap it to a large count instead of failing.
  if (errno != 0 || *end != '\0' || bytesLine.size() == 6 || bytesLine[6] == '-') return false;
  const std::size_t at = static_cast<std::size_t>(in.tellg());
  // The block must fill the rest of the file exactly. With the lines "Quillon state 1", "component
  // 1 2 3", "name A" and "bytes 4" the header takes 16 + 16 + 7 + 8 = 47 bytes, so the file must
  // have 51.
  if (count != file.size() - at) {
    reason = "damaged (it says " + std::to_string(count) + " bytes of state, and holds " +
             std::to_string(file.size() - at) + ")";
    return false;
  }
  out.bytes = file.substr(at);
  return true;
}

bool ReadSmallFile(const std::string& path, std::string& out, bool& missing, std::string& reason) {
  struct stat st {};
  missing = false;
  if (::stat(path.c_str(), &st) != 0) {
    // Only ENOENT counts as missing, which Load turns into NoFile; other errors become Refused.
    missing = errno == ENOENT;
    reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {  // a FIFO would block the open
    reason = "not a regular file";
    return false;
  }
  if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
    reason = "too large to be a Quillon state file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return true;
}

}  // namespace

std::string DefaultPath() {
  namespace fs = std::filesystem;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return (fs::path(state) / "quillon" / "last.state").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".local" / "state" / "quillon" / "last.state").string();
  return std::string();
}

Loaded Load(AudioUnit unit, const std::string& path, std::string& reason) {
  std::string file;
  bool missing = false;
  if (!ReadSmallFile(path, file, missing, reason)) return missing ? Loaded::NoFile : Loaded::Refused;
  Contents contents;
  if (!Parse(file, contents, reason)) return Loaded::Refused;
  CFMutableDictionaryRef info = ClassInfo(unit);
  if (!info) {
    reason = "the plug-in gives no state to compare it with";
    return Loaded::Refused;
  }
  if (!(IdentityOf(info) == contents.identity)) {
    CFRelease(info);
    reason = "the state of another plug-in";
    return Loaded::Refused;
  }
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(contents.bytes.data()),
                                static_cast<CFIndex>(contents.bytes.size()));
  CFStringRef name = CFStringCreateWithCString(nullptr, contents.name.c_str(), kCFStringEncodingUTF8);
  // Stays a failure when either object could not be made, for instance from a name that is not
  // valid UTF-8; the unit is then not touched.
  OSStatus status = -1;
  if (data && name) {
    CFDictionarySetValue(info, CFSTR("data"), data);
    CFDictionarySetValue(info, CFSTR("name"), name);
    CFPropertyListRef plist = info;
    status = AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist,
                                  sizeof plist);
  }
  if (data) CFRelease(data);
  if (name) CFRelease(name);
  CFRelease(info);
  if (status != noErr) {
    reason = "damaged (the plug-in refused its state)";
    return Loaded::Refused;
  }
  return Loaded::Yes;
}

bool Save(AudioUnit unit, const std::string& path, std::string& reason) {
  CFMutableDictionaryRef info = ClassInfo(unit);
  // Borrowed from info, so info may be released only after the bytes have been appended to the
  // file's text.
  const void* data = info ? CFDictionaryGetValue(info, CFSTR("data")) : nullptr;
  if (!data || CFGetTypeID(data) != CFDataGetTypeID()) {
    if (info) CFRelease(info);
    reason = "the plug-in gave no state to save";
    return false;
  }
  const Identity id = IdentityOf(info);
  std::string name = StringValue(info, CFSTR("name"));
  // The header is read line by line, so a line break inside the name would push the "bytes" line
  // out of its place.
  for (char& c : name)
    if (c == '\n' || c == '\r') c = ' ';
  const auto bytes = static_cast<CFDataRef>(data);
  std::string file = std::string(kMagic) + "\ncomponent " + std::to_string(id.type) + " " +
                     std::to_string(id.subtype) + " " + std::to_string(id.manufacturer) + "\nname " + name +
                     "\nbytes " + std::to_string(CFDataGetLength(bytes)) + "\n";
  file.append(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)), static_cast<std::size_t>(CFDataGetLength(bytes)));
  CFRelease(info);
  // Only the default folder is made here; for another path the folder is left to the caller.
  if (path == DefaultPath()) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error) {
      reason = "cannot make its folder: " + error.message();
      return false;
    }
  }
  return files::WriteFileSafely(path, file, reason);
}

}  // namespace last_state
