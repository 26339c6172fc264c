// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Removing the open outputs' temporary files when a signal ends the program.

#include <csignal>

#include "platform/files/PendingFiles.h"
#include "platform/files/SafeOutput.h"

namespace files {
namespace {

// Signals whose default action ends the program and that arrive from
// outside it; crash signals keep their own handlers (a sanitizer's report).
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGABRT,   SIGPIPE, SIGALRM, SIGTERM,
                                  SIGUSR1,   SIGUSR2, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGIO,
                                  SIGSTKFLT, SIGPWR};

// The disposition is reset to the default on entry (SA_RESETHAND) and the
// signal is held while the handler runs, so the raised signal ends the
// program as soon as the handler returns, with the signal's own status.
void RemoveAndEnd(int signalNumber) {
  pending::UnlinkAll();
  std::raise(signalNumber);
}

void InstallWhereDefault(int signalNumber) {
  struct sigaction current {};
  if (::sigaction(signalNumber, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;  // ignored or handled
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  for (const int signalNumber : kEndingSignals) InstallWhereDefault(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) InstallWhereDefault(signalNumber);
}

}  // namespace files
