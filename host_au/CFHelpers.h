// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Small Core Foundation conveniences for the adapter.

#include <string>

#include <CoreFoundation/CoreFoundation.h>

namespace cfh {

// A new string of the text (one reference for the caller).  Text that is not
// UTF-8 (a preset name read from a file, say) is taken as Latin-1 so that the
// host still gets a string; null only when memory runs out.
CFStringRef MakeString(const char* text);

// The string's text in UTF-8; empty for null.
std::string ToUTF8(CFStringRef string);

// The value of key when it is present and of the given type, else null.
CFTypeRef GetTyped(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type);

// The number as a four-character code: true only when it is an integer that
// 32 bits hold exactly, read as signed (as the state stores codes) or as
// unsigned.  A fraction, a non-number or higher bits give false.
bool GetCode(CFNumberRef number, UInt32* code);

// Sets key to a new 32-bit signed number.
void SetSInt32(CFMutableDictionaryRef dictionary, CFStringRef key, SInt32 value);

}  // namespace cfh
