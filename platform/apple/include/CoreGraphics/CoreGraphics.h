// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Core Graphics subset of the Apple platform stand-in: the geometry records,
// colour spaces, data providers and images that put the editor's bitmap on
// screen, the drawing of an image into a context, and the main display with
// its cursor.  Implemented over GNUstep's AppKit by the AppKit stand-in
// library (platform/apple/appkit/), for the Cocoa layer only.
//
// GNUstep's graphics contexts have no Core Graphics port: -graphicsPort of an
// NSGraphicsContext returns NULL there.  The context functions below therefore
// draw into the current NSGraphicsContext whatever context they are given, so
// the Cocoa layer's code is the same as on macOS.

#include <MacTypes.h>

#include <stdbool.h>

QSTANDIN_EXTERN_C_BEGIN

// ---- Geometry ----

#if !defined(CGFLOAT_DEFINED)
#define CGFLOAT_DEFINED 1
#if defined(__LP64__) && __LP64__
#define CGFLOAT_IS_DOUBLE 1
typedef double CGFloat;
#else
typedef float CGFloat;
#endif
#endif

typedef struct CGPoint {
  CGFloat x;
  CGFloat y;
} CGPoint;

typedef struct CGSize {
  CGFloat width;
  CGFloat height;
} CGSize;

typedef struct CGRect {
  CGPoint origin;
  CGSize size;
} CGRect;

static inline CGPoint CGPointMake(CGFloat x, CGFloat y) {
  CGPoint p = {x, y};
  return p;
}
static inline CGSize CGSizeMake(CGFloat width, CGFloat height) {
  CGSize s = {width, height};
  return s;
}
static inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  CGRect r = {{x, y}, {width, height}};
  return r;
}

// ---- Objects ----
// Colour spaces, data providers and images are reference counted: a Create or
// Copy function returns one reference, Release gives it back (NULL is ignored).

typedef struct CGContext* CGContextRef;  // the same tag GNUstep's AppKit declares
typedef struct CGImage* CGImageRef;      // likewise
typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGDataProvider* CGDataProviderRef;

typedef int32_t CGError;
enum { kCGErrorSuccess = 0, kCGErrorFailure = 1000, kCGErrorIllegalArgument = 1001 };

// ---- Colour spaces ----

CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void);
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

// ---- Data providers ----

// Called when the last reference to a provider goes, with the info and data
// it was made with.
typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);

// Wraps `size` bytes at `data` without copying them; the memory must stay
// valid until the provider's release callback runs (or, without a callback,
// as long as any image made from it is drawn).  NULL for null data.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);

// ---- Images ----

typedef uint32_t CGBitmapInfo;
enum {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7
};
enum {
  kCGBitmapAlphaInfoMask = 0x1F,
  kCGBitmapByteOrderMask = 0x7000,
  kCGBitmapByteOrderDefault = 0 << 12,
  kCGBitmapByteOrder16Little = 1 << 12,
  kCGBitmapByteOrder32Little = 2 << 12,
  kCGBitmapByteOrder16Big = 3 << 12,
  kCGBitmapByteOrder32Big = 4 << 12
};

typedef int32_t CGColorRenderingIntent;
enum { kCGRenderingIntentDefault = 0 };

// An image over a provider's bytes (the image holds a reference to the
// provider).  The stand-in draws 8-bit RGB images of 32 bits per pixel whose
// alpha byte is skipped (first or last) or read (straight, or premultiplied
// drawn as stored), in default or big-endian 32-bit order; anything else, a row too short for
// the width, or a provider too small for the rows gives NULL.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);

// ---- Contexts (the current NSGraphicsContext, see above) ----

// Draws the image scaled into the rectangle, its first row at the top.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);
// A size in user space converted to device pixels (the screen's backing scale).
CGSize CGContextConvertSizeToDeviceSpace(CGContextRef context, CGSize size);

// ---- Displays and the cursor ----

typedef uint32_t CGDirectDisplayID;

CGDirectDisplayID CGMainDisplayID(void);
size_t CGDisplayPixelsWide(CGDirectDisplayID display);
size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
// The display's colour space, or NULL for an unknown display.
CGColorSpaceRef CGDisplayCopyColorSpace(CGDirectDisplayID display);
// Hiding and showing nest: the cursor shows again after as many shows as hides.
CGError CGDisplayHideCursor(CGDirectDisplayID display);
CGError CGDisplayShowCursor(CGDirectDisplayID display);
// Moves the cursor to a point in global display coordinates (origin at the
// top-left of the main display, y down).
CGError CGWarpMouseCursorPosition(CGPoint point);

QSTANDIN_EXTERN_C_END
