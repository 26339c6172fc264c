// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Our Core Foundation strings are not GNUstep's NSStrings (there is no
// toll-free bridging between the two libraries): the stand-in converts them
// through UTF-8.

#import <Foundation/Foundation.h>

#include <CoreFoundation/CoreFoundation.h>

#include <vector>

// The string as an autoreleased NSString, or `fallback` for a null string.
inline NSString* QuillonNSString(CFStringRef string, NSString* fallback) {
  if (!string) return fallback;
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1));
  if (!CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
    return fallback;
  return [NSString stringWithUTF8String:buffer.data()];
}
