// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-editor run as a user runs it, under a private Xvfb: input on its
// window reaches the plug-in, what it shows equals the headless host's frame,
// the window is named for the desktop, it records what it plays, and it says
// clearly what is missing.  Without a display: its command line, the
// settings it keeps between runs, and how a recording ends.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QuillonVersion.h"

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterPng.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/SpawnTo.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

// mkdtemp writes the final name over the X's, so the template must be a writable array. Failure
// gives an empty path, which SetUp rejects.
fs::path TempDir() {
  char folder[] = "/tmp/quillon-editor-test-XXXXXX";
  return mkdtemp(folder) ? fs::path(folder) : fs::path();
}

// Runs a program to its end; its output and errors go to files.
Result RunProgram(const std::vector<std::string>& args, const fs::path& dir) {
  Result result;
  const pid_t pid = SpawnTo(args, dir / "stdout", dir / "stderr");
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal gives -1, as does a program that never started, so status 0 always means a
    // normal exit.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  result.out = Slurp(dir / "stdout");
  result.err = Slurp(dir / "stderr");
  return result;
}

// Turns lines of the form "decay time = 100" into name and value. Lines without " = " are skipped,
// and std::stod ignores whatever follows the number but throws when there is none.
std::map<std::string, double> Parameters(const std::string& printed) {
  std::map<std::string, double> values;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find(" = ");
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::stod(line.substr(eq + 3));
  }
  return values;
}

// Of the last 40 % of the file, after the scripted input.
double TailRms(const fs::path& wav) {
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  // A file that cannot be opened gives -1, a value no real level can have.
  if (!file) return -1;
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  // Counts interleaved samples: 2 s of stereo at 48000 Hz is 192000 samples, so the sum starts at
  // 115200, which is 1.2 s in.
  const std::size_t from = samples.size() * 6 / 10;
  double sum = 0;
  for (std::size_t i = from; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0.0;
}

class EditorProgram : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PrivateDisplay::Ensure()) GTEST_SKIP() << PrivateDisplay::SkipReason();
    dir = TempDir();
    ASSERT_FALSE(dir.empty());
    setenv("XDG_STATE_HOME", dir.c_str(), 1);  // the settings it keeps stay in the test's folder
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  Result Editor(std::vector<std::string> args) {
    if (std::find(args.begin(), args.end(), "--component") == args.end())
      args.insert(args.begin(), {"--component", QUILLON_COMPONENT_DIR});
    args.insert(args.begin(), QUILLON_EDITOR_EXE);
    return RunProgram(args, dir);
  }
  // Started, not waited for; its output goes to editor.out and editor.err.
  pid_t StartEditor(std::vector<std::string> args) {
    args.insert(args.begin(), {QUILLON_EDITOR_EXE, "--component", QUILLON_COMPONENT_DIR});
    return SpawnTo(args, dir / "editor.out", dir / "editor.err");
  }
  // The first window whose name matches, once it is there; empty if it never comes.
  std::string FindWindow(const std::string& pattern) {
    for (int tries = 0; tries < 200; ++tries) {
      const Result id = RunProgram({"xdotool", "search", "--name", pattern}, dir);
      if (!id.out.empty()) return id.out.substr(0, id.out.find('\n'));
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }
  // A window property of 8- or 32-bit items, each item as an unsigned long
  // (32-bit items come in longs, sign-extended).
  static std::vector<unsigned long> Property(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 22, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success || !data)
      return items;
    for (unsigned long i = 0; i < count; ++i)
      items.push_back(format == 32 ? reinterpret_cast<unsigned long*>(data)[i] & 0xFFFFFFFFul : data[i]);
    XFree(data);
    return items;
  }
  fs::path dir;
};

}  // namespace

TEST_F(EditorProgram, ClicksAndDragsReachThePlugin) {
  // Up over the attack knob, a click on "inverse".
  const Result r = Editor({"--silent", "--drag", "74,170,0,-40", "--click", "124,248", "--exit-after", "0.8",
                           "--print-parameters"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, double> values = Parameters(r.out);
  ASSERT_EQ(values.count("attack time"), 1u) << r.out;
  EXPECT_GT(values.at("attack time"), 20.0);
  EXPECT_EQ(values.at("inverse"), 1.0);
  // No input is aimed at the decay, so another value here would mean that a drag or click reached
  // the wrong control.
  EXPECT_EQ(values.at("decay time"), 100.0);
}

TEST_F(EditorProgram, ScreenEqualsTheHeadlessFrame) {
  // The window of a silent editor, read with ImageMagick's import, against the
  // headless host's frame of the same state.
  const fs::path shown = dir / "shown.png", headless = dir / "headless.png";
  const pid_t editor = StartEditor({"--silent", "--set", "attack shape=[digital]", "--set", "release shape=[digital]",
                                    "--set", "inverse=1", "--exit-after", "60"});
  ASSERT_GT(editor, 0);
  ASSERT_EQ(RunProgram({QUILLON_SCREENSHOT_EXE, QUILLON_COMPONENT_DIR, headless.string(), "--digital-inverse"}, dir).status, 0);
  const auto b = RasterLoadPng(headless.c_str());
  ASSERT_TRUE(b);
  const std::string window = FindWindow("^Quillon$");
  // The window is read until it shows the frame (its first frame may come a
  // little after it is mapped).
  int differing = -1;
  for (int tries = 0; tries < 50 && differing != 0 && !window.empty(); ++tries) {
    if (tries > 0) std::this_thread::sleep_for(100ms);
    if (RunProgram({"import", "-window", window, shown.string()}, dir).status != 0) continue;
    const auto a = RasterLoadPng(shown.c_str());
    if (!a || a->Width() != b->Width() || a->Height() != b->Height()) continue;
    differing = 0;
    for (int y = 0; y < a->Height(); ++y)
      for (int x = 0; x < a->Width(); ++x) differing += (a->Row(y)[x] | 0xFFu) != (b->Row(y)[x] | 0xFFu);
  }
  kill(editor, SIGTERM);
  waitpid(editor, nullptr, 0);
  ASSERT_FALSE(window.empty()) << "no window named Quillon";
  EXPECT_EQ(differing, 0);
}

// What a desktop reads of the window: its class, process and name, and the
// icon, whose pixels are those of the committed icon files.
TEST_F(EditorProgram, TheWindowIsNamedForTheDesktop) {
  const pid_t editor = StartEditor({"--silent", "--exit-after", "60"});
  ASSERT_GT(editor, 0);
  const std::string id = FindWindow("^Quillon$");
  ASSERT_FALSE(id.empty()) << "no window named Quillon";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window = std::stoul(id);
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(display, window, &hint), 0);
  EXPECT_STREQ(hint.res_name, "quillon-editor");
  EXPECT_STREQ(hint.res_class, "Quillon");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(Property(display, window, "_NET_WM_NAME"), std::vector<unsigned long>({'Q', 'u', 'i', 'l', 'l', 'o', 'n'}));
  EXPECT_EQ(Property(display, window, "_NET_WM_PID"), std::vector<unsigned long>{static_cast<unsigned long>(editor)});
  // _NET_WM_ICON: width, height and ARGB pixels, size after size.
  const std::vector<unsigned long> icon = Property(display, window, "_NET_WM_ICON");
  XCloseDisplay(display);
  kill(editor, SIGTERM);
  waitpid(editor, nullptr, 0);
  int compared = 0;
  for (std::size_t at = 0; at + 2 <= icon.size();) {
    const unsigned long w = icon[at], h = icon[at + 1];
    ASSERT_LE(at + 2 + w * h, icon.size());
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const auto png = RasterLoadPng((fs::path(QUILLON_SOURCE_DIR) / "KSPlugDesign/icons/hicolor" / size / "apps" /
                                    "quillon-editor.png").c_str());
    ASSERT_TRUE(png) << "no committed icon of " << size;
    int differing = 0;
    for (unsigned long y = 0; y < h; ++y)
      for (unsigned long x = 0; x < w; ++x) {
        const uint32_t p = png->Row(static_cast<int>(y))[x];  // A, R, G, B from the low byte up
        const unsigned long argb = ((p & 0xFFul) << 24) | (((p >> 8) & 0xFF) << 16) | (((p >> 16) & 0xFF) << 8) |
                                   ((p >> 24) & 0xFF);
        if (icon[at + 2 + y * w + x] != argb && differing++ == 0)
          ADD_FAILURE() << std::hex << icon[at + 2 + y * w + x] << " " << argb << " at " << x << "," << y;
      }
    EXPECT_EQ(differing, 0) << size;
    ++compared;
    at += 2 + w * h;
  }
  EXPECT_GE(compared, 3);
}

TEST_F(EditorProgram, RecordsWhatIsPlayedAndTheKnobsChangeIt) {
  const fs::path plain = dir / "plain.wav", lowered = dir / "lowered.wav";
  Result r = Editor({"--output", plain.string(), "--exit-after", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The sustain knob turned fully down: held notes fall to the bottom level.
  r = Editor({"--output", lowered.string(), "--drag", "246,170,0,200", "--exit-after", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const double loud = TailRms(plain), quiet = TailRms(lowered);
  // Rules out silence and also the -1 of an unreadable file, which would otherwise satisfy the
  // comparison below.
  EXPECT_GT(quiet, 0.0);
  // Twice the RMS is about 6 dB.
  EXPECT_GT(loud, quiet * 2.0);
}

TEST_F(EditorProgram, SaysWhatIsMissing) {
  Result r = Editor({"--component", (dir / "nowhere.component").string(), "--exit-after", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nowhere.component"), std::string::npos) << r.err;

  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  r = Editor({"--exit-after", "0"});
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open the X display: set DISPLAY or run under Xvfb"), std::string::npos) << r.err;

}

// --preset starts the editor from a factory preset, --set goes on top;
// --list-presets needs no display; an unknown name is refused.
TEST_F(EditorProgram, StartsFromAPresetWithSettingsOnTop) {
  Result r = Editor({"--silent", "--preset", "half duck", "--set", "release time=20", "--exit-after", "0",
                     "--print-parameters"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, double> values = Parameters(r.out);
  ASSERT_EQ(values.count("inverse"), 1u) << r.out;
  EXPECT_EQ(values.at("inverse"), 1.0);
  EXPECT_EQ(values.at("bottom level"), -12.0);
  EXPECT_EQ(values.at("attack time"), 2.0);
  EXPECT_EQ(values.at("release time"), 20.0);

  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  r = Editor({"--list-presets"});
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  half duck: "), std::string::npos) << r.out;

  r = Editor({"--silent", "--preset", "nothing like it", "--exit-after", "0"});
  EXPECT_EQ(r.status, 2);  // a usage error
  EXPECT_NE(r.err.find("--preset nothing like it: no such preset"), std::string::npos) << r.err;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs without any display: everything here is decided before a window
// would open, or plays with --no-gui.
class EditorCommandLine : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir();
    ASSERT_FALSE(dir.empty());
    const char* display = std::getenv("DISPLAY");
    savedDisplay = display ? display : "";
    unsetenv("DISPLAY");
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", "quillon-test-no-such-server", 1);
  }
  void TearDown() override {
    if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  Result Editor(std::vector<std::string> args, std::vector<std::string> before = {}) {
    args.insert(args.begin(), {QUILLON_EDITOR_EXE, "--component", QUILLON_COMPONENT_DIR});
    args.insert(args.begin(), before.begin(), before.end());
    return RunProgram(args, dir);
  }
  // A short run that plays nothing audible and prints the parameters.
  Result Remembering(std::vector<std::string> args) {
    args.insert(args.end(), {"--no-gui", "--audio", "none", "--exit-after", "0", "--print-parameters"});
    return Editor(args);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr")
        names.push_back(entry.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path dir;
  std::string savedDisplay;
};

int Lines(const std::string& text, const std::string& containing) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(containing) != std::string::npos;
  return count;
}

}  // namespace

TEST_F(EditorCommandLine, VersionHelpAndUsageErrors) {
  Result r = Editor({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("quillon-editor ") + QUILLON_VERSION_TEXT + "\n");
  r = Editor({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: quillon-editor [OPTION]..."), std::string::npos) << r.out;
  for (const char* option : {"--jack-name", "--no-gui", "--state", "--fresh", "--exit-after", "2 GiB"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  for (const char* raw : {"{", "}", "=1", "TEXT", "[Option"})
    EXPECT_EQ(r.out.find(raw), std::string::npos) << "parser syntax in --help: " << raw;

  // Each wrong command line: status 2, the program and the option named,
  // and nothing opened (there is no display here).
  const struct {
    std::vector<std::string> args;
    const char* said;
  } wrong[] = {{{"--bogus"}, "--bogus"},
               {{"--scale", "3"}, "--scale: must be 1 or 2"},
               {{"--scale", "x"}, "--scale"},
               {{"--audio", "pulse"}, "--audio"},
               {{"--click", "12"}, "--click 12: expected X,Y"},
               {{"--set", "no such thing=1"}, "--set no such thing=1"},
               {{"--no-gui", "--screenshot", "a.png"}, "--screenshot: needs the window"},
               {{"--no-gui", "--click", "1,2"}, "--click: needs the window"},
               {{"-n", "a:b"}, "--jack-name"},
               {{"--silent", "-o", "a.wav"}, "--output: nothing is played with --silent"}};
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.args[0] + (w.args.size() > 1 ? " " + w.args[1] : ""));
    r = Editor(w.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("quillon-editor: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(w.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("X display"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Files().empty());
}

// An output that is another output or an input of the run, however it is
// spelled, is refused before anything starts: no file changes.
TEST_F(EditorCommandLine, TwoOptionsNamingOneFileAreRefused) {
  const std::string take = (dir / "take.wav").string();
  Write(take, "the take");
  fs::create_symlink("take.wav", dir / "link.wav");
  fs::create_symlink("later.wav", dir / "dangling.wav");
  fs::create_directory(dir / "sub");
  const std::string state = (dir / "my.state").string();
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"-o", take, "--screenshot", (dir / "." / "take.wav").string()}, "is the same file as --screenshot"},
      {{"-o", (dir / "later.wav").string(), "--screenshot", (dir / "sub" / ".." / "later.wav").string()},
       "is the same file as --screenshot"},
      {{"--input", take, "-o", (dir / "." / "take.wav").string()}, "is the same file as --input"},
      {{"--input", take, "-o", (dir / "link.wav").string()}, "is the same file as --input"},
      {{"-o", (dir / "dangling.wav").string(), "--screenshot", (dir / "later.wav").string()}, "is the same file as"},
      {{"--state", state, "-o", state}, "is the same file as --state"},
      {{"--state", take, "--input", take}, "is the same file as --input"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Result r = Editor(c.args, {});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("playing"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Slurp(take), "the take");
  EXPECT_EQ(Files(), std::vector<std::string>({"dangling.wav", "link.wav", "sub", "take.wav"}));
}

// The settings at exit come back at the next start; --fresh starts from the
// defaults, --state keeps them elsewhere, --set goes over them.
TEST_F(EditorCommandLine, ItRemembersTheSettings) {
  Result r = Remembering({"--set", "decay time=250"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no window: the computer keyboard plays no notes"), std::string::npos) << r.err;
  EXPECT_EQ(Files(), std::vector<std::string>({"quillon", "quillon/last.state"}));  // nothing beside it
  r = Remembering({});
  EXPECT_EQ(Parameters(r.out)["decay time"], 250.0) << r.err;
  r = Remembering({"--set", "sustain level=20"});
  EXPECT_EQ(Parameters(r.out)["decay time"], 250.0);
  EXPECT_EQ(Parameters(r.out)["sustain level"], 20.0);

  const std::string other = (dir / "other.state").string();
  r = Remembering({"--state", other});
  EXPECT_EQ(Parameters(r.out)["decay time"], 100.0);
  EXPECT_NE(r.err.find("does not exist yet"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(other));
  r = Remembering({"--fresh"});
  EXPECT_EQ(Parameters(r.out)["decay time"], 100.0) << r.err;
  r = Remembering({});
  EXPECT_EQ(Parameters(r.out)["decay time"], 100.0) << "--fresh keeps its own settings at the end";
}

// A state file that is damaged, empty or of another plug-in: one line says
// so, the defaults are used, and the file is written whole at the end.
TEST_F(EditorCommandLine, ADamagedOrForeignStateIsSaidAndIgnored) {
  ASSERT_EQ(Remembering({"--set", "decay time=250"}).status, 0);
  const fs::path path = dir / "quillon" / "last.state";
  const std::string good = Slurp(path);
  ASSERT_EQ(good.rfind("Quillon state 1\ncomponent ", 0), 0u) << good;
  std::string foreign = good;
  foreign.replace(foreign.find("component ") + 10, 1, "9");
  const std::size_t bytesAt = good.find("\nbytes ") + 7;
  const std::string header = good.substr(0, bytesAt);
  const struct {
    const char* what;
    std::string contents;
    const char* said;
  } cases[] = {{"empty", "", "not a Quillon state file"},
               {"another kind of file", "RIFF....WAVE", "not a Quillon state file"},
               {"cut short", good.substr(0, good.size() - 3), "damaged"},
               {"longer than it says", good + "xyz", "damaged"},
               {"a length that is no number", header + "lots\n", "damaged"},
               {"a block the plug-in refuses", header + "3\nabc", "damaged (the plug-in refused its state)"},
               {"of another plug-in", foreign, "the state of another plug-in"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(path, c.contents);
    const Result r = Remembering({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.err, "last.state"), 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(Parameters(r.out)["decay time"], 100.0);
    EXPECT_EQ(Slurp(path).rfind("Quillon state 1\n", 0), 0u) << "not written again at the end";
  }
}

// A --state that is no file to read (a FIFO nobody writes, which opening
// would wait on for good; a folder; a path through a file) is said with its
// reason, the defaults are used, and the run ends.
TEST_F(EditorCommandLine, AStateThatCannotBeReadIsSaidAndNotWaitedFor) {
  ASSERT_EQ(mkfifo((dir / "pipe.state").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.state");
  Write(dir / "plain", "a file");
  const struct {
    const char* name;
    const char* said;
  } cases[] = {{"pipe.state", "pipe.state: not a regular file; starting from the default settings"},
               {"folder.state", "folder.state: not a regular file; starting from the default settings"},
               {"plain/under.state", "plain/under.state: Not a directory; starting from the default settings"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Remembering({"--state", (dir / c.name).string()});
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("does not exist yet"), std::string::npos) << r.err;
    EXPECT_EQ(Parameters(r.out)["decay time"], 100.0) << r.err;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.state"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.state"));
  EXPECT_EQ(Slurp(dir / "plain"), "a file");
}

// --exit-after N plays and records N seconds of sound, to the frame.
TEST_F(EditorCommandLine, ExitAfterPlaysAndRecordsThatLong) {
  for (const double seconds : {0.5, 1.5}) {
    SCOPED_TRACE(seconds);
    const fs::path take = dir / "take.wav";
    const Result r = Editor({"--no-gui", "--audio", "none", "--exit-after", std::to_string(seconds), "-o",
                             take.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info{};
    SNDFILE* file = sf_open(take.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.frames, std::llround(seconds * info.samplerate));
  }
}

// A write that fails while recording (here the file-size limit, as a full
// disk fails it) is said at once; the program plays on, and what was
// written before the failure is kept as a whole file.
TEST_F(EditorCommandLine, AFailedWriteStopsTheRecordingAndKeepsWhatWasWritten) {
  if (std::system("command -v prlimit > /dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is not installed";
  constexpr long kLimit = 300000;  // bytes: a little over a second of 24-bit stereo at 44.1 kHz
  const fs::path take = dir / "take.wav";
  const pid_t pid = SpawnTo({"prlimit", "--fsize=" + std::to_string(kLimit), QUILLON_EDITOR_EXE, "--component",
                             QUILLON_COMPONENT_DIR, "--no-gui", "--audio", "none", "--exit-after", "60", "-o",
                             take.string()},
                            dir / "stdout", dir / "stderr");
  ASSERT_GT(pid, 0);
  bool said = false;
  for (int tries = 0; tries < 3000 && !said; ++tries) {
    said = Slurp(dir / "stderr").find("the recording stopped there") != std::string::npos;
    if (!said) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(said) << Slurp(dir / "stderr");
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "it ended instead of playing on";
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Slurp(dir / "stderr");
  SF_INFO info{};
  SNDFILE* file = sf_open(take.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << "nothing was kept";
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
  sf_close(file);
  EXPECT_GT(info.frames, info.samplerate / 2);
  EXPECT_LE(fs::file_size(take), static_cast<std::uintmax_t>(kLimit));
  EXPECT_EQ(Files(), std::vector<std::string>({"quillon", "quillon/last.state", "take.wav"}));
}

// A loop larger than the memory the system gives is refused with a message,
// before the program says it plays it.
TEST_F(EditorCommandLine, ALoopLargerThanTheMemoryGivenIsRefused) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot limit the allocation";
#endif
  // 58 minutes of 16-bit stereo at 44.1 kHz: a sparse file, 1.2 GB once read.
  constexpr uint32_t kFrames = 58u * 60u * 44100u;
  const fs::path loop = dir / "long.wav";
  {
    auto le = [](std::string& out, uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::string header = "RIFF";
    le(header, 36 + kFrames * 4, 4);
    header += "WAVEfmt ";
    le(header, 16, 4), le(header, 1, 2), le(header, 2, 2), le(header, 44100, 4), le(header, 44100 * 4, 4);
    le(header, 4, 2), le(header, 16, 2);
    header += "data";
    le(header, kFrames * 4, 4);
    Write(loop, header);
    fs::resize_file(loop, header.size() + std::uintmax_t{kFrames} * 4);
  }
  std::vector<std::string> before;
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  if (kAddressSanitizer) {
    // The sanitizer's allocator cannot live under an address-space limit; it
    // is told to fail large allocations instead.
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "allocator_may_return_null=1:max_allocation_size_mb=600").c_str(), 1);
  } else {
    before = {"prlimit", "--as=900000000"};
  }
  const Result r = Editor({"--no-gui", "--audio", "none", "--input", loop.string(), "--exit-after", "1"}, before);
  if (kAddressSanitizer) setenv("ASAN_OPTIONS", asan.c_str(), 1);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("long.wav: not enough memory for its loop"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("playing the file in a loop"), std::string::npos) << r.err;
}

#ifdef QUILLON_TEST_LIBLO
#include <lo/lo.h>

namespace {

// The session manager's side of NSM: receives what the program sends and
// answers as a manager does.
class FakeSessionManager {
public:
  struct Message {
    std::string path;
    std::vector<std::string> texts;
    std::vector<int> numbers;
  };
  FakeSessionManager() : mServer(lo_server_new_with_proto(nullptr, LO_UDP, nullptr)) {
    lo_server_add_method(mServer, nullptr, nullptr, &FakeSessionManager::Received, this);
    char* url = lo_server_get_url(mServer);
    mUrl = url;
    std::free(url);
  }
  ~FakeSessionManager() {
    if (mClient) lo_address_free(mClient);
    lo_server_free(mServer);
  }
  const std::string& Url() const { return mUrl; }
  // Waits for a message to `path` whose first text is `first` (any when empty).
  bool WaitFor(const std::string& path, const std::string& first, Message& out) {
    for (int tries = 0; tries < 300; ++tries) {
      for (auto it = mReceived.begin(); it != mReceived.end(); ++it)
        if (it->path == path && (first.empty() || (!it->texts.empty() && it->texts[0] == first))) {
          out = *it;
          mReceived.erase(it);
          return true;
        }
      lo_server_recv_noblock(mServer, 100);
    }
    return false;
  }
  void Send(const char* path, const char* types, const std::string& a = "", const std::string& b = "",
            const std::string& c = "", const std::string& d = "") {
    const std::string texts[] = {a, b, c, d};
    lo_message message = lo_message_new();
    for (std::size_t i = 0; types[i]; ++i) lo_message_add_string(message, texts[i].c_str());
    lo_send_message_from(mClient, mServer, path, message);
    lo_message_free(message);
  }

private:
  static int Received(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self) {
    auto* manager = static_cast<FakeSessionManager*>(self);
    Message m{path, {}, {}};
    for (int i = 0; i < argc; ++i) {
      // liblo's arguments may lie unaligned for its union: read as bytes.
      if (types[i] == 's') m.texts.push_back(reinterpret_cast<const char*>(argv[i]));
      if (types[i] == 'i') {
        int32_t number = 0;
        std::memcpy(&number, argv[i], sizeof number);
        m.numbers.push_back(number);
      }
    }
    if (!manager->mClient) {
      char* url = lo_address_get_url(lo_message_get_source(message));
      manager->mClient = lo_address_new_from_url(url);
      std::free(url);
    }
    manager->mReceived.push_back(m);
    return 0;
  }

  lo_server mServer;
  lo_address mClient = nullptr;
  std::string mUrl;
  std::vector<Message> mReceived;
};

}  // namespace

// Started by a session manager, the program announces itself, takes the
// name and the file the manager gives, keeps its settings there when the
// session is saved (not at exit), and finds them at the next open.
TEST_F(EditorCommandLine, ASessionManagerOpensAndSavesIt) {
  fs::create_directory(dir / "session");
  const std::string prefix = (dir / "session" / "Quillon.nTEST").string();
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first open" : "open again");
    FakeSessionManager manager;
    setenv("NSM_URL", manager.Url().c_str(), 1);
    std::vector<std::string> args = {QUILLON_EDITOR_EXE, "--component", QUILLON_COMPONENT_DIR, "--no-gui", "--audio",
                                     "none", "--exit-after", "60", "--print-parameters"};
    if (first) args.insert(args.end(), {"--set", "decay time=250"});
    const pid_t pid = SpawnTo(args, dir / "stdout", dir / "stderr");
    unsetenv("NSM_URL");
    ASSERT_GT(pid, 0);
    FakeSessionManager::Message m;
    ASSERT_TRUE(manager.WaitFor("/nsm/server/announce", "", m)) << Slurp(dir / "stderr");
    ASSERT_EQ(m.texts.size(), 3u);
    EXPECT_EQ(m.texts[0], "Quillon");
    EXPECT_EQ(m.texts[2], "quillon-editor");
    EXPECT_EQ(m.numbers, std::vector<int>({1, 2, static_cast<int>(pid)}));
    manager.Send("/reply", "ssss", "/nsm/server/announce", "welcome", "the test", ":");
    manager.Send("/nsm/client/open", "sss", prefix, "Quillon", "nTEST");
    EXPECT_TRUE(manager.WaitFor("/reply", "/nsm/client/open", m)) << Slurp(dir / "stderr");
    if (first) {
      manager.Send("/nsm/client/save", "");
      EXPECT_TRUE(manager.WaitFor("/reply", "/nsm/client/save", m)) << Slurp(dir / "stderr");
      EXPECT_EQ(Slurp(prefix + ".state").rfind("Quillon state 1\n", 0), 0u);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << Slurp(dir / "stderr");
    EXPECT_EQ(Parameters(Slurp(dir / "stdout"))["decay time"], 250.0);
  }
  EXPECT_FALSE(fs::exists(dir / "quillon")) << "the settings went to the program's own place";
}
#endif
