// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The X11 layer's operations outside drawing and input: folders, opening
// addresses, the clipboard, file and colour choosers.

#include <X11/Xatom.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/Parameter.h"
#include "editor_framework/BundleResources.h"
#include "editor_framework/linux/X11State.h"

extern char** environ;

namespace {

constexpr int kClipboardTimeoutMs = 500;
constexpr int kOpenerWaitMs = 2000;  // how long OpenAddress waits for xdg-open's answer

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

// A folder of the XDG user directories (user-dirs.dirs), e.g. XDG_MUSIC_DIR;
// `fallback` under the home folder when it is not configured.
std::string UserDirectory(const char* key, const char* fallback) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string file = (config && *config ? std::string(config) : HomeFolder() + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  const std::string prefix = std::string(key) + "=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
      continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.compare(0, 6, "$HOME/") == 0) value = HomeFolder() + value.substr(5);
    if (value == "$HOME") value = HomeFolder();
    if (!value.empty() && value[0] == '/') return value;
  }
  return HomeFolder() + "/" + fallback;
}

}  // namespace

bool X11ReapChild(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) != 0;
}

void GraphicsHostX11::HostExecutablePath(std::string* path) {
  if (!path) return;
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  *path = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void GraphicsHostX11::PluginFolderPath(std::string* path) {
  if (path) *path = BundleFolderPath(GetBundleID());
}

void GraphicsHostX11::DesktopFolderPath(std::string* path) {
  if (path) *path = UserDirectory("XDG_DESKTOP_DIR", "Desktop");
}

void GraphicsHostX11::MusicFolderPath(std::string* path) {
  if (path) *path = UserDirectory("XDG_MUSIC_DIR", "Music");
}

void GraphicsHostX11::AppSupportFolderPath(std::string* path, bool systemWide) {
  if (!path) return;
  if (systemWide) {
    // The first folder of XDG_DATA_DIRS, else the system data folder.
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string first = dirs && *dirs ? std::string(dirs).substr(0, std::strcspn(dirs, ":")) : std::string();
    *path = !first.empty() && first[0] == '/' ? first : "/usr/share";
    return;
  }
  const char* data = std::getenv("XDG_DATA_HOME");
  *path = data && *data == '/' ? data : HomeFolder() + "/.local/share";
}

// This editor opens no files; a file dialog answers "no file".
void GraphicsHostX11::ChooseFile(std::string* fileName, int action, std::string* folder, const char* extensions) {
  (void)action, (void)folder, (void)extensions;
  if (fileName) fileName->clear();
}

bool GraphicsHostX11::ChooseColor(Color* color, const char* prompt) {
  (void)color, (void)prompt;
  return false;
}

bool GraphicsHostX11::OpenAddress(const char* address, const char* windowTitle, const char* confirmMessage,
                                  const char* errorMessage) {
  (void)windowTitle, (void)confirmMessage, (void)errorMessage;
  if (!address || !*address) return false;
  // The address is one argument of xdg-open, never read by a shell.  A path
  // that starts with '-' is made relative so it cannot read as an option.
  std::string argument = address;
  if (argument[0] == '-') argument = "./" + argument;
  char program[] = "xdg-open";
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open answers quickly once the opener has started; one that takes
  // longer is reaped later by Idle and counts as opened.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenerWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (mX) mX->children.push_back(pid);
  else waitpid(pid, nullptr, 0);
  return true;
}

bool GraphicsHostX11::GetClipboardText(std::string* text) {
  if (!text) return false;
  text->clear();
  if (!mX || !mX->windowAlive) return false;
  State& x = *mX;
  if (XGetSelectionOwner(x.display, x.clipboard) == None) return false;
  XDeleteProperty(x.display, x.window, x.transferProperty);
  XConvertSelection(x.display, x.clipboard, x.utf8String, x.transferProperty, x.window, CurrentTime);
  XFlush(x.display);
  bool answered = false, converted = false;
  x.modal = [&](XEvent& event) {
    if (event.type != SelectionNotify || event.xselection.requestor != x.window) return false;
    answered = true;
    converted = event.xselection.property != None;
    return true;
  };
  const bool open = X11Modal::Run(*this, [&] { return answered; }, kClipboardTimeoutMs);
  if (!open) return false;
  mX->modal = nullptr;
  if (!converted) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x.display, x.window, x.transferProperty, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                         &items, &remaining, &data) != Success)
    return false;
  if (data && format == 8) text->assign(reinterpret_cast<char*>(data), items);
  if (data) XFree(data);
  return !text->empty();
}
