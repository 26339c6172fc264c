// quillon-editor: the Quillon component with its editor in a window, played
// live: through JACK, or ALSA without a JACK server, or on the program's own
// clock with no sound device.  It plays the built-in demo, the audio inputs
// or a looped file; MIDI input and the computer keyboard gate it, and
// --output records what is heard.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/editor/EditorWindow.h"
#include "apps/editor/LiveSession.h"
#include "apps/render/HostedUnit.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/PresetOptions.h"
#include "apps/render/RenderCommand.h"
#include "platform/files/SafeOutput.h"

// fontconfig keeps its caches until the process ends (the bundle's font layer
// uses it); the raster kit's font layer, linked in with the render command's
// picture, tells LeakSanitizer so.

namespace {

constexpr const char* kProgram = "quillon-editor";

// Exit statuses; a signal that ends the program gives 128 + its number.
constexpr int kExitClosed = 0;        // the window closed, or --exit-after ran out
constexpr int kExitError = 1;         // bad options, nothing to play through, a failed recording
// 2: the X display went away (EditorWindow ends the program with it).
constexpr int kExitServerLost = 3;    // the sound server went away

// The signals that end the program, as the window's loop hears them: held
// back in every thread and taken by the loop, so the recording is finished
// first.  A signal ignored when the program started (nohup) stays ignored.
sigset_t gEndingSignals;

void HoldEndingSignals() {
  sigemptyset(&gEndingSignals);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&gEndingSignals, number);
  }
  pthread_sigmask(SIG_BLOCK, &gEndingSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe on stderr fails the write, nothing more
}

int TakeEndingSignal() {
  const timespec now{0, 0};
  const int number = sigtimedwait(&gEndingSignals, nullptr, &now);
  return number > 0 ? number : 0;
}

LiveSession* gSession = nullptr;
std::string gOutput;

// Xlib cannot go on once the display is gone: the sound stops and the
// recording is finished here, then the program ends.
void OnDisplayLost() {
  std::fprintf(stderr, "%s: the X display went away\n", kProgram);
  if (!gSession) return;
  std::string reason;
  if (gSession->Finish(reason)) {
    if (!gOutput.empty()) std::fprintf(stderr, "%s: the recording so far is kept in %s\n", kProgram, gOutput.c_str());
  } else {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, gOutput.c_str(), reason.c_str());
  }
}

struct Options {
  std::string component;
  std::vector<std::string> settings;
  std::string screenshot;
  double after = 1.0;
  std::vector<std::string> clicks;
  std::vector<std::string> drags;
  double exitAfter = -1.0;
  std::string output;
  int scale = 1;
  bool printParameters = false;
  bool silent = false;
  LiveOptions live;
  PresetRequest presets;
};

int Fail(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "%s: %s%s%s\n", kProgram, what.c_str(), what.empty() ? "" : ": ", reason.c_str());
  return kExitError;
}

// "X,Y" or "X,Y,DX,DY": exactly `count` integers.
bool ParseInts(const std::string& text, std::size_t count, std::vector<int>& out) {
  out.clear();
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    char* end = nullptr;
    const long value = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0' || value < -100000 || value > 100000) return false;
    out.push_back(static_cast<int>(value));
    at = comma + 1;
  }
  return out.size() == count;
}

// The window's loop for `seconds` (negative: until it ends), hearing the
// sound system and signals; false once the program is to end, with `status`.
bool Serve(EditorWindow& window, LiveSession& session, double seconds, int& status) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    if (seconds >= 0 && left <= 0) return true;
    if (!window.RunFor(seconds >= 0 ? std::min(left, 0.05) : 0.05)) {
      status = kExitClosed;
      return false;
    }
    if (const int number = TakeEndingSignal()) {
      std::fprintf(stderr, "%s: ended by signal %d (%s)\n", kProgram, number, strsignal(number));
      status = 128 + number;
      return false;
    }
    if (!session.Service()) {
      std::fprintf(stderr, "%s: %s\n", kProgram, session.LostMessage().c_str());
      status = kExitServerLost;
      return false;
    }
  }
}

// --list-presets: needs the component only, no display and no sound.
int PrintPresets(const Options& options) {
  const std::string bundlePath = options.component.empty() ? DefaultComponentPath() : options.component;
  HostedUnit unit;
  std::vector<HostParameter> parameters;
  std::string text, reason;
  if (!unit.Load(bundlePath, reason) || !unit.ReadParameters(parameters, reason) ||
      !ListPresets(unit.Unit(), parameters, text, reason))
    return Fail(bundlePath, reason);
  std::fputs(text.c_str(), stdout);
  return 0;
}

int Run(const Options& options) {
  if (options.presets.mList) return PrintPresets(options);
  HoldEndingSignals();
  std::string reason;
  std::vector<std::vector<int>> clicks, drags;
  for (const std::string& c : options.clicks) {
    if (!ParseInts(c, 2, clicks.emplace_back())) return Fail("--click " + c, "expected X,Y in editor pixels");
  }
  for (const std::string& d : options.drags) {
    if (!ParseInts(d, 4, drags.emplace_back())) return Fail("--drag " + d, "expected X,Y,DX,DY in editor pixels");
  }
  if (options.scale != 1 && options.scale != 2) return Fail("--scale", "must be 1 or 2");
  if (options.silent && !options.output.empty()) return Fail("--output", "nothing is played with --silent");
  if (options.live.input.empty()) return Fail("--input", "give demo, live or a sound file");
  setenv("QUILLON_UI_SCALE", options.scale == 2 ? "2" : "1", 1);

  EditorWindow window;
  if (!window.Connect(reason)) return Fail("", reason);
  const std::string bundlePath = options.component.empty() ? DefaultComponentPath() : options.component;
  HostedUnit unit;
  if (!unit.Load(bundlePath, reason)) return Fail(bundlePath, reason);
  std::vector<HostParameter> parameters;
  if (!unit.ReadParameters(parameters, reason)) return Fail(bundlePath, reason);
  std::string presetSubject;
  if (!ApplyPresetRequest(options.presets, unit.Unit(), presetSubject, reason)) return Fail(presetSubject, reason);
  for (const std::string& setting : options.settings) {
    ParameterSetting resolved;
    if (!ResolveSetting(setting, parameters, resolved, reason)) return Fail("--set " + setting, reason);
    if (!unit.SetParameter(resolved.mId, resolved.mValue, reason)) return Fail("--set " + setting, reason);
  }
  if (!window.Open(unit, options.scale, reason)) return Fail(bundlePath, reason);

  LiveSession session(unit);
  if (!options.silent) {
    std::string subject;
    if (!session.Start(options.live, subject, reason)) return Fail(subject, reason);
    window.SetKeyboard(&session.Keyboard());
    gSession = &session;
    gOutput = options.output;
    EditorWindow::OnDisplayLost(&OnDisplayLost);
  }

  // The window settles, then the scripted input, then the screenshot.
  int status = kExitClosed;
  double elapsed = 0.3;
  bool going = Serve(window, session, elapsed, status);
  for (const auto& c : clicks)
    if (going) window.Click(c[0], c[1]);
  for (const auto& d : drags)
    if (going) window.Drag(d[0], d[1], d[2], d[3]);
  if (going && !options.screenshot.empty() && !window.Closed()) {
    going = Serve(window, session, std::max(0.0, options.after - elapsed), status);
    if (going && !window.Screenshot(options.screenshot, reason)) status = Fail(options.screenshot, reason);
  }
  if (going) Serve(window, session, options.exitAfter >= 0 ? std::max(0.0, options.exitAfter - std::max(elapsed, options.after)) : -1.0, status);
  if (!session.Finish(reason))
    status = Fail(options.output.empty() ? "playing" : options.output, reason);
  else if (status != kExitClosed && !options.output.empty())
    std::fprintf(stderr, "%s: the recording so far is kept in %s\n", kProgram, options.output.c_str());
  gSession = nullptr;
  if (options.printParameters) {
    for (const HostParameter& p : parameters) {
      float value = 0;
      if (unit.GetParameter(p.mId, value, reason)) std::printf("%s = %s\n", p.mName.c_str(), FormatNumber(value).c_str());
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Plays the Quillon plug-in live with its editor in a window: through a JACK server when one runs, "
               "else through ALSA's default sound device, else on the program's own clock (nothing is heard, but "
               "-o still records). It plays the built-in demo, your audio inputs or a sound file in a loop; notes "
               "from MIDI input and from the computer keyboard open and close the plug-in's gate.",
               kProgram};
  app.footer(R"(Playing notes without a MIDI keyboard: while the window has the focus, the keys
  A W S E D F T G Y H U J K play one octave from middle C (A is C, W is C#, S is D, ...)
  and Z and X move it an octave down and up. Keys the editor takes itself (typing a
  value into a field) stay with the editor.

MIDI input: with JACK, connect to the port Quillon:midi_in; with ALSA, to the
sequencer port Quillon:midi_in (aconnect -l lists it). MIDI always reaches the
plug-in, on top of the demo's own notes when the demo plays.

JACK: the client is called Quillon, with ports in_l, in_r, out_l, out_r and midi_in.
The server named in JACK_DEFAULT_SERVER is used, as by every JACK program.

Exit status: 0 when the window was closed or --exit-after ran out; 1 on an error
(bad options, nothing to play through, a recording that failed); 2 when the X
display went away; 3 when the JACK server went away or the sound device stopped;
128 + N when signal N ended the program (130 for Ctrl-C). In every case the
recording made so far is kept.
)");
  app.add_option("--audio", options.live.audio,
                 "Where the sound goes: jack, alsa, none (the program's own clock) or auto (the first that works)")
      ->default_val("auto")
      ->check(CLI::IsMember({"auto", "jack", "alsa", "none"}));
  app.add_option("--input", options.live.input,
                 "What is played through the plug-in: demo (the built-in chord and its note pattern), live (the "
                 "audio inputs; only MIDI and the keyboard play notes) or a sound file, played in a loop")
      ->default_val("demo")
      ->type_name("demo|live|FILE");
  app.add_flag("--connect,!--no-connect", options.live.backend.connect,
               "Under JACK, connect to the system's playback ports (and, with --input live, to its capture ports "
               "and MIDI sources) at the start; --no-connect leaves the wiring to your patchbay")
      ->default_val(true);
  app.add_option("--device", options.live.backend.device,
                 "ALSA: the output device, by its number or part of its name (default: the system's default)")
      ->type_name("DEVICE");
  app.add_option("-s,--set", options.settings,
                 "Set a parameter first: \"NAME=VALUE\" or \"INDEX=VALUE\", as quillon-render takes it (repeatable)")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
  app.add_option("--screenshot", options.screenshot, "Write the window as a PNG image after --after seconds")
      ->type_name("FILE.png");
  app.add_option("--after", options.after, "Seconds before the screenshot")->default_val(1.0)->check(
      CLI::Range(0.0, 3600.0));
  app.add_option("--click", options.clicks, "Click at X,Y in editor pixels once the window is up (repeatable)")
      ->allow_extra_args(false)
      ->type_name("X,Y");
  app.add_option("--drag", options.drags, "Drag from X,Y by DX,DY editor pixels (repeatable)")
      ->allow_extra_args(false)
      ->type_name("X,Y,DX,DY");
  app.add_option("--exit-after", options.exitAfter, "Close after this many seconds (default: when the window closes)")
      ->check(CLI::Range(0.0, 86400.0))
      ->type_name("SECONDS");
  app.add_option("-o,--output", options.live.output,
                 "Record what is heard to this sound file (the format follows the extension; 24-bit WAV without one)")
      ->type_name("FILE.wav");
  app.add_option("--scale", options.scale, "2 doubles every pixel for high-density screens")->default_val(1);
  app.add_flag("--silent", options.silent, "Play nothing: the editor stays as the settings leave it");
  AddPresetOptions(app, options.presets);
  app.add_flag("--print-parameters", options.printParameters, "Print every parameter's value on exit");
  app.add_option("--component", options.component, "Path of Quillon.component")
      ->default_str(DefaultComponentPath())
      ->type_name("PATH");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  options.output = options.live.output;
  // The ending signals the window's loop takes (HoldEndingSignals) keep the
  // recording; any other signal that ends the program leaves nothing behind.
  files::RemoveTemporaryFilesOnSignals();
  return Run(options);
}
