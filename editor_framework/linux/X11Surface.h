// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The window-sized image the X11 layer shows its drawing bitmap through:
// shared memory (MIT-SHM) when the server offers it on this machine, a plain
// XImage sent with XPutImage otherwise.  Pixels are converted from the raster
// kit's bytes A, R, G, B (alpha ignored) into the visual's format, only for
// the refreshed area, and doubled by replication at scale 2.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "editor_framework/GraphicsTypes.h"
#include "editor_framework/linux/PageWarmer.h"

class RasterBitmap;

class X11Surface {
public:
  X11Surface() = default;
  ~X11Surface();
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  // An image of width x height device pixels for the visual; false when none
  // can be made.  allowShm false forces the plain path.  warmPages readies
  // the image's memory on another thread (PageWarmer) while the caller draws.
  bool Create(Display* display, Visual* visual, int depth, int width, int height, bool allowShm,
              bool warmPages = false);
  void Destroy();
  // Frees the image's memory without speaking to the server (its connection is closed).
  void Forget();
  bool Valid() const { return mImage != nullptr; }
  bool UsesShm() const { return mShm; }

  // Converts `area` (source pixels) of `source` into the image at `scale`,
  // then sends that part to `drawable`.  The area must lie inside both.
  void Put(Drawable drawable, GC gc, const RasterBitmap& source, const PixelRect& area, int scale,
           int sourceOffsetX = 0, int sourceOffsetY = 0);
  // Converts without sending (for composing a text field over the area).
  void Convert(const RasterBitmap& source, const PixelRect& area, int scale, int destX, int destY);
  // Sends a converted rectangle of device pixels.  With shared memory the
  // call returns once the request is sent; the server reports when it has
  // read the memory, and the next conversion waits for that (WaitUntilRead).
  void Send(Drawable drawable, GC gc, int x, int y, int w, int h);
  // Whether `event` is the server's report that it read the shared memory
  // (the caller's event loop hands every event here before its own handling).
  bool TakeCompletion(const XEvent& event);

private:
  void WaitUntilRead();

  Display* mDisplay = nullptr;
  int mCompletionType = -1;
  bool mInFlight = false;  // a shared-memory put the server has not reported read
  XImage* mImage = nullptr;
  PageWarmer mWarmer;
  XShmSegmentInfo mSegment{};
  bool mShm = false;
  bool mFastOrder = false;  // 32 bits per pixel, red 0xFF0000, green 0xFF00, blue 0xFF
  int mRedShift = 0, mGreenShift = 0, mBlueShift = 0;
  unsigned long mRedMask = 0, mGreenMask = 0, mBlueMask = 0;
};

// Installs, once, an X error handler that ignores errors on the layer's own
// connections (a window destroyed by its host before the layer heard of it)
// and hands every other error to the handler that was there before.
void X11WatchDisplay(Display* display, bool watch);
// Whether an error arrived on `display` since the last call (and clears it).
bool X11TakeError(Display* display);
