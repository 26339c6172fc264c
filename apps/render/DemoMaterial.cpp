// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/DemoMaterial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// An A minor ninth spread over three octaves; each voice a few harmonics of
// a soft sawtooth, slightly detuned between the channels for width.
constexpr double kChord[] = {110.0, 164.81, 261.63, 329.63, 392.0, 493.88};
constexpr int kHarmonics = 4;
constexpr double kDetune = 1.0025;
constexpr double kLevel = 0.09;

// One bar of sixteenths at 120 bpm: start step, length in steps, velocity.
struct PatternNote {
  int mStep;
  int mLength;
  uint8_t mVelocity;
};
constexpr PatternNote kBar[] = {
    {0, 2, 120}, {3, 1, 90}, {4, 1, 100}, {6, 2, 110}, {8, 1, 120}, {10, 1, 80},
    {11, 1, 95}, {12, 3, 127}};
constexpr double kStepSeconds = 0.125;
constexpr int kStepsPerBar = 16;
constexpr double kGapSeconds = 0.02;  // between a note's end and the next step

// One period of the voice's waveform, read with linear interpolation so a
// long render costs no more than a few table reads per frame.
class VoiceTable {
public:
  static constexpr int kSize = 4096;

  VoiceTable() {
    for (int i = 0; i <= kSize; ++i) {
      double sum = 0.0;
      for (int k = 1; k <= kHarmonics; ++k) sum += std::sin(2.0 * std::numbers::pi * k * i / kSize) / k;
      mTable[i] = sum;
    }
  }

  // The waveform at `cycles` periods from the start.
  double At(double cycles) const {
    const double position = (cycles - std::floor(cycles)) * kSize;
    const int index = std::min(static_cast<int>(position), kSize - 1);
    const double frac = position - index;
    return mTable[index] + frac * (mTable[index + 1] - mTable[index]);
  }

private:
  double mTable[kSize + 1];
};

}  // namespace

void MakeDemoChord(int sampleRate, int64_t start, int64_t frames, int64_t totalFrames, float* interleaved) {
  static const VoiceTable table;
  const double rate = sampleRate;
  const double fade = 0.01 * rate;
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t n = start + i;
    const double t = static_cast<double>(n) / rate;
    double l = 0.0;
    double r = 0.0;
    for (double f : kChord) {
      l += table.At(f * t);
      r += table.At(f * kDetune * t);
    }
    const double edge = std::min(static_cast<double>(n), static_cast<double>(totalFrames - 1 - n));
    const double ramp = std::clamp(edge / fade, 0.0, 1.0);
    interleaved[2 * i] = static_cast<float>(kLevel * ramp * l);
    interleaved[2 * i + 1] = static_cast<float>(kLevel * ramp * r);
  }
}

std::vector<MidiFileEvent> MakeDemoPattern(double seconds) {
  std::vector<MidiFileEvent> events;
  const double barSeconds = kStepsPerBar * kStepSeconds;
  for (int bar = 0; bar * barSeconds < seconds; ++bar) {
    for (const PatternNote& note : kBar) {
      const double on = bar * barSeconds + note.mStep * kStepSeconds;
      const double off = on + note.mLength * kStepSeconds - kGapSeconds;
      if (off >= seconds) continue;
      events.push_back({on, 0, 0x90, 60, note.mVelocity});
      events.push_back({off, 0, 0x80, 60, 0});
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.mSeconds < b.mSeconds; });
  return events;
}
