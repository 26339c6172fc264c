// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Text between the framework's UTF-8 strings and AppKit's NSStrings.  The
// conversion is explicit on every platform: our Core Foundation stand-in's
// strings are not NSStrings (no toll-free bridging), so CF strings are
// converted through these as well.

#import <Foundation/Foundation.h>

#include <CoreFoundation/CoreFoundation.h>

#include <string>

// An autoreleased NSString; @"" for null or text that is not UTF-8.
inline NSString* QuillonToNSString(const char* text) {
  NSString* string = text ? [NSString stringWithUTF8String:text] : nil;
  return string ? string : @"";
}

inline std::string QuillonToString(NSString* string) {
  const char* text = [string UTF8String];
  return text ? std::string(text) : std::string();
}

// A Core Foundation string made from UTF-8 text (one reference for the
// caller), or null.
inline CFStringRef QuillonToCFString(const char* text) {
  return CFStringCreateWithCString(kCFAllocatorDefault, text ? text : "", kCFStringEncodingUTF8);
}
