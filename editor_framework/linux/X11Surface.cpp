// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/linux/X11Surface.h"

#include <emmintrin.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/raster/RasterBitmap.h"

namespace {

// Keeps one window-sized image and moves drawn pixels through it to an X drawable. Create tries
// shared memory first and falls back to a heap image; Put converts an area into the image, then
// sends it. Send marks a shared put as in flight, and Convert waits until TakeCompletion or
// WaitUntilRead clears that mark, so pixels are not overwritten while the server reads them. X
// errors are noted per watched display, and Create relies on that to learn whether the server
// refused the segment, so X11WatchDisplay has to be called for the display beforehand.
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
    // Copied under the lock but called after it is released, so a handler that comes back into
    // these functions does not block on the mutex its own thread holds.
    previous = watch.previous;
  }
  return previous ? previous(display, error) : 0;
}

// Counts the zero bits below the mask: 0xFF0000 gives 16. A zero mask gives 0 instead of looping
// forever.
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
  // With mask 0xF800 and shift 11, bits is 31, so value 128 becomes (128 * 31 + 127) / 255 = 16
  // and lands as 0x8000. Adding 127 rounds to the nearest step, and 255 fills the mask exactly.
  const unsigned long bits = mask >> shift;
  return ((value * bits + 127) / 255) << shift;
}

// One pixel from bytes A, R, G, B (a little-endian word) to the visual's
// 0x00RRGGBB; alpha is dropped.
inline uint32_t ToVisual(uint32_t p) { return (p >> 24) | ((p >> 8) & 0xFF00u) | ((p << 8) & 0xFF0000u); }

// One row.  The image lives in memory the server reads from another core, so
// the bulk is written with streaming stores that skip the cache.
void ConvertRow(const uint32_t* in, uint32_t* out, int width) {
  int x = 0;
  // Streaming stores need a 16-byte aligned address, so up to three pixels are written singly
  // until `out` reaches one. The input may stay unaligned.
  for (; x < width && (reinterpret_cast<uintptr_t>(out + x) & 15) != 0; ++x) out[x] = ToVisual(in[x]);
  const __m128i green = _mm_set1_epi32(0xFF00), red = _mm_set1_epi32(0xFF0000);
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    // Four pixels at once, by the same arithmetic as ToVisual: the word 0x44332211 (A 11, R 22, G
    // 33, B 44) becomes 0x00223344.
    const __m128i v = _mm_or_si128(_mm_srli_epi32(p, 24), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), green),
                                                                        _mm_and_si128(_mm_slli_epi32(p, 8), red)));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), v);
  }
  for (; x < width; ++x) out[x] = ToVisual(in[x]);
}

// Doubles across only; Convert calls it once per repeated row, which completes the 2 x 2 block.
// `out` needs room for 2 * width pixels.
void ConvertRowDoubled(const uint32_t* in, uint32_t* out, int width) {
  for (int x = 0; x < width; ++x) out[2 * x] = out[2 * x + 1] = ToVisual(in[x]);
}

}  // namespace

void X11WatchDisplay(Display* display, bool watch) {
  ErrorWatch& w = Watch();
  std::lock_guard<std::mutex> guard(w.lock);
  // Xlib has one error handler for the whole process. Installing a second time would return
  // OnXError itself as the previous handler, and forwarding an error would then recurse without
  // end.
  if (!w.installed) {
    w.previous = XSetErrorHandler(OnXError);
    w.installed = true;
  }
  auto it = std::find_if(w.displays.begin(), w.displays.end(), [&](auto& e) { return e.first == display; });
  if (watch && it == w.displays.end()) w.displays.emplace_back(display, false);
  if (!watch && it != w.displays.end()) w.displays.erase(it);
}

// Errors arrive asynchronously, so the answer covers a given request only after an XSync. A
// display that is not watched gives false.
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

// Drops any earlier image first, so it can be called again for a new size. When it returns false
// the surface holds no image.
bool X11Surface::Create(Display* display, Visual* visual, int depth, int width, int height, bool allowShm,
                        bool warmPages) {
  Destroy();
  if (!display || width <= 0 || height <= 0) return false;
  mDisplay = display;
  if (allowShm && XShmQueryExtension(display) && !std::getenv("QUILLON_NO_SHM")) {
    mImage = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &mSegment, width, height);
    if (mImage) {
      // Sized by bytes_per_line, because Xlib decides the padding of each row.
      mSegment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(mImage->bytes_per_line) * height, IPC_CREAT | 0600);
      mSegment.shmaddr = mSegment.shmid >= 0 ? static_cast<char*>(shmat(mSegment.shmid, nullptr, 0)) : nullptr;
      // shmat reports failure as -1, not null.
      if (mSegment.shmaddr == reinterpret_cast<char*>(-1)) mSegment.shmaddr = nullptr;
      bool attached = false;
      if (mSegment.shmaddr) {
        mImage->data = mSegment.shmaddr;
        mSegment.readOnly = False;
        // Clears an older error, so that the check after XSync speaks for this attach alone.
        // XShmAttach only queues the request; XSync makes the server's refusal arrive.
        X11TakeError(display);
        attached = XShmAttach(display, &mSegment);
        XSync(display, False);
        attached = attached && !X11TakeError(display);  // a remote server refuses the segment
      }
      // Marked for removal now: it goes when both sides have detached.
      if (mSegment.shmid >= 0) shmctl(mSegment.shmid, IPC_RMID, nullptr);
      if (attached) {
        mShm = true;
        // The server assigns extension event numbers at run time, so the type is computed for each
        // connection.
        mCompletionType = XShmGetEventBase(display) + ShmCompletion;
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
    // The image owns the buffer only once it exists, so a failure has to free it here.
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
  if (warmPages)
    mWarmer.Warm(mImage->data, static_cast<size_t>(mImage->bytes_per_line) * static_cast<size_t>(height));
  mFastOrder = mImage->bits_per_pixel == 32 && mImage->byte_order == LSBFirst && mRedMask == 0xFF0000 &&
               mGreenMask == 0xFF00 && mBlueMask == 0xFF;
  return true;
}

void X11Surface::Destroy() {
  // The warming thread may still be touching the image's pages, so it must end before they are
  // released.
  mWarmer.Join();
  if (!mImage) return;
  if (mShm) {
    mInFlight = false;
    XShmDetach(mDisplay, &mSegment);
    // Waits until the server has handled the detach before this side unmaps the segment.
    XSync(mDisplay, False);
    shmdt(mSegment.shmaddr);
    mImage->data = nullptr;
  }
  XDestroyImage(mImage);  // frees the plain image's data
  mImage = nullptr;
  mShm = false;
  mSegment = {};
}

// Takes the steps of Destroy minus XShmDetach and XSync, which need a live connection. The server
// drops its own attachment when the connection closes.
void X11Surface::Forget() {
  mWarmer.Join();
  if (!mImage) return;
  if (mShm) {
    mInFlight = false;
    shmdt(mSegment.shmaddr);
    mImage->data = nullptr;
  }
  XDestroyImage(mImage);
  mImage = nullptr;
  mShm = false;
  mSegment = {};
}

bool X11Surface::TakeCompletion(const XEvent& event) {
  // mShm is tested as well because mCompletionType keeps its value after a shared image is
  // destroyed.
  if (!mShm || event.type != mCompletionType) return false;
  mInFlight = false;
  return true;
}

void X11Surface::WaitUntilRead() {
  if (!mInFlight) return;
  // Usually long done by the next frame.  A put that failed (its window gone)
  // reports nothing, so the wait ends with a round trip after which the server
  // has certainly finished with the memory.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  XEvent event;
  while (mInFlight && std::chrono::steady_clock::now() < until) {
    // Removes only a completion event, so input and other events stay queued in order for the main
    // loop. The poll below sleeps at most 1 ms before the queue is looked at again.
    if (XCheckTypedEvent(mDisplay, mCompletionType, &event)) {
      mInFlight = false;
      break;
    }
    pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
    XFlush(mDisplay);
    poll(&fd, 1, 1);
  }
  if (mInFlight) XSync(mDisplay, False);
  mInFlight = false;
}

void X11Surface::Convert(const RasterBitmap& source, const PixelRect& area, int scale, int destX, int destY) {
  if (!mImage) return;
  WaitUntilRead();
  const int w = area.W();
  for (int y = area.T; y < area.B; ++y) {
    const uint32_t* in = source.Row(y) + area.L;
    for (int rep = 0; rep < scale; ++rep) {
      // With destY 20, area.T 10 and scale 2, source row 11 fills image rows 22 and 23.
      const int dy = destY + (y - area.T) * scale + rep;
      if (mFastOrder) {
        auto* out = reinterpret_cast<uint32_t*>(mImage->data + static_cast<size_t>(dy) * mImage->bytes_per_line) +
                    destX;
        if (scale == 1)
          ConvertRow(in, out, w);
        else
          ConvertRowDoubled(in, out, w);
        continue;
      }
      // Slower path for other pixel layouts: each channel is scaled to its mask, and XPutPixel
      // deals with pixel size and byte order.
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
  _mm_sfence();  // the streamed pixels are in memory before the server is asked to read them
  if (mShm) {
    // Image and drawable use the same coordinates. The final True requests the completion event;
    // without it mInFlight would stay set until the wait in WaitUntilRead ran out.
    XShmPutImage(mDisplay, drawable, gc, mImage, x, y, x, y, w, h, True);
    mInFlight = true;
    XFlush(mDisplay);
  } else {
    XPutImage(mDisplay, drawable, gc, mImage, x, y, x, y, w, h);
    XFlush(mDisplay);
  }
}

void X11Surface::Put(Drawable drawable, GC gc, const RasterBitmap& source, const PixelRect& area, int scale,
                     int sourceOffsetX, int sourceOffsetY) {
  // Offsets are in source pixels and are added before scaling: area.L 10 with offset 5 at scale 2
  // starts at device pixel 30.
  const int dx = (area.L + sourceOffsetX) * scale;
  const int dy = (area.T + sourceOffsetY) * scale;
  Convert(source, area, scale, dx, dy);
  Send(drawable, gc, dx, dy, area.W() * scale, area.H() * scale);
}
