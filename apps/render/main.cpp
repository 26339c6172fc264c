// quillon-render: renders audio through the Quillon component bundle as a
// host does.  Without INPUT and --midi it renders the built-in demo.

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/render/OutputFormats.h"
#include "apps/render/PresetOptions.h"
#include "apps/render/RenderCommand.h"

namespace {

// An empty name would otherwise read as the option not given.
const CLI::Validator kNamesAFile(
    [](std::string& value) { return value.empty() ? std::string("is empty; give a file name") : std::string(); },
    "", "FILE");

int Main(int argc, char** argv) {
  RenderOptions options;
  CLI::App app{"Renders audio through the Quillon plug-in: an ADSR envelope, opened and closed by MIDI notes, "
               "shapes the loudness of the input.  Without INPUT and --midi it renders a built-in demo to "
               "quillon-demo.wav.",
               "quillon-render"};
  app.add_option("INPUT", options.mInput, "Audio file to render (WAV, AIFF, FLAC, ...); mono is rendered as stereo")
      ->type_name("FILE")
      ->check(kNamesAFile);
  app.add_option("-m,--midi", options.mMidi, "Standard MIDI File with the notes (all tracks merged)")
      ->type_name("FILE.mid")
      ->check(kNamesAFile);
  app.add_option("-o,--output", options.mOutput,
                 "Output file, or - for standard output (in the input's format); its extension may name "
                 "another format, see below (default: INPUT-quillon.EXT, or quillon-demo.wav)")
      ->type_name("FILE")
      ->check(kNamesAFile);
  app.add_option("-s,--set", options.mSettings,
                 "Set a parameter before rendering: \"NAME=VALUE\" or \"INDEX=VALUE\"; VALUE in the parameter's "
                 "units or one of its texts (repeatable)")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
  app.add_option("--block", options.mBlockFrames, "Frames per render call (1 to 4096)")
      ->default_val(kDefaultBlockFrames)
      ->type_name("FRAMES");
  app.add_flag("--list-params", options.mListParams, "List the parameters with range, default, unit and texts");
  app.add_option("--plot", options.mPlot.mPath,
                 "Also draw a picture of the render: input and output waveforms, the envelope's gain, the "
                 "notes and a time axis (PNG)")
      ->type_name("FILE.png")
      ->check(kNamesAFile);
  app.add_option("--plot-range", options.mPlot.mRange, "Draw only the seconds START to END of the render")
      ->type_name("START,END");
  app.add_option("--plot-size", options.mPlot.mSize, "Size of the picture, 200x120 to 8000x4000 (default 1200x600)")
      ->type_name("WxH");
  app.add_option("--component", options.mComponent, "Path of Quillon.component")
      ->default_str(DefaultComponentPath())
      ->type_name("PATH")
      ->check(kNamesAFile);

  AddPresetOptions(app, options.mPresets);

  // Listed only when help is asked for: finding them tries each format.
  app.footer([] { return "Output formats, by extension: " + WritableExtensionList() + "."; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "quillon-render: %s (see --help)\n", e.what());
    return 2;
  }
  return RunRender(options, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Every failure is one line; nothing leaves main as an exception.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("quillon-render: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon-render: %s\n", e.what());
  } catch (...) {
    std::fputs("quillon-render: unexpected failure\n", stderr);
  }
  return 1;
}
