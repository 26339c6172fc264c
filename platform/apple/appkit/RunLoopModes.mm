// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// GNUstep's run loop does not run timers added for NSRunLoopCommonModes: it
// treats the name as one more mode that nothing runs.  AppKit's meaning is
// "every common mode": the default mode, modal panels and event tracking
// (menus, mouse drags).  This bridge, installed when the library loads, adds
// a timer given for the common modes to each of those modes, so the Cocoa
// layer's frame timer keeps firing while a menu or a modal panel runs, as on
// macOS.  Every other mode is passed through unchanged.

#import <Foundation/Foundation.h>
#import <AppKit/AppKit.h>

#include <objc/runtime.h>

namespace {

using AddTimer = void (*)(id, SEL, NSTimer*, NSString*);
AddTimer gOriginalAddTimer = nullptr;

void AddTimerInCommonModes(id self, SEL selector, NSTimer* timer, NSString* mode) {
  if (![mode isEqualToString:NSRunLoopCommonModes]) {
    gOriginalAddTimer(self, selector, timer, mode);
    return;
  }
  gOriginalAddTimer(self, selector, timer, NSDefaultRunLoopMode);
  gOriginalAddTimer(self, selector, timer, NSModalPanelRunLoopMode);
  gOriginalAddTimer(self, selector, timer, NSEventTrackingRunLoopMode);
}

}  // namespace

@interface QuillonRunLoopModesBridge : NSObject
@end

@implementation QuillonRunLoopModesBridge
+ (void)load {
  Method method = class_getInstanceMethod([NSRunLoop class], @selector(addTimer:forMode:));
  if (!method || gOriginalAddTimer) return;
  // Through void (*)(void), the one function type every other converts to.
  using AnyFunction = void (*)();
  IMP replacement = reinterpret_cast<IMP>(reinterpret_cast<AnyFunction>(&AddTimerInCommonModes));
  gOriginalAddTimer =
      reinterpret_cast<AddTimer>(reinterpret_cast<AnyFunction>(method_setImplementation(method, replacement)));
}
@end
