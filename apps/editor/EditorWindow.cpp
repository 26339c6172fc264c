// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apps/editor/NoteKeyboard.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterPng.h"
#include "tools/art/AppIcon.h"

namespace {

// Gives an empty string for null, and also when the UTF-8 form with its ending zero does not fit
// the 512 bytes. The caller keeps its reference to the string.
std::string Text(CFStringRef string) {
  char buffer[512] = {};
  if (!string || !CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8)) return std::string();
  return buffer;
}

// Drag pumps the window's loop for 0.03 s after each step, so the view sees a moving pointer
// rather than one jump.
constexpr int kDragSteps = 8;

// The icon sizes the window offers the window manager and task bars.
constexpr int kWindowIconSizes[] = {16, 32, 48, 64, 128};

// _NET_WM_ICON: width, height, then ARGB pixels a row at a time, each in a
// long (the property's 32-bit items travel as longs in Xlib).
std::vector<unsigned long> IconProperty() {
  // Each icon adds 2 + size * size items: 258 for the 16-pixel one, 24074 for all five sizes.
  std::vector<unsigned long> items;
  for (const int size : kWindowIconSizes) {
    art::Canvas icon = art::DrawAppIcon(size);
    items.push_back(static_cast<unsigned long>(size));
    items.push_back(static_cast<unsigned long>(size));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const uint32_t p = icon.Bitmap().Row(y)[x];
        // Widened to unsigned long before the shifts: an alpha of 255 moved up 24 bits would not
        // fit a signed int.
        const unsigned long a = RasterAlpha(p), r = RasterRed(p), g = RasterGreen(p), b = RasterBlue(p);
        items.push_back((a << 24) | (r << 16) | (g << 8) | b);
      }
  }
  return items;
}

// Xlib's error handlers get no context pointer, so what they need is kept at file scope; this
// allows for one connected EditorWindow at a time.
EditorWindow::LostHandler gLostHandler = nullptr;
Display* gOwnDisplay = nullptr;
XErrorHandler gPreviousErrorHandler = nullptr;

// Xlib ends the process itself if an I/O error handler returns. _Exit runs no destructors or exit
// handlers, so nothing calls Xlib again on the broken connection.
int OnIoError(Display*) {
  if (gLostHandler) gLostHandler();
  std::_Exit(3);  // the status quillon-editor documents for a lost display
}

// Errors on our own connection come from a window another program destroyed
// first; they change nothing.  Other connections keep their handler.
int OnError(Display* display, XErrorEvent* error) {
  if (display == gOwnDisplay) return 0;
  return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}

}  // namespace

void EditorWindow::OnDisplayLost(LostHandler handler) { gLostHandler = handler; }

// Does nothing when Connect never got a display. The window is destroyed here only if it still
// exists: Pump destroys it after a user's close, and mWindowGone means somebody else did.
EditorWindow::~EditorWindow() {
  if (!mDisplay) return;
  if (mWindow && !mClosed && !mWindowGone) XDestroyWindow(mDisplay, mWindow);
  XSync(mDisplay, False);
  // The view hears that its window went with ours.
  if (mFactory && mUnit) mFactory->idle(mUnit);
  XCloseDisplay(mDisplay);
  // A later connection could get the same address; left set, this would make OnError swallow that
  // connection's errors.
  gOwnDisplay = nullptr;
}

bool EditorWindow::Connect(std::string& reason) {
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay) {
    reason = "cannot open the X display: set DISPLAY or run under Xvfb";
    return false;
  }
  // Installed before the view opens: its window layer passes on the errors
  // that are not its own.
  gOwnDisplay = mDisplay;
  gPreviousErrorHandler = XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIoError);
  return true;
}

// Title, class, process and icon, as desktops and task bars read them.
void EditorWindow::NameWindow(const std::string& title) {
  // XClassHint wants writable char pointers, hence arrays. XFree releases only the struct, not
  // these names.
  char instance[] = "quillon-editor", className[] = "Quillon";
  if (XClassHint* hint = XAllocClassHint()) {
    hint->res_name = instance;
    hint->res_class = className;
    XSetClassHint(mDisplay, mWindow, hint);
    XFree(hint);
  }
  // _NET_WM_PID means something only beside the machine's name.
  char host[256] = {};
  // One byte is held back because gethostname need not end a cut-off name with a zero; the cleared
  // buffer supplies it.
  if (gethostname(host, sizeof host - 1) == 0) {
    XChangeProperty(mDisplay, mWindow, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
  }
  // Format 32 makes Xlib read a whole long through the pointer, so the address of a narrower pid_t
  // would not do.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const std::vector<unsigned long> icon = IconProperty();
  XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
  // The name last: whoever finds the window by its name finds the rest set.
  const Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
  XStoreName(mDisplay, mWindow, title.c_str());
  XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

// Needs Connect first. After a failure, a window already made stays in mWindow for the destructor
// to remove.
bool EditorWindow::Open(HostedUnit& unit, int scale, const std::string& title, std::string& reason) {
  mUnit = unit.Unit();
  mScale = scale;
  AudioUnitCocoaViewInfo info{};
  UInt32 size = sizeof info;
  if (AudioUnitGetProperty(mUnit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) != noErr) {
    reason = "the plug-in has no editor";
    return false;
  }
  // Copied before the releases below: the property hands its references to the caller, who must
  // let go of both.
  const std::string className = Text(info.mCocoaAUViewClass[0]);
  CFBundleRef bundle = CFBundleCreate(nullptr, info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewBundleLocation);
  if (info.mCocoaAUViewClass[0]) CFRelease(info.mCocoaAUViewClass[0]);
  CFStringRef name = CFStringCreateWithCString(nullptr, className.c_str(), kCFStringEncodingUTF8);
  // The factory is found as a data symbol in the bundle, exported under the class name.
  mFactory = bundle && name ? static_cast<const AUViewFactory*>(CFBundleGetDataPointerForName(bundle, name)) : nullptr;
  if (name) CFRelease(name);
  if (bundle) CFRelease(bundle);  // the host's own reference keeps the executable loaded
  // Only interface version 0 is accepted. Clearing mFactory keeps the destructor from calling idle
  // on a refused factory.
  if (!mFactory || mFactory->interfaceVersion() != 0) {
    reason = "the bundle has no view factory \"" + className + "\" for this window system";
    mFactory = nullptr;
    return false;
  }

  const int screen = DefaultScreen(mDisplay);
  // The size is provisional; the view's own geometry replaces it below.
  mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, 406, 388, 0, 0,
                                BlackPixel(mDisplay, screen));
  NameWindow(title);
  Atom deleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
  // HandleEvent compares against this atom. Registering it makes the window manager send a message
  // instead of cutting the connection.
  mDeleteAtom = deleteAtom;
  XSetWMProtocols(mDisplay, mWindow, &deleteAtom, 1);
  XSelectInput(mDisplay, mWindow, StructureNotifyMask | KeyPressMask | KeyReleaseMask | FocusChangeMask);
  mView = mFactory->createView(mUnit, mWindow);
  if (!mView) {
    reason = "the plug-in gave no editor view";
    return false;
  }
  // Our window takes the view's size, fixed.
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  XGetGeometry(mDisplay, mView, &root, &x, &y, &w, &h, &border, &depth);
  XResizeWindow(mDisplay, mWindow, w, h);
  if (XSizeHints* hints = XAllocSizeHints()) {
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = static_cast<int>(w);
    hints->min_height = hints->max_height = static_cast<int>(h);
    XSetWMNormalHints(mDisplay, mWindow, hints);
    XFree(hints);
  }
  // From pixels back to editor coordinates: a view 812 pixels wide at scale 2 gives 406.
  mViewW = static_cast<int>(w) / mScale;
  mViewH = static_cast<int>(h) / mScale;
  XMapWindow(mDisplay, mWindow);
  XSync(mDisplay, False);
  return true;
}

void EditorWindow::Pump(int waitMs) {
  // The queue is emptied before poll, which watches the socket and would not wake for events Xlib
  // has already read. XPending also flushes our pending requests.
  while (!mClosed && XPending(mDisplay)) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    HandleEvent(event);
  }
  if (mKeyboard) mKeyboard->Tick();
  if (mClosed) {
    // No key release can arrive after this, so held notes would sound on.
    if (mKeyboard) mKeyboard->ReleaseAll();
    if (!mWindowGone) XDestroyWindow(mDisplay, mWindow);
    XSync(mDisplay, False);
    mFactory->idle(mUnit);  // the view closes with its parent
    return;
  }
  // The view's answer caps the sleep: with 10 from idle and 25 from RunFor, poll waits 10 ms, or
  // less if the server sends something.
  const UInt32 next = mFactory->idle(mUnit);
  pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
  poll(&fd, 1, static_cast<int>(std::min<UInt32>(next, static_cast<UInt32>(waitMs))));
}

void EditorWindow::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case ClientMessage:
      if (static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom) mClosed = true;
      break;
    case DestroyNotify:
      // Setting both flags makes the loop end and keeps XDestroyWindow from being called on an id
      // that no longer exists.
      if (event.xdestroywindow.window == mWindow) mClosed = mWindowGone = true;
      break;
    case KeyPress:
    case KeyRelease: {
      // Our own window's keys and those the editor passed up to it.
      if (!mKeyboard) break;
      XKeyEvent key = event.xkey;
      // Index 0 is the key without Shift, so a key pressed with Shift and released without it
      // still names the same note.
      const KeySym plain = XLookupKeysym(&key, 0);
      if (event.type == KeyPress) {
        // With Control, Alt or Super the key is a shortcut, not a note.
        if (!(key.state & (ControlMask | Mod1Mask | Mod4Mask))) mKeyboard->Press(plain);
      } else {
        // Modifiers are not checked here: a note begun before Control went down must still end.
        mKeyboard->Release(plain);
      }
      break;
    }
    case FocusOut:
      // Focus moving into the editor's own window stays with us.
      if (mKeyboard && event.xfocus.detail != NotifyInferior) mKeyboard->ReleaseAll();
      break;
    default:
      break;
  }
}

bool EditorWindow::RunFor(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!mClosed && std::chrono::steady_clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The wait is cut to whole milliseconds, so 0.4 ms left becomes 0; raising it to 1 avoids
    // spinning. At most 25 ms pass before the deadline is looked at again.
    Pump(static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(left.count(), 25))));
  }
  return !mClosed;
}

// XTest takes root window coordinates. At scale 2, the editor point (10, 20) lies 20 and 40 pixels
// from the view's corner.
void EditorWindow::RootPoint(int x, int y, int* rx, int* ry) const {
  Window child = 0;
  XTranslateCoordinates(mDisplay, mView, DefaultRootWindow(mDisplay), x * mScale, y * mScale, rx, ry, &child);
}

void EditorWindow::Click(int x, int y) {
  int rx = 0, ry = 0;
  RootPoint(x, y, &rx, &ry);
  XTestFakeMotionEvent(mDisplay, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  // The fake events come back through the server, so the loop must run for the view to act on
  // them.
  RunFor(0.1);
}

void EditorWindow::Drag(int x, int y, int dx, int dy) {
  int rx = 0, ry = 0;
  RootPoint(x, y, &rx, &ry);
  XTestFakeMotionEvent(mDisplay, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XFlush(mDisplay);
  RunFor(0.03);
  for (int step = 1; step <= kDragSteps; ++step) {
    // Multiplying before dividing keeps rounding from adding up: a dx of 10 at scale 1 visits 1,
    // 2, 3, 5, 6, 7, 8 and exactly 10.
    XTestFakeMotionEvent(mDisplay, -1, rx + dx * mScale * step / kDragSteps, ry + dy * mScale * step / kDragSteps,
                         CurrentTime);
    XFlush(mDisplay);
    RunFor(0.03);
  }
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  RunFor(0.1);
}

bool EditorWindow::Screenshot(const std::string& path, std::string& reason) {
  const int w = mViewW * mScale, h = mViewH * mScale;
  // Reading our window also takes in its visible child, the view.
  XImage* image = XGetImage(mDisplay, mWindow, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  if (!image) {
    reason = "the window's pixels could not be read";
    return false;
  }
  RasterMemBitmap bitmap(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Red, green and blue are read from bits 16, 8 and 0 up, and alpha is set opaque: 0x123456
      // gives 0x12, 0x34, 0x56.
      bitmap.Row(y)[x] = RasterPack(255, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
  XDestroyImage(image);
  return RasterWritePng(bitmap, path.c_str(), &reason);
}
