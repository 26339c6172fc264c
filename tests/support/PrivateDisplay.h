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
    StartXvfb();
    Display* probe = XOpenDisplay(nullptr);
    mUsable = probe != nullptr;
    if (probe) XCloseDisplay(probe);
  }
  ~PrivateDisplay() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
    }
  }

  void StartXvfb() {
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
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    const int spawned = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      mPid = -1;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
      mPid = -1;
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  pid_t mPid = -1;
  bool mUsable = false;
};
