// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// AppKit's key events carry the Mac's virtual key codes (123 to 126 for the
// arrows, 49 for space); GNUstep's carry the X server's key codes, which
// differ from keyboard to keyboard.  This bridge, installed when the library
// loads, makes -[NSEvent keyCode] of a key event report the Mac code for the
// keys the editor names by code, told by their character; every other key
// keeps GNUstep's code.

#import <AppKit/AppKit.h>

#include <objc/runtime.h>

namespace {

using KeyCode = unsigned short (*)(id, SEL);
KeyCode gOriginalKeyCode = nullptr;

// The Mac code of a key known by its character, or 0xFFFF.
unsigned short MacKeyCode(unichar character) {
  switch (character) {
    case NSLeftArrowFunctionKey: return 123;
    case NSRightArrowFunctionKey: return 124;
    case NSDownArrowFunctionKey: return 125;
    case NSUpArrowFunctionKey: return 126;
    case ' ': return 49;
    default: return 0xFFFF;
  }
}

unsigned short KeyCodeAsOnTheMac(id self, SEL selector) {
  const unsigned short code = gOriginalKeyCode(self, selector);
  NSEvent* event = self;
  const NSEventType type = [event type];
  if (type != NSKeyDown && type != NSKeyUp) return code;
  NSString* characters = [event charactersIgnoringModifiers];
  if ([characters length] != 1) return code;
  const unsigned short mac = MacKeyCode([characters characterAtIndex:0]);
  return mac != 0xFFFF ? mac : code;
}

}  // namespace

@interface QuillonKeyCodeBridge : NSObject
@end

@implementation QuillonKeyCodeBridge
+ (void)load {
  Method method = class_getInstanceMethod([NSEvent class], @selector(keyCode));
  if (!method || gOriginalKeyCode) return;
  // Through void (*)(void), the one function type every other converts to.
  using AnyFunction = void (*)();
  IMP replacement = reinterpret_cast<IMP>(reinterpret_cast<AnyFunction>(&KeyCodeAsOnTheMac));
  gOriginalKeyCode =
      reinterpret_cast<KeyCode>(reinterpret_cast<AnyFunction>(method_setImplementation(method, replacement)));
}
@end
