// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// CFUserNotificationDisplayAlert over GNUstep's alert panel.

#import <AppKit/AppKit.h>

#include <CoreFoundation/CFUserNotification.h>

#include <vector>

#include "AppKitStrings.h"

// Ends the modal alert when its timeout passes.
@interface QuillonAlertTimeout : NSObject
- (void)expire:(NSTimer*)timer;
@end

@implementation QuillonAlertTimeout
- (void)expire:(NSTimer*)timer {
  (void)timer;
  [NSApp abortModal];
}
@end

SInt32 CFUserNotificationDisplayAlert(CFTimeInterval timeout, CFOptionFlags flags, CFURLRef iconURL,
                                      CFURLRef soundURL, CFURLRef localizationURL, CFStringRef alertHeader,
                                      CFStringRef alertMessage, CFStringRef defaultButtonTitle,
                                      CFStringRef alternateButtonTitle, CFStringRef otherButtonTitle,
                                      CFOptionFlags* responseFlags) {
  (void)iconURL, (void)soundURL, (void)localizationURL;
  if (!NSApp || ![NSThread isMainThread]) return -1;
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSAlert* alert = [[[NSAlert alloc] init] autorelease];
  [alert setMessageText:QuillonNSString(alertHeader, @"")];
  [alert setInformativeText:QuillonNSString(alertMessage, @"")];
  const CFOptionFlags level = flags & 3;
  [alert setAlertStyle:level == kCFUserNotificationStopAlertLevel       ? NSCriticalAlertStyle
                       : level == kCFUserNotificationCautionAlertLevel ? NSWarningAlertStyle
                                                                        : NSInformationalAlertStyle];
  // Buttons in the order the panel numbers them: default, alternate, other.
  std::vector<CFOptionFlags> responses;
  [alert addButtonWithTitle:QuillonNSString(defaultButtonTitle, @"OK")];
  responses.push_back(kCFUserNotificationDefaultResponse);
  if (alternateButtonTitle) {
    [alert addButtonWithTitle:QuillonNSString(alternateButtonTitle, @"")];
    responses.push_back(kCFUserNotificationAlternateResponse);
  }
  if (otherButtonTitle) {
    [alert addButtonWithTitle:QuillonNSString(otherButtonTitle, @"")];
    responses.push_back(kCFUserNotificationOtherResponse);
  }
  QuillonAlertTimeout* expiry = [[[QuillonAlertTimeout alloc] init] autorelease];
  NSTimer* timer = nil;
  if (timeout > 0) {
    timer = [NSTimer timerWithTimeInterval:timeout target:expiry selector:@selector(expire:) userInfo:nil
                                   repeats:NO];
    [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSModalPanelRunLoopMode];
  }
  const NSInteger answer = [alert runModal];
  [timer invalidate];
  const NSInteger index = answer - NSAlertFirstButtonReturn;
  const CFOptionFlags response = index >= 0 && static_cast<size_t>(index) < responses.size()
                                     ? responses[static_cast<size_t>(index)]
                                     : static_cast<CFOptionFlags>(kCFUserNotificationCancelResponse);
  if (responseFlags) *responseFlags = response;
  [pool release];
  return 0;
}
