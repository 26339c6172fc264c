// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 user interface from the host's request to its first frame on
// screen, as suil asks for it inside jalv.gtk3: dlopen of QuillonUI.so (the
// first time), instantiate with a parent window, then the host's idle calls
// until the editor's pixels are on the X server (read back with XGetImage).
// Prints the first open of the process (libraries loaded, images and fonts
// decoded then; the goal is under 4 ms), with the part of it dlopen took, and
// the median of later opens.  Runs on DISPLAY, or on a
// private Xvfb when there is one to start.
//
//   bench_lv2_ui_first_frame LV2_DIR [OPENS]
//   bench_lv2_ui_first_frame --watch SECONDS
//
// --watch waits on DISPLAY for a window of the editor's size showing the
// editor and prints the milliseconds until then (jalv_first_frame.sh starts
// jalv.gtk3 just before it).

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <lv2/ui/ui.h>

#include "host_lv2/UridTable.h"
#include "tests/support/PrivateDisplay.h"

#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

void Write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// Whether the window shows the editor: a pixel of its header band is drawn
// (the window starts black; the header is a dark grey, never 0).
bool Drawn(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 200, 20, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return (pixel & 0xFFFFFF) != 0;
}

double Since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// One open: milliseconds from the request to the first frame on screen (< 0 on
// failure), and how many of them dlopen took (loading and binding QuillonUI.so
// and its libraries the first time, nearly nothing later).
struct Open {
  double ms = -1;
  double loadMs = 0;
};

Open OpenOnce(const std::string& bundle, UridTable& urids, Display* display) {
  Open open;
  const Clock::time_point asked = Clock::now();
  void* library = dlopen((bundle + "QuillonUI.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return open;
  open.loadMs = Since(asked);
  auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
  const LV2UI_Descriptor* descriptor = entry ? entry(0) : nullptr;
  if (!descriptor) return open;
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 406, 388, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
  LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
  const LV2_Feature* features[] = {urids.Feature(), &parentFeature, &idleFeature, nullptr};
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle ui = descriptor->instantiate(descriptor, "urn:korvel-sound:quillon",
                                            bundle.c_str(), &Write, nullptr, &widget, features);
  if (ui && widget) {
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    const Window window = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    const Clock::time_point until = asked + std::chrono::seconds(5);
    while (Clock::now() < until) {
      idle->idle(ui);
      if (Drawn(display, window)) {
        open.ms = Since(asked);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  if (ui) descriptor->cleanup(ui);
  XDestroyWindow(display, parent);
  XSync(display, False);
  return open;
}

// The first window of the editor's size under `window` that shows the editor, or 0.
Window FindDrawn(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.width == 406 && attributes.height == 388 &&
      attributes.map_state == IsViewable && Drawn(display, window))
    return window;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindDrawn(display, children[i]);
  if (children) XFree(children);
  return found;
}

int Watch(double seconds) {
  const Clock::time_point start = Clock::now();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    if (FindDrawn(display, DefaultRootWindow(display))) {
      std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      XCloseDisplay(display);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  XCloseDisplay(display);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A window read before it is mapped, or gone while the tree is walked, is
  // an error to skip, not a reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (argc == 3 && std::string(argv[1]) == "--watch") return Watch(std::atof(argv[2]));
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LV2_DIR [OPENS]\n", argv[0]);
    return 2;
  }
  if (!PrivateDisplay::Ensure()) {
    std::fprintf(stderr, "%s\n", PrivateDisplay::SkipReason());
    return 1;
  }
  const std::string bundle = std::string(argv[1]) + "/Quillon.lv2/";
  const int opens = argc > 2 ? std::max(2, std::atoi(argv[2])) : 21;
  Display* display = XOpenDisplay(nullptr);
  UridTable urids;
  std::vector<double> times;
  double firstLoadMs = 0;
  for (int i = 0; i < opens; ++i) {
    const Open open = OpenOnce(bundle, urids, display);
    if (open.ms < 0) {
      std::fprintf(stderr, "open %d: the UI did not show a frame\n", i);
      return 1;
    }
    if (i == 0) firstLoadMs = open.loadMs;
    times.push_back(open.ms);
  }
  std::vector<double> later(times.begin() + 1, times.end());
  std::sort(later.begin(), later.end());
  std::printf("LV2 UI, request to first frame on screen: first open %.1f ms (%.1f of them in dlopen; goal < 4 ms), "
              "later opens median %.1f ms (min %.1f, max %.1f)\n",
              times[0], firstLoadMs, later[later.size() / 2], later.front(), later.back());
  XCloseDisplay(display);
  return 0;
}
