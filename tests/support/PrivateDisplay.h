// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// An X display of the test's own: Xvfb started on a free display number
// (it picks the number itself, -displayfd) and stopped at exit, so window
// tests running side by side never share a pointer or a keyboard.  Without
// Xvfb the display in DISPLAY is used if there is one; tests skip when there
// is none.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

extern char** environ;

// An Xvfb server on a free display number (-displayfd) with one screen of the
// given size, ended by End() or at destruction; Name() is empty if it did not start.
class XvfbServer {
public:
  explicit XvfbServer(const char* screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server would otherwise restart, refusing connections for a
    // moment, each time its last client leaves.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                          "-noreset", nullptr};
    if (posix_spawnp(&mPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (mPid > 0 && poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty())
      End();
    else
      mName = ":" + number;
  }
  ~XvfbServer() { End(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The display name (":N"), empty when the server did not start.
  const std::string& Name() const { return mName; }
  // A SIGTERM that lands before the server waits for clients is seen only at
  // its next wake-up, minutes away: it is asked again until it has gone.
  void End() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    while (waitpid(mPid, nullptr, WNOHANG) == 0) {
      usleep(20000);
      kill(mPid, SIGTERM);
    }
    mPid = -1;
  }

private:
  pid_t mPid = -1;
  std::string mName;
};

class PrivateDisplay {
public:
  // Starts the server once per process; returns whether a display can be opened.
  static bool Ensure() {
    static PrivateDisplay display;
    return display.mUsable;
  }
  static const char* SkipReason() {
    return "no X display: install xvfb (scripts/deps.sh) or set DISPLAY to run the window tests";
  }

private:
  PrivateDisplay() {
    if (!mServer.Name().empty()) setenv("DISPLAY", mServer.Name().c_str(), 1);
    Display* probe = XOpenDisplay(nullptr);
    mUsable = probe != nullptr;
    if (probe) XCloseDisplay(probe);
  }

  XvfbServer mServer;
  bool mUsable = false;
};
