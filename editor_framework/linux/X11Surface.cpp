#include "editor_framework/linux/X11Surface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/raster/RasterBitmap.h"

namespace {

struct ErrorWatch {
  std::mutex lock;
  std::vector<std::pair<Display*, bool>> displays;  // watched display, error seen
  XErrorHandler previous = nullptr;
  bool installed = false;
};

ErrorWatch& Watch() {
  static ErrorWatch* watch = new ErrorWatch();  // lives as long as the process: handlers may run at exit
  return *watch;
}

int OnXError(Display* display, XErrorEvent* error) {
  ErrorWatch& watch = Watch();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> guard(watch.lock);
    for (auto& entry : watch.displays) {
      if (entry.first == display) {
        entry.second = true;
        return 0;
      }
    }
    previous = watch.previous;
  }
  return previous ? previous(display, error) : 0;
}

int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The channel value 0..255 placed under a mask of any width.
unsigned long Place(uint32_t value, unsigned long mask, int shift) {
  const unsigned long bits = mask >> shift;
  return ((value * bits + 127) / 255) << shift;
}

}  // namespace

void X11WatchDisplay(Display* display, bool watch) {
  ErrorWatch& w = Watch();
  std::lock_guard<std::mutex> guard(w.lock);
  if (!w.installed) {
    w.previous = XSetErrorHandler(OnXError);
    w.installed = true;
  }
  auto it = std::find_if(w.displays.begin(), w.displays.end(), [&](auto& e) { return e.first == display; });
  if (watch && it == w.displays.end()) w.displays.emplace_back(display, false);
  if (!watch && it != w.displays.end()) w.displays.erase(it);
}

bool X11TakeError(Display* display) {
  ErrorWatch& w = Watch();
  std::lock_guard<std::mutex> guard(w.lock);
  for (auto& entry : w.displays) {
    if (entry.first == display) {
      const bool seen = entry.second;
      entry.second = false;
      return seen;
    }
  }
  return false;
}

X11Surface::~X11Surface() { Destroy(); }

bool X11Surface::Create(Display* display, Visual* visual, int depth, int width, int height, bool allowShm) {
  Destroy();
  if (!display || width <= 0 || height <= 0) return false;
  mDisplay = display;
  if (allowShm && XShmQueryExtension(display) && !std::getenv("QUILLON_NO_SHM")) {
    mImage = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &mSegment, width, height);
    if (mImage) {
      mSegment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(mImage->bytes_per_line) * height, IPC_CREAT | 0600);
      mSegment.shmaddr = mSegment.shmid >= 0 ? static_cast<char*>(shmat(mSegment.shmid, nullptr, 0)) : nullptr;
      if (mSegment.shmaddr == reinterpret_cast<char*>(-1)) mSegment.shmaddr = nullptr;
      bool attached = false;
      if (mSegment.shmaddr) {
        mImage->data = mSegment.shmaddr;
        mSegment.readOnly = False;
        X11TakeError(display);
        attached = XShmAttach(display, &mSegment);
        XSync(display, False);
        attached = attached && !X11TakeError(display);  // a remote server refuses the segment
      }
      // Marked for removal now: it goes when both sides have detached.
      if (mSegment.shmid >= 0) shmctl(mSegment.shmid, IPC_RMID, nullptr);
      if (attached) {
        mShm = true;
      } else {
        if (mSegment.shmaddr) shmdt(mSegment.shmaddr);
        mImage->data = nullptr;
        XDestroyImage(mImage);
        mImage = nullptr;
        mSegment = {};
      }
    }
  }
  if (!mImage) {
    const int bytesPerPixel = depth > 16 ? 4 : (depth > 8 ? 2 : 1);
    char* data = static_cast<char*>(std::calloc(static_cast<size_t>(width) * height, bytesPerPixel));
    if (!data) return false;
    mImage = XCreateImage(display, visual, depth, ZPixmap, 0, data, width, height, bytesPerPixel * 8, 0);
    if (!mImage) {
      std::free(data);
      return false;
    }
    // Written in this machine's order; Xlib swaps on sending to a server of the other order.
    mImage->byte_order = LSBFirst;
  }
  mRedMask = mImage->red_mask;
  mGreenMask = mImage->green_mask;
  mBlueMask = mImage->blue_mask;
  mRedShift = ShiftOf(mRedMask);
  mGreenShift = ShiftOf(mGreenMask);
  mBlueShift = ShiftOf(mBlueMask);
  mFastOrder = mImage->bits_per_pixel == 32 && mImage->byte_order == LSBFirst && mRedMask == 0xFF0000 &&
               mGreenMask == 0xFF00 && mBlueMask == 0xFF;
  return true;
}

void X11Surface::Destroy() {
  if (!mImage) return;
  if (mShm) {
    XShmDetach(mDisplay, &mSegment);
    XSync(mDisplay, False);
    shmdt(mSegment.shmaddr);
    mImage->data = nullptr;
  }
  XDestroyImage(mImage);  // frees the plain image's data
  mImage = nullptr;
  mShm = false;
  mSegment = {};
}

void X11Surface::Forget() {
  if (!mImage) return;
  if (mShm) {
    shmdt(mSegment.shmaddr);
    mImage->data = nullptr;
  }
  XDestroyImage(mImage);
  mImage = nullptr;
  mShm = false;
  mSegment = {};
}

void X11Surface::Convert(const RasterBitmap& source, const PixelRect& area, int scale, int destX, int destY) {
  if (!mImage) return;
  const int w = area.W();
  for (int y = area.T; y < area.B; ++y) {
    const uint32_t* in = source.Row(y) + area.L;
    for (int rep = 0; rep < scale; ++rep) {
      const int dy = destY + (y - area.T) * scale + rep;
      if (mFastOrder) {
        auto* out = reinterpret_cast<uint32_t*>(mImage->data + static_cast<size_t>(dy) * mImage->bytes_per_line) +
                    destX;
        // Bytes A, R, G, B read as one little-endian word, reversed: 0xAARRGGBB,
        // whose low three bytes are the visual's red, green and blue.
        if (scale == 1) {
          for (int x = 0; x < w; ++x) out[x] = __builtin_bswap32(in[x]);
        } else {
          for (int x = 0; x < w; ++x) out[2 * x] = out[2 * x + 1] = __builtin_bswap32(in[x]);
        }
        continue;
      }
      for (int x = 0; x < w; ++x) {
        const uint32_t p = in[x];
        const unsigned long value = Place(RasterRed(p), mRedMask, mRedShift) |
                                    Place(RasterGreen(p), mGreenMask, mGreenShift) |
                                    Place(RasterBlue(p), mBlueMask, mBlueShift);
        for (int rx = 0; rx < scale; ++rx) XPutPixel(mImage, destX + x * scale + rx, dy, value);
      }
    }
  }
}

void X11Surface::Send(Drawable drawable, GC gc, int x, int y, int w, int h) {
  if (!mImage || w <= 0 || h <= 0) return;
  if (mShm) {
    XShmPutImage(mDisplay, drawable, gc, mImage, x, y, x, y, w, h, False);
    // The next conversion writes into the same memory: the server must be done with it.
    XSync(mDisplay, False);
  } else {
    XPutImage(mDisplay, drawable, gc, mImage, x, y, x, y, w, h);
    XFlush(mDisplay);
  }
}

void X11Surface::Put(Drawable drawable, GC gc, const RasterBitmap& source, const PixelRect& area, int scale,
                     int sourceOffsetX, int sourceOffsetY) {
  const int dx = (area.L + sourceOffsetX) * scale;
  const int dy = (area.T + sourceOffsetY) * scale;
  Convert(source, area, scale, dx, dy);
  Send(drawable, gc, dx, dy, area.W() * scale, area.H() * scale);
}
