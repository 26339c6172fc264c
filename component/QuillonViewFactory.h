// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What every view factory of the bundle answers alike, whichever object
// serves it: the main object's Quillon_View before its view object is
// loaded, the view object's X11 factory, and the Cocoa class.

#include <CoreFoundation/CoreFoundation.h>

namespace QuillonViewFactory {

// The idle call's answer, in milliseconds, while there is no view to serve.
constexpr UInt32 kNoViewIdleMs = 1000;
constexpr UInt32 kInterfaceVersion = 0;
constexpr const char* kDescription = "Quillon View";

}  // namespace QuillonViewFactory
