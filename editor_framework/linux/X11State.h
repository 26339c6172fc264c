// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The X resources of an open view of GraphicsHostX11, shared by its parts
// (window and events, text field, menus, alerts, clipboard).

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor_framework/WindowRules.h"
#include "editor_framework/linux/GraphicsHostX11.h"
#include "editor_framework/linux/PageWarmer.h"
#include "editor_framework/linux/X11Surface.h"
#include "platform/raster/RasterBitmap.h"

struct GraphicsHostX11::State {
  using Clock = std::chrono::steady_clock;

  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Window parent = 0;  // the host's window, 0 for a top-level view
  Window window = 0;
  bool windowAlive = false;  // false once the server destroyed it (with its parent)
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  X11Surface surface;
  PageWarmer bitmapWarmer;  // readies the pages of a new drawing bitmap
  unsigned long wholePutSerial = 0;  // request number of the last put of the whole window
  PixelRect exposed;                 // editor pixels the server asked for, drawn after the queue
  Atom wmProtocols = 0, wmDelete = 0, clipboard = 0, utf8String = 0, transferProperty = 0;
  Cursor blankCursor = 0;

  // Frame timer.
  Clock::duration period{};
  Clock::time_point nextTick{};

  // Mouse.
  int prevX = 0, prevY = 0;        // last pointer position, editor coordinates
  Time lastPressTime = 0;
  int lastPressX = -100, lastPressY = -100;
  unsigned lastPressButton = 0;
  int clickCount = 0;
  bool releasePending = false;  // a modal loop took the release of the press being handled
  std::vector<unsigned> forwardedKeys;  // key codes whose press went to the parent

  // Text field.
  struct TextField {
    bool open = false;
    Control* control = nullptr;
    Parameter* param = nullptr;
    TextStyle style;  // at the field's font size
    PixelRect rect;
    std::string text;
    std::size_t caret = 0;  // byte offset
    WindowRules::TextFilter filter;
    RasterMemBitmap bitmap;
  } field;

  // Modal loops (menus, alerts): while set, input events go to it first and
  // input on the editor window is dropped.  Returns true when it took the event.
  std::function<bool(XEvent&)> modal;

  std::vector<int> children;  // address openers not yet reaped
};

// Runs nested event loops that keep the frame timer going (menus, alerts,
// the clipboard wait).
class X11Modal {
public:
  // Processes events and ticks until `finished` returns true, the view goes
  // away or `timeoutMs` (negative: none) passes.  Returns whether the view is
  // still open.
  static bool Run(GraphicsHostX11& host, const std::function<bool()>& finished, int timeoutMs = -1);
  static GraphicsHostX11::State* StateOf(GraphicsHostX11& host) { return host.mX.get(); }
  static void Observe(GraphicsHostX11& host, const std::vector<PixelRect>& rects) {
    if (host.mMenuObserver) host.mMenuObserver(rects);
  }
};

// Root-window position of an editor point of the view.
void X11EditorToRoot(GraphicsHostX11::State& x, int scale, int ex, int ey, int* rx, int* ry);

// Runs a popup menu (X11Menu.cpp) and an alert (X11Alert.cpp) in their own
// override-redirect or transient windows.
PopupMenu* X11RunPopupMenu(GraphicsHostX11& host, PopupMenu* menu, int rootX, int rootY);
int X11RunAlert(GraphicsHostX11& host, const char* text, const char* caption, int kind);

// Whether a started child process has ended (and is reaped).
bool X11ReapChild(int pid);
