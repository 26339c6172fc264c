// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/ProgressLine.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace {

constexpr double kFirstAfterSeconds = 1.0;   // short renders show no progress
constexpr double kRedrawSeconds = 0.25;

// "1:05", "1:02:03".
std::string ClockText(double seconds) {
  // Rounds to the nearest second before splitting into fields, so 59.6 becomes 60 and prints
  // "1:00"; zero, negative and NaN times all give "0:00".
  const long total = seconds > 0.0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

std::string Peak(float peak) {
  // Written as a negation so that NaN lands here along with silence, whose logarithm would be
  // minus infinity. A peak of 0.5 prints as -6.0.
  if (!(peak > 0.0f)) return "peak -inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "peak %.1f dBFS", 20.0 * std::log10(static_cast<double>(peak)));
  return text;
}

}  // namespace

// The stream is tested for null before fileno sees it.
ProgressLine::ProgressLine(std::FILE* stream, bool enabled)
    : mStream(stream), mShown(enabled && stream && ::isatty(::fileno(stream))) {}

std::string ProgressLine::Text(int64_t frames, int64_t total, int sampleRate, double elapsed, float peak,
                               int64_t clipped) {
  std::string text;
  char part[64];
  if (total > 0) {
    // Capped at 1 so that frames beyond the total cannot make the remaining time negative.
    const double done = std::min(1.0, static_cast<double>(frames) / static_cast<double>(total));
    std::snprintf(part, sizeof part, "%3.0f%%  ", 100.0 * done);
    text += part;
    text += ClockText(elapsed) + " elapsed  ";
    // Assumes the pace so far holds: 30 s elapsed at 25% gives 30 * 0.75 / 0.25 = 90, shown as
    // "1:30". With nothing done the division has no answer, hence the dashes.
    text += (done > 0.0 ? ClockText(elapsed * (1.0 - done) / done) : std::string("-:--")) + " left  ";
  } else {
    std::snprintf(part, sizeof part, "%.1f s of audio  ", sampleRate > 0 ? double(frames) / sampleRate : 0.0);
    text += part;
    text += ClockText(elapsed) + " elapsed  ";
  }
  text += Peak(peak);
  std::snprintf(part, sizeof part, "  %lld %s", static_cast<long long>(clipped), clipped == 1 ? "clip" : "clips");
  return text + part;
}

void ProgressLine::Update(int64_t frames, int64_t total, int sampleRate, float peak, int64_t clipped) {
  if (!mShown) return;
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - mStarted).count();
  // Returning here leaves mLastDrawn alone, so the interval runs from the last line actually
  // drawn.
  if (elapsed < kFirstAfterSeconds || std::chrono::duration<double>(now - mLastDrawn).count() < kRedrawSeconds)
    return;
  mLastDrawn = now;
  // Back to the line's start, the text, the rest of the line erased.
  std::fprintf(mStream, "\r%s\033[K", Text(frames, total, sampleRate, elapsed, peak, clipped).c_str());
  // The text has no newline, so a line-buffered stream would hold it back without this.
  std::fflush(mStream);
  mDrawn = true;
}

// Repeated calls do nothing until Update draws again, so both the normal end of a render and the
// failure path can call it.
void ProgressLine::Clear() const {
  if (!mDrawn) return;
  std::fputs("\r\033[K", mStream);
  std::fflush(mStream);
  mDrawn = false;
}
