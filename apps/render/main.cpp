// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-render: renders audio through the Quillon component bundle as a
// host does.  Without INPUT and --midi it renders the built-in demo.

#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "QuillonVersion.h"
#include "apps/render/OutputFormats.h"
#include "apps/render/PresetOptions.h"
#include "apps/render/RenderCommand.h"

namespace {

// Turns the command line of quillon-render into one RenderOptions, hands it to RunRender and
// returns the exit status. Main builds a CLI11 app, and the Add...Options functions bind its
// options to fields of that RenderOptions, so parsing fills them in place. Help text runs through
// HelpFormatter, which sets names and descriptions in two columns. Exceptions are sorted in two
// rings: Main handles those that end the parse (help, version, usage errors), and main turns
// whatever else escapes into a message and kRunError.
constexpr const char* kProgram = "quillon-render";
constexpr size_t kHelpWidth = 100;
constexpr size_t kHelpColumn = 28;  // where the descriptions start

// An empty name would otherwise read as the option not given.
const CLI::Validator kNamesAFile(
    [](std::string& value) { return value.empty() ? std::string("is empty; give a file name") : std::string(); },
    "", "FILE");

// --help as a manual shows it: "-o, --output FILE", the description beside it
// wrapped to 100 columns; defaults are in the descriptions' own words.
class HelpFormatter : public CLI::Formatter {
public:
  // CLI11 keeps option names without their dashes, so they are put back here, short names first:
  // "o" and "output" become "-o, --output".
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    if (positional) return option->get_name(true);
    std::string names;
    for (const std::string& name : option->get_snames()) names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ", --") + name;
    return names;
  }
  // A flag has type size 0 and takes no value, so nothing follows its name. For other options the
  // separating space is part of the result, which lets make_option append it directly.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_type_size() == 0 || option->get_type_name().empty() ? "" : " " + option->get_type_name();
  }
  std::string make_option(const CLI::Option* option, bool positional) const override {
    std::string name = "  " + make_option_name(option, positional) + (positional ? "" : make_option_opts(option));
    // The test keeps at least two spaces between name and description. "  -o, --output FILE" has
    // 19 characters and gets 9 spaces to reach column 28; a name of 27 or more puts its
    // description on the next line.
    name += name.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - name.size(), ' ')
                                           : "\n" + std::string(kHelpColumn, ' ');
    return name + Wrapped(make_option_desc(option), kHelpColumn) + "\n";
  }
  std::string make_footer(const CLI::App* app) const override {
    // get_footer runs the callback set in Main, so the text is fetched once and kept rather than
    // asked for twice.
    const std::string footer = app->get_footer();
    return footer.empty() ? "" : Wrapped(footer, 0) + "\n";
  }
  std::string make_description(const CLI::App* app) const override {
    return Wrapped(app->get_description(), 0) + "\n\n";
  }

  // `text` in lines of at most 100 columns, the later ones indented; a blank
  // line in the text starts a paragraph.
  static std::string Wrapped(const std::string& text, size_t indent) {
    std::string out;
    // The caller has already brought the output to this column, so the first line starts counting
    // at the indent without writing it.
    size_t column = indent;
    size_t begin = 0;
    while (begin < text.size()) {
      // A newline is handled on its own turn of the loop, so two in a row give the empty line
      // between paragraphs.
      if (text[begin] == '\n') {
        out += "\n" + std::string(indent, ' ');
        column = indent;
        ++begin;
        continue;
      }
      size_t end = text.find_first_of(" \n", begin);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(begin, end - begin);
      // The 1 is the space before the word: at column 95 a word of 4 letters ends at 100 and
      // stays, one of 5 moves down. A word longer than the line is written whole, since the test
      // needs something on the line already.
      if (column > indent && column + 1 + word.size() > kHelpWidth) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
      } else if (column > indent) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      // A space is consumed here, but a newline is left in place for the next turn to act on.
      begin = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    return out;
  }
};

void AddInputOptions(CLI::App& app, RenderOptions& options) {
  app.add_option("INPUT", options.mInput,
                 "Audio file to render (WAV, AIFF, FLAC, Ogg, MP3, ...; mono is rendered as stereo), or - to read "
                 "it from standard input (the formats libsndfile reads from a pipe: WAV, AIFF, AU, W64, Ogg "
                 "Vorbis; a stream that does not say its length is rendered to its end, without --plot)")
      ->type_name("FILE")
      ->check(kNamesAFile);
  app.add_option("-m,--midi", options.mMidi,
                 "Standard MIDI File with the notes (all tracks merged); without it the built-in note pattern "
                 "shapes the input")
      ->type_name("FILE.mid")
      ->check(kNamesAFile);
  // The description is built on each start, so DefaultComponentPath() runs even when no help is
  // asked for, unlike the footer.
  app.add_option("--component", options.mComponent, "Path of Quillon.component (default: " + DefaultComponentPath() + ")")
      ->type_name("PATH")
      ->check(kNamesAFile);
}

void AddParameterOptions(CLI::App& app, RenderOptions& options) {
  // Each -s takes one value. Without allow_extra_args(false), a repeatable option could also
  // swallow the argument after it, and in "-s NAME=50 song.wav" the file would be read as a second
  // setting instead of INPUT.
  app.add_option("-s,--set", options.mSettings,
                 "Set a parameter before rendering (repeatable). NAME is the parameter's name, its LV2 symbol "
                 "or its index (see --list-params); VALUE a number in the parameter's unit, with or without "
                 "the unit (50, 50ms, 0.05s, -20dB, 90%), one of its texts in any case (digital), or on/off, "
                 "true/false, yes/no, 1/0 for a switch")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
  app.add_flag("--list-params", options.mListParams,
               "List the parameters (index, symbol, name, range, default, unit, texts) and exit");
  app.add_option("--block", options.mBlockFrames, "Frames per render call, 1 to 4096 (default 512)")
      ->type_name("FRAMES");
}

void AddOutputOptions(CLI::App& app, RenderOptions& options) {
  app.add_option("-o,--output", options.mOutput,
                 "Output file, or - for standard output; its extension names the format (see below; none: the "
                 "input's), and an existing file is replaced only once the render is whole (default: "
                 "INPUT-quillon.EXT, or quillon-demo.wav)")
      ->type_name("FILE")
      ->check(kNamesAFile);
  app.add_option("-b,--bits", options.mEncoding.mBits,
                 "Sample depth of the output, 16, 24 or 32 bits (default: the input's where the format holds it)")
      ->check(CLI::Validator(
          [](std::string& value) {
            // CLI11 reads an empty result as accepted and other text as the error message. The
            // comparison is on the text as typed, so "016" is refused although it would convert to
            // 16.
            return value == "16" || value == "24" || value == "32" ? std::string() : "must be 16, 24 or 32";
          },
          "", "bits"))
      ->type_name("BITS");
  // excludes looks --bits up by name and throws if it does not exist yet, so --bits has to be
  // added first. Giving both options is then a usage error.
  app.add_flag("--float", options.mEncoding.mFloat, "32-bit float samples in the output")->excludes("--bits");
  // The callback runs when the option is given; otherwise mQuality keeps its initial value.
  app.add_option_function<double>(
         "--quality", [&options](const double& quality) { options.mQuality = quality; },
                 "Quality of Ogg Vorbis, Opus and MP3 output, from 0 (smallest file) to 1 (best)")
      ->type_name("Q");
  // The leading ! makes the flag store false, so giving --no-dither clears mDither.
  app.add_flag("!--no-dither", options.mDither,
               "Do not add dither: by default an output of 24 bits or fewer gets TPDF dither (the same noise "
               "every run, so a render is reproducible byte for byte)");
  app.add_flag("-q,--quiet", options.mQuiet, "Print nothing but errors (no progress, no closing line)");
}

void AddPlotOptions(CLI::App& app, RenderOptions& options) {
  app.add_option("--plot", options.mPlot.mPath,
                 "Also draw a picture of the render: input and output waveforms, the envelope's gain, the "
                 "notes and a time axis (PNG)")
      ->type_name("FILE.png")
      ->check(kNamesAFile);
  app.add_option("--plot-range", options.mPlot.mRange, "Draw only the seconds START to END of the render")
      ->type_name("START,END");
  app.add_option("--plot-size", options.mPlot.mSize,
                 "Size of the picture, 200x120 to 8000x4000 pixels (default 1200x600)")
      ->type_name("WxH");
}

// Paragraphs are separated by blank lines and otherwise left unbroken, because make_footer wraps
// them. The exit numbers are typed out here, so a change to the status constants has to be
// repeated in this text.
std::string Footer() {
  return "Messages and a progress line (on a terminal, for renders longer than a second) go to standard error; "
         "the audio goes to the output file or standard output.\n\n"
         "Exit status: 0 done, 1 an error in the run, 2 a usage error.\n\n"
         "Output formats, by extension: " +
         WritableExtensionList() + ".";
}

int Main(int argc, char** argv) {
  // Declared before the app because the app's options hold references to its fields; it must
  // outlive them.
  RenderOptions options;
  CLI::App app{"Renders audio through the Quillon plug-in: an ADSR envelope, opened and closed by MIDI notes, "
               "shapes the loudness of the input. Without INPUT and --midi it renders a built-in demo to "
               "quillon-demo.wav.",
               kProgram};
  app.formatter(std::make_shared<HelpFormatter>());
  app.get_formatter()->label("OPTIONS", "OPTIONS");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.add_flag_callback(
      "--version",
      [] {
        std::printf("%s %s\n", kProgram, QUILLON_VERSION_TEXT);
        // Throwing ends the parse at once, so RunRender is not reached; the handler below turns it
        // into status 0.
        throw CLI::Success();
      },
      "Print the version and exit");
  AddInputOptions(app, options);
  AddParameterOptions(app, options);
  AddOutputOptions(app, options);
  AddPlotOptions(app, options);
  AddPresetOptions(app, options.mPresets);
  // Listed only when help is asked for: finding them tries each format.
  app.footer([] { return Footer(); });

  try {
    // The handlers go from the most derived type to the base: CallForHelp is a Success, and
    // Success is a ParseError. In another order, --help or --version would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::Success&) {  // --version
    return 0;
  } catch (const CLI::ParseError& e) {
    // Usage errors go to standard error, since standard output may be carrying the audio.
    std::fprintf(stderr, "%s: %s (see --help)\n", kProgram, e.what());
    return kUsageError;
  }
  return RunRender(options, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Every failure is one line; nothing leaves main as an exception.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // bad_alloc comes ahead of its base class std::exception, whose handler would otherwise take
    // it.
    std::fprintf(stderr, "%s: out of memory\n", kProgram);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", kProgram);
  }
  return kRunError;
}
