// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Core Graphics stand-in over GNUstep's AppKit: reference-counted colour
// spaces, data providers and images, image drawing through NSDrawBitmap,
// and the main display's size, colour space and cursor.

#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include <CoreGraphics/CoreGraphics.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// The objects behind the Core Graphics references.  Each starts with one
// reference; the last release deletes it.
struct CGColorSpace {
  std::atomic<int> references{1};
};

struct CGDataProvider {
  std::atomic<int> references{1};
  void* info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  CGDataProviderReleaseDataCallback release = nullptr;
};

struct CGImage {
  std::atomic<int> references{1};
  size_t width = 0;
  size_t height = 0;
  size_t bytesPerRow = 0;
  size_t alphaOffset = 0;  // byte of each pixel holding alpha (or the skipped byte)
  size_t colourOffset = 0; // byte of each pixel holding red; green and blue follow
  bool hasAlpha = false;   // false: the alpha byte is skipped
  CGDataProviderRef provider = nullptr;  // one reference held
  CGColorSpaceRef space = nullptr;       // one reference held
};

namespace {

constexpr CGDirectDisplayID kMainDisplay = 1;

template <typename T>
T* Retain(T* object) {
  if (object) object->references.fetch_add(1, std::memory_order_relaxed);
  return object;
}

// True when this was the last reference.
template <typename T>
bool Drop(T* object) {
  return object && object->references.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Where alpha and the colour bytes sit in a 32-bit pixel of the given layout;
// false for layouts the stand-in does not draw.
bool PixelLayout(CGBitmapInfo info, CGImage* image) {
  const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
  if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big) return false;
  switch (info & kCGBitmapAlphaInfoMask) {
    case kCGImageAlphaNoneSkipFirst:
    case kCGImageAlphaFirst:
    case kCGImageAlphaPremultipliedFirst:
      image->alphaOffset = 0;
      image->colourOffset = 1;
      break;
    case kCGImageAlphaNoneSkipLast:
    case kCGImageAlphaLast:
    case kCGImageAlphaPremultipliedLast:
      image->alphaOffset = 3;
      image->colourOffset = 0;
      break;
    default:
      return false;
  }
  const CGBitmapInfo alpha = info & kCGBitmapAlphaInfoMask;
  image->hasAlpha = alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast;
  return true;
}

// The image's pixels in the layout GNUstep draws fastest: packed R, G, B
// bytes for an image without alpha, R, G, B, A with it (alpha-first layouts
// take GNUstep about ten times as long).  The buffer is reused: drawing
// happens on the main thread only.
const uint8_t* PixelsForGNUstep(const CGImage* image, size_t* samples) {
  static std::vector<uint8_t> buffer;
  *samples = image->hasAlpha ? 4 : 3;
  buffer.resize(image->width * image->height * *samples);
  uint8_t* out = buffer.data();
  for (size_t y = 0; y < image->height; ++y) {
    const uint8_t* in = image->provider->data + y * image->bytesPerRow;
    for (size_t x = 0; x < image->width; ++x, in += 4, out += *samples) {
      std::memcpy(out, in + image->colourOffset, 3);
      if (image->hasAlpha) out[3] = in[image->alphaOffset];
    }
  }
  return buffer.data();
}

NSScreen* MainScreen() { return [NSScreen mainScreen]; }

}  // namespace

// ---- Colour spaces ----

CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void) { return new CGColorSpace; }

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) { return Retain(space); }

void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (Drop(space)) delete space;
}

// ---- Data providers ----

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
  if (!data) return nullptr;
  auto* provider = new CGDataProvider;
  provider->info = info;
  provider->data = static_cast<const uint8_t*>(data);
  provider->size = size;
  provider->release = releaseData;
  return provider;
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) { return Retain(provider); }

void CGDataProviderRelease(CGDataProviderRef provider) {
  if (!Drop(provider)) return;
  if (provider->release) provider->release(provider->info, provider->data, provider->size);
  delete provider;
}

// ---- Images ----

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent) {
  (void)decode, (void)shouldInterpolate, (void)intent;
  if (!provider || !space || width == 0 || height == 0 || bitsPerComponent != 8 || bitsPerPixel != 32)
    return nullptr;
  if (width > SIZE_MAX / 4 || bytesPerRow < width * 4) return nullptr;
  if (height > SIZE_MAX / bytesPerRow || provider->size < (height - 1) * bytesPerRow + width * 4)
    return nullptr;
  auto* image = new CGImage;
  if (!PixelLayout(bitmapInfo, image)) {
    delete image;
    return nullptr;
  }
  image->width = width;
  image->height = height;
  image->bytesPerRow = bytesPerRow;
  image->provider = CGDataProviderRetain(provider);
  image->space = CGColorSpaceRetain(space);
  return image;
}

CGImageRef CGImageRetain(CGImageRef image) { return Retain(image); }

void CGImageRelease(CGImageRef image) {
  if (!Drop(image)) return;
  CGDataProviderRelease(image->provider);
  CGColorSpaceRelease(image->space);
  delete image;
}

size_t CGImageGetWidth(CGImageRef image) { return image ? image->width : 0; }

size_t CGImageGetHeight(CGImageRef image) { return image ? image->height : 0; }

// ---- Contexts ----

void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image) {
  (void)context;  // always the current context (see the header)
  if (!image || ![NSGraphicsContext currentContext]) return;
  size_t samples = 0;
  unsigned char* planes[5] = {const_cast<uint8_t*>(PixelsForGNUstep(image, &samples)), nullptr, nullptr, nullptr,
                              nullptr};
  const auto width = static_cast<NSInteger>(image->width);
  const auto spp = static_cast<NSInteger>(samples);
  // In the view's unflipped space a bitmap draws with its first row at the
  // top of the rectangle, as Core Graphics draws an image.
  NSDrawBitmap(NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), width,
               static_cast<NSInteger>(image->height), 8, spp, spp * 8, width * spp, NO, image->hasAlpha ? YES : NO,
               NSDeviceRGBColorSpace, planes);
}

CGSize CGContextConvertSizeToDeviceSpace(CGContextRef context, CGSize size) {
  (void)context;
  // GNUstep scales user space by its own factor (the GSScaleFactor default)
  // and reports a backing scale of 1: the larger of the two is the device's.
  NSScreen* screen = MainScreen();
  CGFloat scale = 1.0;
  if (screen) scale = std::max([screen userSpaceScaleFactor], [screen backingScaleFactor]);
  return CGSizeMake(size.width * scale, size.height * scale);
}

// ---- Displays and the cursor ----

CGDirectDisplayID CGMainDisplayID(void) { return kMainDisplay; }

size_t CGDisplayPixelsWide(CGDirectDisplayID display) {
  NSScreen* screen = display == kMainDisplay ? MainScreen() : nil;
  return screen ? static_cast<size_t>([screen frame].size.width) : 0;
}

size_t CGDisplayPixelsHigh(CGDirectDisplayID display) {
  NSScreen* screen = display == kMainDisplay ? MainScreen() : nil;
  return screen ? static_cast<size_t>([screen frame].size.height) : 0;
}

CGColorSpaceRef CGDisplayCopyColorSpace(CGDirectDisplayID display) {
  // GNUstep applies no colour matching: the display's space is device RGB.
  return display == kMainDisplay && MainScreen() ? CGColorSpaceCreateDeviceRGB() : nullptr;
}

CGError CGDisplayHideCursor(CGDirectDisplayID display) {
  if (display != kMainDisplay || !MainScreen()) return kCGErrorIllegalArgument;
  [NSCursor hide];
  return kCGErrorSuccess;
}

CGError CGDisplayShowCursor(CGDirectDisplayID display) {
  if (display != kMainDisplay || !MainScreen()) return kCGErrorIllegalArgument;
  [NSCursor unhide];
  return kCGErrorSuccess;
}

CGError CGWarpMouseCursorPosition(CGPoint point) {
  NSScreen* screen = MainScreen();
  GSDisplayServer* server = GSCurrentServer();
  if (!screen || !server) return kCGErrorFailure;
  // GNUstep's screen coordinates have their origin at the bottom-left.
  const NSPoint location = NSMakePoint(point.x, [screen frame].size.height - point.y);
  [server setMouseLocation:location onScreen:[screen screenNumber]];
  return kCGErrorSuccess;
}
