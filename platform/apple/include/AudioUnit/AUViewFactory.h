// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Editor views of an Audio Unit where there is no Cocoa: the view factory a
// bundle exports under the class name its CocoaUI property gives (find it with
// CFBundleGetDataPointerForName), and the Carbon view component's create call.
//
// The factory's first three operations are those of a Cocoa view factory
// (uiViewForAudioUnit:withSize:, interfaceVersion, description).  The window
// system here has no run loop shared by host and plug-in, so the factory adds
// one more: the host calls idle for each unit whose view is open, from the
// thread that created the view, at least as often as it asks.
//
// Views are X11 windows: window ids travel as uintptr_t, 0 meaning none.  The
// host may destroy the view's window (or its own parent window) at any time;
// the view then closes, and a later createView opens a new one.

#include <stdint.h>

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AUViewFactory {
  // The editor's view for the unit inside parentWindow (0: a top-level window
  // of its own), or 0 when the unit has no editor or no display can be opened.
  uintptr_t (*createView)(AudioUnit unit, uintptr_t parentWindow);
  // The interface version of the factory: 0.
  UInt32 (*interfaceVersion)(void);
  // A new string describing the factory; the caller releases it.
  CFStringRef (*copyDescription)(void);
  // Handles the view's window events and redraws it when a frame is due.
  // Returns the milliseconds until the next call is wanted; 1000 when the
  // unit has no open view.
  UInt32 (*idle)(AudioUnit unit);
} AUViewFactory;

// The Carbon view component (type kAudioUnitCarbonViewComponentType), called
// with kAudioUnitCarbonViewCreateSelect; slots, in order:
//   AudioUnit editUnit, void* window, void* parentControl, const void* location,
//   const void* size, void** outControl
enum { kAudioUnitCarbonViewCreateSlots = 6 };

#ifdef __cplusplus
}
#endif
