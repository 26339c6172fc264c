// quillon-editor: opens the Quillon component with its editor in a window and
// plays the built-in demo through it in real time (no sound card needed: the
// program keeps its own audio clock), so the signal display scrolls and the
// trigger lights with the notes; the knobs change what is heard, and --output
// records it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/editor/DemoPlayer.h"
#include "apps/editor/EditorWindow.h"
#include "apps/render/HostedUnit.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/RenderCommand.h"
#include "platform/files/SafeOutput.h"

// fontconfig keeps its caches until the process ends (the bundle's font layer
// uses it); they are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

constexpr const char* kProgram = "quillon-editor";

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
};

int Fail(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "%s: %s%s%s\n", kProgram, what.c_str(), what.empty() ? "" : ": ", reason.c_str());
  return 1;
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

int Run(const Options& options) {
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
  setenv("QUILLON_UI_SCALE", options.scale == 2 ? "2" : "1", 1);

  EditorWindow window;
  if (!window.Connect(reason)) return Fail("", reason);
  const std::string bundlePath = options.component.empty() ? DefaultComponentPath() : options.component;
  HostedUnit unit;
  if (!unit.Load(bundlePath, reason)) return Fail(bundlePath, reason);
  std::vector<HostParameter> parameters;
  if (!unit.ReadParameters(parameters, reason)) return Fail(bundlePath, reason);
  for (const std::string& setting : options.settings) {
    ParameterSetting resolved;
    if (!ResolveSetting(setting, parameters, resolved, reason)) return Fail("--set " + setting, reason);
    if (!unit.SetParameter(resolved.mId, resolved.mValue, reason)) return Fail("--set " + setting, reason);
  }
  if (!window.Open(unit, options.scale, reason)) return Fail(bundlePath, reason);

  DemoPlayer player(unit);
  if (!options.silent && !player.Start(options.output, reason))
    return Fail(options.output.empty() ? bundlePath : options.output, reason);

  // The window settles, then the scripted input, then the screenshot.
  double elapsed = 0.3;
  window.RunFor(elapsed);
  for (const auto& c : clicks) window.Click(c[0], c[1]);
  for (const auto& d : drags) window.Drag(d[0], d[1], d[2], d[3]);
  int status = 0;
  if (!options.screenshot.empty() && !window.Closed()) {
    window.RunFor(std::max(0.0, options.after - elapsed));
    if (!window.Screenshot(options.screenshot, reason)) status = Fail(options.screenshot, reason);
  }
  if (options.exitAfter >= 0)
    window.RunFor(std::max(0.0, options.exitAfter - std::max(elapsed, options.after)));
  else
    while (window.RunFor(3600)) {
    }
  if (!player.Stop(&reason)) status = Fail(options.output.empty() ? "playing" : options.output, reason);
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
  CLI::App app{"Opens the Quillon plug-in's editor in a window and plays the built-in demo through the plug-in "
               "in real time, so its displays move with the music and its knobs change what is heard.",
               kProgram};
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
  app.add_option("-o,--output", options.output, "Record what is played to this audio file")->type_name("FILE.wav");
  app.add_option("--scale", options.scale, "2 doubles every pixel for high-density screens")->default_val(1);
  app.add_flag("--silent", options.silent, "Play nothing: the editor stays as the settings leave it");
  app.add_flag("--print-parameters", options.printParameters, "Print every parameter's value on exit");
  app.add_option("--component", options.component, "Path of Quillon.component")
      ->default_str(DefaultComponentPath())
      ->type_name("PATH");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  files::RemoveTemporaryFilesOnSignals();  // a recording or screenshot in progress leaves nothing behind
  return Run(options);
}
