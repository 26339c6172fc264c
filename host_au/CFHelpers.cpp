// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "host_au/CFHelpers.h"

#include <cstdint>
#include <vector>

namespace cfh {

// The Latin-1 retry below cannot fail on content, since that encoding gives every byte a
// character. The byte E9 on its own is invalid UTF-8, so the first attempt returns null and the
// second reads it as é.
CFStringRef MakeString(const char* text) {
  if (!text) text = "";
  CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  if (!string) string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingISOLatin1);
  return string;
}

std::string ToUTF8(CFStringRef string) {
  if (!string) return {};
  if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8)) return direct;
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  // An empty string gives a size of 1, and a length too large to convert gives kCFNotFound (-1),
  // hence 0. Both leave before the buffer is made.
  if (size <= 1) return {};
  std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return {};
  return std::string(buffer.data());
}

CFTypeRef GetTyped(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type) {
  CFTypeRef value = CFDictionaryGetValue(dictionary, key);
  // The type check lets callers cast the result. The reference is borrowed from the dictionary, so
  // a caller must not release it.
  return value && CFGetTypeID(value) == type ? value : nullptr;
}

bool GetCode(CFNumberRef number, UInt32* code) {
  SInt64 value = 0;
  // False for a fraction, a non-number or a magnitude beyond 64 bits.
  if (!number || !CFNumberGetValue(number, kCFNumberSInt64Type, &value)) return false;
  // The range joins signed and unsigned 32-bit values: -1 passes and becomes 0xFFFFFFFF, while
  // 4294967296 is refused and leaves *code untouched.
  if (value < INT32_MIN || value > SInt64(UINT32_MAX)) return false;
  *code = static_cast<UInt32>(value);
  return true;
}

void SetSInt32(CFMutableDictionaryRef dictionary, CFStringRef key, SInt32 value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
  if (!number) return;
  CFDictionarySetValue(dictionary, key, number);
  CFRelease(number);
}

}  // namespace cfh
