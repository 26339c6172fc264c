// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// xdotool run from a window test that must keep its UI idling meanwhile.

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

// Runs xdotool with the arguments, calling idle(ms) while it runs (ten seconds at most) and for 150 ms after;
// false if xdotool could not be started.
inline bool XdotoolWhileIdling(std::vector<std::string> args, const std::function<void(int ms)>& idle) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) idle(5);
  idle(150);
  return true;
}
