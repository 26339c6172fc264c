// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Feeds arbitrary bytes to the XML property-list reader; whatever it makes
// is described (walking every value) and released.
#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  CFDataRef data = CFDataCreate(nullptr, bytes, static_cast<CFIndex>(size));
  CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
  if (list) {
    CFStringRef description = CFCopyDescription(list);
    if (description) CFRelease(description);
    CFRelease(list);
  }
  CFRelease(data);
  return 0;
}
