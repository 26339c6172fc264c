// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Gestalt's system-version selectors.  The system here is GNUstep's AppKit,
// so the version reported is the newest macOS release whose interface its
// headers name (MAC_OS_X_VERSION_10_x, counted as 1000 + 10 * minor).

#import <Foundation/Foundation.h>

#include <CoreServices/CoreServices.h>

namespace {

#if defined(MAC_OS_X_VERSION_10_14)
constexpr int kApiLevel = MAC_OS_X_VERSION_10_14;
#elif defined(MAC_OS_X_VERSION_10_13)
constexpr int kApiLevel = MAC_OS_X_VERSION_10_13;
#elif defined(MAC_OS_X_VERSION_10_12)
constexpr int kApiLevel = MAC_OS_X_VERSION_10_12;
#else
constexpr int kApiLevel = MAC_OS_X_VERSION_10_6;
#endif

constexpr SInt32 kMajor = 10;
constexpr SInt32 kMinor = (kApiLevel - 1000) / 10;
constexpr SInt32 kBugFix = 0;

// One hexadecimal digit per part: 10.7.5 is 0x1075; parts above 9 count as 9.
constexpr SInt32 Packed(SInt32 major, SInt32 minor, SInt32 bugFix) {
  return ((major / 10) << 12) | ((major % 10) << 8) | ((minor > 9 ? 9 : minor) << 4) | (bugFix > 9 ? 9 : bugFix);
}

}  // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
  if (!response) return paramErr;
  switch (selector) {
    case gestaltSystemVersion:
      *response = Packed(kMajor, kMinor, kBugFix);
      return noErr;
    case gestaltSystemVersionMajor:
      *response = kMajor;
      return noErr;
    case gestaltSystemVersionMinor:
      *response = kMinor;
      return noErr;
    case gestaltSystemVersionBugFix:
      *response = kBugFix;
      return noErr;
    default:
      return gestaltUndefSelectorErr;
  }
}
