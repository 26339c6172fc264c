// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A simple alert of the Apple platform stand-in: a modal panel with a header,
// a message and up to three buttons.  Implemented over GNUstep's AppKit by the
// AppKit stand-in library (platform/apple/appkit/), for the Cocoa layer only;
// it runs on the main thread.

#include <CoreFoundation/CoreFoundation.h>

QSTANDIN_EXTERN_C_BEGIN

typedef double CFTimeInterval;  // seconds

// Alert levels (the low bits of the flags); they choose the panel's look.
enum {
  kCFUserNotificationStopAlertLevel = 0,
  kCFUserNotificationNoteAlertLevel = 1,
  kCFUserNotificationCautionAlertLevel = 2,
  kCFUserNotificationPlainAlertLevel = 3
};

// Responses (the low bits of the response flags).
enum {
  kCFUserNotificationDefaultResponse = 0,
  kCFUserNotificationAlternateResponse = 1,
  kCFUserNotificationOtherResponse = 2,
  kCFUserNotificationCancelResponse = 3
};

// Shows the alert and waits for a button.  A timeout above 0 closes it after
// that many seconds with the cancel response.  A null default button title
// gives "OK"; null alternate or other titles leave those buttons out.  The
// icon, sound and localisation addresses are not used.  Returns 0 with the
// response in *responseFlags (when given), or -1 when no panel could be shown
// (no application, not on the main thread).
SInt32 CFUserNotificationDisplayAlert(CFTimeInterval timeout, CFOptionFlags flags, CFURLRef iconURL,
                                      CFURLRef soundURL, CFURLRef localizationURL, CFStringRef alertHeader,
                                      CFStringRef alertMessage, CFStringRef defaultButtonTitle,
                                      CFStringRef alternateButtonTitle, CFStringRef otherButtonTitle,
                                      CFOptionFlags* responseFlags);

QSTANDIN_EXTERN_C_END
