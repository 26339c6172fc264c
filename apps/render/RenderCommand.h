#pragma once
// The render command: audio (or the built-in chord) and MIDI (or the
// built-in pattern) through the component bundle, to an audio file.

#include <cstdio>
#include <string>
#include <vector>

#include "apps/render/FactoryPresets.h"
#include "apps/render/PlotData.h"

constexpr int kDefaultBlockFrames = 512;
constexpr int kMaxBlockFrames = 4096;

struct RenderOptions {
  std::string mInput;      // empty: the built-in chord
  std::string mMidi;       // empty: the built-in pattern
  std::string mOutput;     // empty: beside the input, or quillon-demo.wav
  std::string mComponent;  // empty: DefaultComponentPath()
  std::vector<std::string> mSettings;
  int mBlockFrames = kDefaultBlockFrames;
  bool mListParams = false;
  PlotRequest mPlot;       // --plot, --plot-range, --plot-size
  PresetRequest mPresets;  // --preset, --list-presets
};

// The bundle found from the program's own place (/proc/self/exe): the build
// tree's component/, an installed lib/quillon/ beside bin/, the program's own
// folder; else the path the build configured.
std::string DefaultComponentPath();

// Runs the command; messages go to `out`, one-line errors to `err`.
// Returns the process exit status.
int RunRender(const RenderOptions& options, std::FILE* out, std::FILE* err);
