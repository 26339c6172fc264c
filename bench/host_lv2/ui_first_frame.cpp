// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 user interface from the host's request to its first frame on
// screen, as suil asks for it inside jalv.gtk3: dlopen of QuillonUI.so (the
// first time), instantiate with a parent window, then the host's idle calls
// until the editor's pixels are on the X server (read back with XGetImage).
// The host's window is made and shown before the clock starts, as a host's
// is before it asks for the UI.  Prints the first open of a process
// (libraries loaded, images and fonts decoded then; the goal is under 4 ms),
// with the part of it dlopen took, and the later opens: medians and spreads
// over PROCESSES processes (default 21) of six opens each, and the same in
// processes that have loaded GTK 3 first, as a GTK host has.  Runs on a private
// Xvfb when there is one to start, else on DISPLAY.
//
//   bench_lv2_ui_first_frame LV2_DIR [PROCESSES]
//   bench_lv2_ui_first_frame --watch SECONDS
//
// --watch waits on DISPLAY for a window of the editor's size showing the
// editor and prints the milliseconds until then (jalv_first_frame.sh starts
// jalv.gtk3 just before it).

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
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
  // The host's window is made and shown before it asks for the UI.
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 406, 388, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  const Clock::time_point asked = Clock::now();
  void* library = dlopen((bundle + "QuillonUI.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    XDestroyWindow(display, parent);
    return open;
  }
  open.loadMs = Since(asked);
  auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
  const LV2UI_Descriptor* descriptor = entry ? entry(0) : nullptr;
  if (!descriptor) {
    XDestroyWindow(display, parent);
    return open;
  }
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

// The opens of one process on DISPLAY: prints the first open, its dlopen
// part and the later opens, one a line.
int OpenInThisProcess(const std::string& bundle, int opens) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  UridTable urids;
  for (int i = 0; i < opens; ++i) {
    const Open open = OpenOnce(bundle, urids, display);
    if (open.ms < 0) {
      std::fprintf(stderr, "open %d: the UI did not show a frame\n", i);
      XCloseDisplay(display);
      return 1;
    }
    std::printf("%.3f %.3f\n", open.ms, open.loadMs);
  }
  XCloseDisplay(display);
  return 0;
}

// One process's opens, from a child running OpenInThisProcess; false when it failed.
struct Opens {
  std::vector<double> first, load, later;
};

// The libraries a GTK 3 host (jalv.gtk3 with suil) has loaded before it asks
// for the UI; loading them first shows the open as such a host sees it.
const char* const kGtkHostLibraries = "libgtk-3.so.0";

bool OpensOfAProcess(const char* self, const std::string& lv2, int opens, bool asGtkHost, Opens* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string count = std::to_string(opens);
  const char* args[] = {self, "--in-process", lv2.c_str(), count.c_str(), asGtkHost ? kGtkHostLibraries : nullptr,
                        nullptr};
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(args), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; spawned && (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 1;
  if (spawned) waitpid(pid, &status, 0);
  if (!spawned || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::istringstream lines(text);
  double ms = 0, loadMs = 0;
  const std::size_t before = out->first.size();
  for (int i = 0; lines >> ms >> loadMs; ++i) {
    if (i == 0) {
      out->first.push_back(ms);
      out->load.push_back(loadMs);
    } else {
      out->later.push_back(ms);
    }
  }
  return out->first.size() > before;
}

std::string Summary(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "median %.2f ms [%.2f-%.2f]", values[values.size() / 2], values.front(),
                values.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // A window read before it is mapped, or gone while the tree is walked, is
  // an error to skip, not a reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (argc == 3 && std::string(argv[1]) == "--watch") return Watch(std::atof(argv[2]));
  if (argc >= 4 && std::string(argv[1]) == "--in-process") {
    for (int i = 4; i < argc; ++i) {
      if (!dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
      }
    }
    return OpenInThisProcess(std::string(argv[2]) + "/Quillon.lv2/", std::max(1, std::atoi(argv[3])));
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LV2_DIR [PROCESSES]\n", argv[0]);
    return 2;
  }
  if (!PrivateDisplay::Ensure()) {
    std::fprintf(stderr, "%s\n", PrivateDisplay::SkipReason());
    return 1;
  }
  // Only the first open of a process loads the libraries and decodes the
  // images: each process gives one, so the figure is the median of many.
  // In turn with a process that has a GTK 3 host's libraries loaded (when
  // GTK is installed), as jalv.gtk3 has: dlopen then binds against them
  // instead of loading libpng, FreeType, fontconfig and their own.
  const int processes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  void* gtk = dlopen(kGtkHostLibraries, RTLD_LAZY | RTLD_LOCAL);
  const bool withGtk = gtk != nullptr;
  if (gtk) dlclose(gtk);
  Opens plain, asGtkHost;
  for (int i = 0; i < processes; ++i) {
    if (!OpensOfAProcess("/proc/self/exe", argv[1], 6, false, &plain) ||
        (withGtk && !OpensOfAProcess("/proc/self/exe", argv[1], 6, true, &asGtkHost))) {
      std::fprintf(stderr, "process %d: the UI did not show a frame\n", i);
      return 1;
    }
  }
  std::printf("LV2 UI, request to first frame on screen (%d processes): first open %s (dlopen %s; goal < 4 ms), "
              "later opens %s\n",
              processes, Summary(plain.first).c_str(), Summary(plain.load).c_str(), Summary(plain.later).c_str());
  if (withGtk)
    std::printf("  in a process with GTK 3 loaded, as jalv.gtk3: first open %s (dlopen %s), later opens %s\n",
                Summary(asGtkHost.first).c_str(), Summary(asGtkHost.load).c_str(), Summary(asGtkHost.later).c_str());
  return 0;
}
