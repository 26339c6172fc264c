// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The render command's built-in material: a stereo chord to shape and a
// rhythmic note pattern to shape it with.

#include <cstdint>
#include <vector>

#include "apps/render/MidiFile.h"

constexpr double kDemoSeconds = 6.0;      // length of the demo render
constexpr int kDemoSampleRate = 44100;

// Fills `frames` interleaved stereo frames of the chord starting at absolute
// frame `start`, so the signal can be made block by block.  The first and
// last 10 ms of `totalFrames` fade in and out.
void MakeDemoChord(int sampleRate, int64_t start, int64_t frames, int64_t totalFrames, float* interleaved);

// The pattern (note-ons and note-offs, channel 1) repeated to cover `seconds`;
// every note ends before then.
std::vector<MidiFileEvent> MakeDemoPattern(double seconds);
