// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The one-line progress display of a long render on a terminal: percent,
// elapsed and remaining time, peak level and clipped samples so far, redrawn
// a few times a second once the render has taken a second.  Nothing is shown
// when the stream is not a terminal (a log, a pipe) or the display is off.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressLine {
public:
  using Clock = std::chrono::steady_clock;

  // Shown on `stream` when `enabled` and the stream is a terminal.
  ProgressLine(std::FILE* stream, bool enabled);

  // `total` frames of the render (-1: unknown), `frames` done so far; the
  // peak at full scale 1.
  void Update(int64_t frames, int64_t total, int sampleRate, float peak, int64_t clipped);

  // Erases the line, if one is shown, so the next message starts clean.
  void Clear() const;

  // The line's text for a state of the render (without the carriage return).
  static std::string Text(int64_t frames, int64_t total, int sampleRate, double elapsedSeconds, float peak,
                          int64_t clipped);

private:
  std::FILE* mStream;
  bool mShown;
  const Clock::time_point mStarted = Clock::now();
  Clock::time_point mLastDrawn{};
  mutable bool mDrawn = false;  // a line is on the terminal
};
