// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// On macOS the window server is always there, so +[NSApplication
// sharedApplication] always gives the application.  GNUstep's needs an X
// display and crashes when there is none (no DISPLAY, or one that cannot be
// opened).  This bridge, installed when the library loads, looks for the
// display first: without one, sharedApplication says so on standard error
// and gives nil, so a host that loads a plug-in without a screen (rendering
// only) goes on without its editor.

#import <AppKit/AppKit.h>

#include <X11/Xlib.h>
#include <objc/runtime.h>

#include <cstdio>

namespace {

using SharedApplication = id (*)(id, SEL);
SharedApplication gOriginalSharedApplication = nullptr;

bool DisplayReachable() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

id SharedApplicationIfDisplayed(id self, SEL selector) {
  if (NSApp) return gOriginalSharedApplication(self, selector);
  static const bool reachable = DisplayReachable();
  if (!reachable) {
    static bool told = false;
    if (!told) std::fprintf(stderr, "AppKit: cannot open the X display: set DISPLAY or run under Xvfb\n");
    told = true;
    return nil;
  }
  return gOriginalSharedApplication(self, selector);
}

}  // namespace

@interface QuillonApplicationStartBridge : NSObject
@end

@implementation QuillonApplicationStartBridge
+ (void)load {
  Method method = class_getClassMethod([NSApplication class], @selector(sharedApplication));
  if (!method || gOriginalSharedApplication) return;
  // Through void (*)(void), the one function type every other converts to.
  using AnyFunction = void (*)();
  IMP replacement = reinterpret_cast<IMP>(reinterpret_cast<AnyFunction>(&SharedApplicationIfDisplayed));
  gOriginalSharedApplication = reinterpret_cast<SharedApplication>(
      reinterpret_cast<AnyFunction>(method_setImplementation(method, replacement)));
}
@end
