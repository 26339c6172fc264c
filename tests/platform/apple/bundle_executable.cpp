// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// A tiny bundle executable: one exported entry whose answer the bundle
// tests check, and a counter that shows the library was loaded once.
#include <CoreFoundation/CoreFoundation.h>

extern "C" QSTANDIN_EXPORT int TestBundle_Entry(int value) { return value * 2 + 1; }

extern "C" QSTANDIN_EXPORT CFStringRef TestBundle_Name() { return CFSTR("test bundle"); }
