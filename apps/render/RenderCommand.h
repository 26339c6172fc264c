// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The render command: audio (or the built-in chord) and MIDI (or the
// built-in pattern) through the component bundle, to an audio file.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/render/FactoryPresets.h"
#include "apps/render/OutputFormats.h"
#include "apps/render/PlotData.h"

constexpr int kDefaultBlockFrames = 512;

// Exit statuses: 0 done, 1 an error in the run, 2 a usage error.
constexpr int kRunError = 1;
constexpr int kUsageError = 2;
constexpr int kMaxBlockFrames = 4096;

struct RenderOptions {
  std::string mInput;      // empty: the built-in chord; "-": standard input
  std::string mMidi;       // empty: the built-in pattern
  std::string mOutput;     // empty: beside the input, or quillon-demo.wav
  std::string mComponent;  // empty: DefaultComponentPath()
  std::vector<std::string> mSettings;
  int mBlockFrames = kDefaultBlockFrames;
  bool mListParams = false;
  bool mQuiet = false;           // errors only
  EncodingRequest mEncoding;     // -b, --float
  std::optional<double> mQuality;  // --quality 0 to 1; none: the encoder's default
  bool mDither = true;           // TPDF dither when the output holds fewer bits
  PlotRequest mPlot;       // --plot, --plot-range, --plot-size
  PresetRequest mPresets;  // --preset, --list-presets
};

// The bundle found from the program's own place (/proc/self/exe): the build
// tree's component/, an installed lib/quillon/ beside bin/, the program's own
// folder; else the path the build configured.
std::string DefaultComponentPath();

// Runs the command.  The parameter list goes to `out`; messages, the
// progress line (when `err` is a terminal) and one-line errors to `err`.
// Returns the process exit status: 0, kRunError or kUsageError (an option
// value that cannot be used).
int RunRender(const RenderOptions& options, std::FILE* out, std::FILE* err);
