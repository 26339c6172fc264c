// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-editor: the Quillon component with its editor in a window, played
// live: through JACK, or ALSA without a JACK server, or on the program's own
// clock with no sound device.  It plays the built-in demo, the audio inputs
// or a looped file; MIDI input and the computer keyboard gate it, and
// --output records what is heard.  The plug-in's settings are kept from one
// run to the next.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "QuillonVersion.h"
#include "apps/editor/EditorWindow.h"
#include "apps/editor/FileLoop.h"
#include "apps/editor/LastState.h"
#include "apps/editor/LiveSession.h"
#include "apps/editor/NsmClient.h"
#include "apps/render/HostedUnit.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/PresetOptions.h"
#include "apps/render/RenderCommand.h"
#include "platform/files/SafeOutput.h"
#include "platform/files/SameTarget.h"

// fontconfig keeps its caches until the process ends (the bundle's font layer
// uses it); the raster kit's font layer, linked in with the render command's
// picture, tells LeakSanitizer so.

namespace {

constexpr const char* kProgram = "quillon-editor";

// Exit statuses; a signal that ends the program gives 128 + its number.
constexpr int kExitClosed = 0;  // the window closed, or --exit-after ran out
constexpr int kExitError = 1;   // nothing to play through, a file that cannot be read, a failed recording
constexpr int kExitUsage = 2;   // the command line is wrong
constexpr int kExitLost = 3;    // the X display or the sound server went away

// How long a session manager has to open the program once it is announced.
constexpr double kSessionManagerWait = 10.0;

// Seconds of time --exit-after waits beyond its seconds of sound for a
// sound system that has stopped asking for periods.
constexpr double kStalledGrace = 2.0;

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

// An ending signal, waiting up to `seconds` for one; 0 for none.
int TakeEndingSignal(double seconds = 0.0) {
  const auto nanos = static_cast<long>(seconds * 1e9);
  const timespec wait{nanos / 1000000000L, nanos % 1000000000L};
  const int number = sigtimedwait(&gEndingSignals, nullptr, &wait);
  return number > 0 ? number : 0;
}

struct Options {
  std::string component;
  std::vector<std::string> settings;
  std::string screenshot;
  double after = 1.0;
  std::vector<std::string> clicks;
  std::vector<std::string> drags;
  double exitAfter = -1.0;
  int scale = 1;
  bool noGui = false;
  bool printParameters = false;
  bool silent = false;
  std::string statePath;  // empty: the default place
  bool fresh = false;
  bool help = false;
  bool version = false;
  LiveOptions live;
  PresetRequest presets;
};

// What the end of the program has to finish, also when the display breaks.
struct Ending {
  LiveSession* session = nullptr;
  std::string output;
  HostedUnit* unit = nullptr;
  std::string statePath;
  NsmClient* manager = nullptr;  // a session manager saves the settings itself, not the end
};
Ending gEnding;

void Say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str()); }

int Fail(const std::string& what, const std::string& reason) {
  Say(what + (what.empty() ? "" : ": ") + reason);
  return kExitError;
}

int UsageError(const std::string& what, const std::string& reason) {
  Say(what + ": " + reason);
  std::fprintf(stderr, "Try '%s --help' for more.\n", kProgram);
  return kExitUsage;
}

// Keeps the plug-in's settings for the next start; a failure is said, and
// changes nothing else.
void SaveState() {
  if (!gEnding.unit || gEnding.statePath.empty() || gEnding.manager) return;
  std::string reason;
  if (!last_state::Save(gEnding.unit->Unit(), gEnding.statePath, reason))
    Say("the settings could not be kept in " + gEnding.statePath + ": " + reason);
}

// Finishes the recording; true when it is kept (or there was none).
bool FinishSession(std::string& reason) { return !gEnding.session || gEnding.session->Finish(reason); }

// Xlib cannot go on once the display is gone: the sound stops and the
// recording is finished here, then the program ends.
void OnDisplayLost() {
  Say("the X display went away");
  std::string reason;
  if (!FinishSession(reason)) {
    Say(gEnding.output + ": " + reason);
  } else if (gEnding.session && !gEnding.output.empty()) {
    Say("the recording so far is kept in " + gEnding.output);
  }
  SaveState();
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

// ---- Checks made before anything is opened ----------------------------------------

struct Script {
  std::vector<std::vector<int>> clicks, drags;
};

// A file the run reads or writes, with the option that names it.
struct NamedFile {
  std::string option, path;
  bool written;
};

// No two of the run's files may be one file (links followed, "." and ".."
// folded), unless both are only read: a recording over the loop it plays,
// or a screenshot over the recording, would destroy one of them.
int CheckFilesApart(const Options& options, const std::string& statePath) {
  std::vector<NamedFile> files;
  if (!options.live.output.empty()) files.push_back({"--output", options.live.output, true});
  if (!options.screenshot.empty()) files.push_back({"--screenshot", options.screenshot, true});
  if (!statePath.empty()) files.push_back({"--state", statePath, true});
  const std::string& input = options.live.input;
  if (input != "demo" && input != "live") files.push_back({"--input", input, false});
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const NamedFile& a = files[i];
      const NamedFile& b = files[j];
      if (!(a.written || b.written) || !files::SameTarget(a.path, b.path)) continue;
      const NamedFile& written = a.written ? a : b;
      const NamedFile& other = a.written ? b : a;
      return UsageError(written.option + " " + written.path,
                        "is the same file as " + other.option + " " + other.path + "; choose another");
    }
  return 0;
}

// Everything the command line alone decides; 0, or the usage error's status.
int CheckOptions(const Options& options, const std::string& statePath, Script& script) {
  for (const std::string& c : options.clicks)
    if (!ParseInts(c, 2, script.clicks.emplace_back())) return UsageError("--click " + c, "expected X,Y in editor pixels");
  for (const std::string& d : options.drags)
    if (!ParseInts(d, 4, script.drags.emplace_back()))
      return UsageError("--drag " + d, "expected X,Y,DX,DY in editor pixels");
  if (options.scale != 1 && options.scale != 2) return UsageError("--scale", "must be 1 or 2");
  if (options.silent && !options.live.output.empty()) return UsageError("--output", "nothing is played with --silent");
  if (options.live.input.empty()) return UsageError("--input", "give demo, live or a sound file");
  const std::string& name = options.live.backend.name;
  if (name.empty() || name.find(':') != std::string::npos || name.size() > 63)
    return UsageError("--jack-name", "give a name of 1 to 63 characters without ':'");
  if (options.noGui) {
    if (options.silent) return UsageError("--silent", "with --no-gui there would be nothing to do");
    if (!options.screenshot.empty()) return UsageError("--screenshot", "needs the window; drop --no-gui");
    if (!script.clicks.empty() || !script.drags.empty())
      return UsageError(script.clicks.empty() ? "--drag" : "--click", "needs the window; drop --no-gui");
  }
  return CheckFilesApart(options, statePath);
}

// ---- The window's loop ------------------------------------------------------------

// One turn of the loop, about 50 ms: the window's events and frames (or,
// without a window, a wait for a signal), then the sound system's news.
// False once the program is to end, with `status`.
bool Turn(EditorWindow* window, LiveSession& session, double seconds, int& status) {
  int number = 0;
  if (window) {
    if (!window->RunFor(seconds)) {
      status = kExitClosed;
      return false;
    }
    number = TakeEndingSignal();
  } else {
    number = TakeEndingSignal(seconds);
  }
  if (number) {
    Say("ended by signal " + std::to_string(number) + " (" + strsignal(number) + ")");
    status = 128 + number;
    return false;
  }
  if (!session.Service()) {
    Say(session.LostMessage());
    status = kExitLost;
    return false;
  }
  if (gEnding.manager) {
    gEnding.manager->Poll([](std::string& reason) {
      return gEnding.unit && last_state::Save(gEnding.unit->Unit(), gEnding.statePath, reason);
    });
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// Runs the loop until `due` says so; false once the program is to end.
bool Serve(EditorWindow* window, LiveSession& session, const std::function<bool()>& due, int& status) {
  while (!due())
    if (!Turn(window, session, 0.05, status)) return false;
  return true;
}

std::function<bool()> After(Clock::time_point start, double seconds) {
  const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  return [until] { return Clock::now() >= until; };
}

// --exit-after: that many seconds of sound played (and recorded); without
// sound, or with a sound system that stopped, that many seconds of time.
std::function<bool()> ExitDue(const Options& options, const LiveSession& session, Clock::time_point start) {
  if (options.exitAfter < 0) return [] { return false; };
  const double seconds = options.exitAfter;
  if (!session.Playing()) return After(start, seconds);
  const auto stalled = After(start, seconds + kStalledGrace);
  return [&session, seconds, stalled] { return session.SecondsPlayed() >= seconds || stalled(); };
}

// The window settles, then the scripted input, then the screenshot, then
// the rest of the time.  The exit status.
int Perform(const Options& options, const Script& script, EditorWindow* window, LiveSession& session) {
  int status = kExitClosed;
  const auto start = Clock::now();
  const auto exitDue = ExitDue(options, session, start);
  if (window) {
    if (!Serve(window, session, After(start, 0.3), status)) return status;
    for (const auto& c : script.clicks) window->Click(c[0], c[1]);
    for (const auto& d : script.drags) window->Drag(d[0], d[1], d[2], d[3]);
    if (window->Closed()) return kExitClosed;
    if (!options.screenshot.empty()) {
      if (!Serve(window, session, After(start, options.after), status)) return status;
      std::string reason;
      if (!window->Screenshot(options.screenshot, reason)) status = Fail(options.screenshot, reason);
    }
  }
  Serve(window, session, exitDue, status);
  return status;
}

// ---- The run ----------------------------------------------------------------------

// The title is the JACK client's name when it starts with "Quillon", else
// that name beside "(Quillon)".
std::string WindowTitle(const std::string& client) {
  if (client.empty() || client.rfind("Quillon", 0) == 0) return client.empty() ? "Quillon" : client;
  return client + " (Quillon)";
}

// The saved settings (unless --fresh), then --preset, then --set on top.
int ApplySettings(const Options& options, HostedUnit& unit, const std::vector<HostParameter>& parameters,
                  const std::string& statePath) {
  std::string reason;
  if (!options.fresh && !statePath.empty()) {
    const last_state::Loaded loaded = last_state::Load(unit.Unit(), statePath, reason);
    if (loaded == last_state::Loaded::Refused)
      Say(statePath + ": " + reason + "; starting from the default settings");
    else if (loaded == last_state::Loaded::NoFile && !options.statePath.empty())
      Say(statePath + " does not exist yet; starting from the default settings");
  }
  std::string presetSubject;
  if (!CheckPresetRequest(options.presets, unit.Unit(), presetSubject, reason))
    return UsageError(presetSubject, reason);
  if (!ApplyPresetRequest(options.presets, unit.Unit(), presetSubject, reason)) return Fail(presetSubject, reason);
  for (const std::string& setting : options.settings) {
    ParameterSetting resolved;
    if (!ResolveSetting(setting, parameters, resolved, reason)) return UsageError("--set " + setting, reason);
    if (!unit.SetParameter(resolved.mId, resolved.mValue, reason)) return Fail("--set " + setting, reason);
  }
  return 0;
}

void PrintParameters(HostedUnit& unit, const std::vector<HostParameter>& parameters) {
  std::string reason;
  for (const HostParameter& p : parameters) {
    float value = 0;
    if (unit.GetParameter(p.mId, value, reason)) std::printf("%s = %s\n", p.mName.c_str(), FormatNumber(value).c_str());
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

// Started by a session manager (NSM_URL): it names the JACK client and the
// settings' file.  One that does not answer is said, and the program plays
// on its own.
void JoinSessionManager(NsmClient& manager, Options& options) {
  const std::string url = NsmClient::UrlFromEnvironment();
  if (url.empty() || options.silent) return;
  std::string reason;
  if (!manager.Open(url, kSessionManagerWait, reason)) {
    Say(reason + "; playing without it");
    return;
  }
  Say("in a session: the session manager saves the settings in " + manager.StatePath());
  options.live.backend.name = manager.ClientId();
  options.statePath = manager.StatePath();
  options.fresh = false;
  gEnding.manager = &manager;
}

int Run(Options options) {
  if (options.presets.mList) return PrintPresets(options);
  HoldEndingSignals();
  // What the ending would finish lives in this frame: forgotten when it goes.
  struct ForgetEnding {
    ~ForgetEnding() { gEnding = Ending(); }
  } forget;
  NsmClient manager;
  JoinSessionManager(manager, options);
  const std::string statePath = options.statePath.empty() ? last_state::DefaultPath() : options.statePath;
  Script script;
  if (const int status = CheckOptions(options, statePath, script)) return status;
  setenv("QUILLON_UI_SCALE", options.scale == 2 ? "2" : "1", 1);

  std::string reason;
  const std::string bundlePath = options.component.empty() ? DefaultComponentPath() : options.component;
  HostedUnit unit;
  if (!unit.Load(bundlePath, reason)) return Fail(bundlePath, reason);
  std::vector<HostParameter> parameters;
  if (!unit.ReadParameters(parameters, reason)) return Fail(bundlePath, reason);
  if (const int status = ApplySettings(options, unit, parameters, statePath)) return status;
  gEnding.unit = &unit;
  gEnding.statePath = statePath;

  std::unique_ptr<EditorWindow> window;
  if (!options.noGui) {
    window = std::make_unique<EditorWindow>();
    if (!window->Connect(reason)) return Fail("", reason + " (or play without a window: --no-gui)");
  }
  LiveSession session(unit);
  if (!options.silent) {
    LiveOptions live = options.live;
    live.seconds = options.exitAfter;
    std::string subject;
    if (!session.Start(live, subject, reason)) {
      if (gEnding.manager) gEnding.manager->Opened(false, reason);
      return Fail(subject, reason);
    }
    if (gEnding.manager) gEnding.manager->Opened(true, "Quillon is playing");
    gEnding.session = &session;
    gEnding.output = options.live.output;
    if (options.noGui) Say("no window: the computer keyboard plays no notes (use MIDI input); Ctrl-C ends");
  }
  if (window) {
    if (!window->Open(unit, options.scale, WindowTitle(session.ClientName()), reason)) {
      std::string ignored;
      FinishSession(ignored);
      return Fail(bundlePath, reason);
    }
    if (!options.silent) window->SetKeyboard(&session.Keyboard());
    EditorWindow::OnDisplayLost(&OnDisplayLost);
  }

  int status = Perform(options, script, window.get(), session);
  if (!FinishSession(reason))
    status = Fail(options.live.output.empty() ? "playing" : options.live.output, reason);
  else if (status != kExitClosed && !options.live.output.empty())
    Say("the recording so far is kept in " + options.live.output);
  gEnding.session = nullptr;
  SaveState();
  if (options.printParameters) PrintParameters(unit, parameters);
  return status;
}

// ---- The command line -------------------------------------------------------------

constexpr const char* kUsage = R"(Usage: quillon-editor [OPTION]...
Plays the Quillon plug-in live with its editor in a window: through a JACK
server when one runs, else through ALSA's default sound device, else on the
program's own clock (nothing is heard, but -o still records). It plays the
built-in demo, your audio inputs or a sound file in a loop; notes from MIDI
input and from the computer keyboard open and close the plug-in's gate. The
plug-in's settings are kept when the program ends and given back at the next
start.

Playing:
  --audio SYSTEM        where the sound goes: jack, alsa, none (the program's
                        own clock) or auto (the first that works; the default)
  --input WHAT          what is played through the plug-in: demo (the built-in
                        chord and its note pattern; the default), live (the
                        audio inputs; only MIDI and the keyboard play notes) or
                        a sound file, played in a loop: at most an hour, and at
                        most 2 GiB of memory once converted to the sound
                        system's rate (an hour at 48 kHz, 46 minutes at 96 kHz)
  -n, --jack-name NAME  the JACK client's name (default Quillon; JACK adds -01
                        when the name is taken); also the ALSA sequencer port's
  --no-connect          under JACK, leave the wiring to your patchbay; by
                        default the outputs go to the system's playback ports
                        (and, with --input live, its capture ports and MIDI
                        sources to the inputs)
  --device DEVICE       ALSA: the output device, by its number or part of its
                        name (default: the system's default)
  -o, --output FILE     record what is heard to this sound file (the format
                        follows the extension; 24-bit WAV without one). When a
                        write fails (a full disk) the recording stops there
                        and what was recorded before is kept.
  --exit-after SECONDS  play and record that many seconds, then end (default:
                        when the window closes)
  --silent              play nothing: the editor stays as the settings leave it

Settings:
  -s, --set NAME=VALUE  set a parameter, by name or index, as quillon-render
                        takes it (repeatable); applied over the kept settings
  --preset NAME         start from one of the plug-in's factory presets
                        (over the kept settings; --set applies on top)
  --list-presets        list the factory presets with the settings each makes
  --state FILE          keep the settings in FILE instead of the default place
                        ($XDG_STATE_HOME/quillon/last.state, or
                        ~/.local/state/quillon/last.state)
  --fresh               start from the default settings (they are still kept
                        at the end)
  --print-parameters    print every parameter's value on exit

The window:
  --no-gui              play without a window (no X display is needed; the
                        computer keyboard then plays no notes)
  --scale 1|2           2 doubles every pixel for high-density screens
  --screenshot FILE     write the window as a PNG image after --after seconds
  --after SECONDS       seconds before the screenshot (default 1)
  --click X,Y           click at X,Y in editor pixels once the window is up
                        (repeatable)
  --drag X,Y,DX,DY      drag from X,Y by DX,DY editor pixels (repeatable)

  --component PATH      the Quillon.component bundle to play (default: %s)
  -h, --help            show this help and end
  --version             show the version and end

Playing notes without a MIDI keyboard: while the window has the focus, the
keys A W S E D F T G Y H U J K play one octave from middle C (A is C, W is
C#, S is D, ...) and Z and X move it an octave down and up. Keys the editor
takes itself (typing a value into a field) stay with the editor.

MIDI input: with JACK, connect to the port Quillon:midi_in; with ALSA, to the
sequencer port Quillon:midi_in (aconnect -l lists it); with -n NAME the ports
are NAME's. MIDI always reaches the plug-in, on top of the demo's own notes.

JACK: the client has ports in_l, in_r, out_l, out_r and midi_in. The server
named in JACK_DEFAULT_SERVER is used, as by every JACK program.

No two of the files given (--output, --screenshot, --state, --input) may be
the same file, also through links.

In a session manager (NSM: RaySession, Agordejo, the Non Session Manager),
which starts the program with NSM_URL set, the manager names the JACK client,
and the settings are kept in the session's folder when the session is saved
(not when the program ends).

Exit status: 0 when the window was closed or --exit-after ran out; 1 on an
error in the run (nothing to play through, a file that cannot be read, a
recording that failed); 2 on a wrong command line; 3 when the X display or
the sound server went away; 128 + N when signal N ended the program (130 for
Ctrl-C). In every case the recording made so far is kept.
)";

void AddPlayingOptions(CLI::App& app, Options& options) {
  app.add_option("--audio", options.live.audio)->check(CLI::IsMember({"auto", "jack", "alsa", "none"}));
  app.add_option("--input", options.live.input);
  app.add_option("-n,--jack-name", options.live.backend.name);
  app.add_flag("--connect,!--no-connect", options.live.backend.connect);
  app.add_option("--device", options.live.backend.device);
  app.add_option("-o,--output", options.live.output);
  app.add_option("--exit-after", options.exitAfter)->check(CLI::Range(0.0, 86400.0));
  app.add_flag("--silent", options.silent);
}

void AddSettingOptions(CLI::App& app, Options& options) {
  app.add_option("-s,--set", options.settings)->allow_extra_args(false);
  app.add_option("--state", options.statePath);
  app.add_flag("--fresh", options.fresh);
  AddPresetOptions(app, options.presets);
  app.add_flag("--print-parameters", options.printParameters);
}

void AddWindowOptions(CLI::App& app, Options& options) {
  app.add_flag("--no-gui", options.noGui);
  app.add_option("--scale", options.scale);
  app.add_option("--screenshot", options.screenshot);
  app.add_option("--after", options.after)->check(CLI::Range(0.0, 3600.0));
  app.add_option("--click", options.clicks)->allow_extra_args(false);
  app.add_option("--drag", options.drags)->allow_extra_args(false);
}

void AddProgramOptions(CLI::App& app, Options& options) {
  app.set_help_flag();
  app.add_option("--component", options.component);
  app.add_flag("-h,--help", options.help);
  app.add_flag("--version", options.version);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"", kProgram};
  AddPlayingOptions(app, options);
  AddSettingOptions(app, options);
  AddWindowOptions(app, options);
  AddProgramOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more.\n", kProgram, e.what(), kProgram);
    return kExitUsage;
  }
  if (options.help) {
    std::printf(kUsage, DefaultComponentPath().c_str());
    return kExitClosed;
  }
  if (options.version) {
    std::printf("%s %s\n", kProgram, QUILLON_VERSION_TEXT);
    return kExitClosed;
  }
  // A write past the file-size limit fails with EFBIG instead of ending the
  // program, so the recording is finished with what fits.
  std::signal(SIGXFSZ, SIG_IGN);
  // The ending signals the window's loop takes (HoldEndingSignals) keep the
  // recording; any other signal that ends the program leaves nothing behind.
  files::RemoveTemporaryFilesOnSignals();
  return Run(options);
}
