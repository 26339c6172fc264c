// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The Cocoa view factory protocol of the Apple platform stand-in: a host reads
// the unit's CocoaUI property (AudioUnitCocoaViewInfo: the bundle and the
// factory class's name), loads the class from the bundle, makes an instance
// and asks it for the view.  Objective-C only.

#import <AppKit/AppKit.h>

#include <AudioUnit/AudioUnit.h>

@protocol AUCocoaUIBase

// The version of this protocol the factory speaks; 0 for this one.
- (unsigned)interfaceVersion;

// A new view for the unit (the host puts it in its window and releases it
// when done), or nil when the unit has none.  The size is the host's wish;
// a factory may give its own.
- (NSView*)uiViewForAudioUnit:(AudioUnit)inAudioUnit withSize:(NSSize)inPreferredSize;

@end
