// quillon-editor run as a user runs it, under a private Xvfb: input on its
// window reaches the plug-in, what it shows equals the headless host's frame,
// it records what it plays, and it says clearly what is missing.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterPng.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/SpawnTo.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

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
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  result.out = Slurp(dir / "stdout");
  result.err = Slurp(dir / "stderr");
  return result;
}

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
  if (!file) return -1;
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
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
  EXPECT_EQ(values.at("decay time"), 100.0);
}

TEST_F(EditorProgram, ScreenEqualsTheHeadlessFrame) {
  // The window of a silent editor, read with ImageMagick's import, against the
  // headless host's frame of the same state.
  const fs::path shown = dir / "shown.png", headless = dir / "headless.png";
  std::thread editor([&] { Editor({"--silent", "--set", "attack shape=[digital]", "--set", "release shape=[digital]", "--set",
                                      "inverse=1", "--exit-after", "6"}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Result id;
  for (int tries = 0; tries < 20 && id.out.empty(); ++tries) {
    id = RunProgram({"xdotool", "search", "--name", "^Quillon$"}, dir);
    if (id.out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::string window = id.out.substr(0, id.out.find('\n'));
  const Result grabbed = RunProgram({"import", "-window", window, shown.string()}, dir);
  editor.join();
  ASSERT_FALSE(window.empty()) << "no window named Quillon";
  ASSERT_EQ(grabbed.status, 0) << grabbed.err;
  ASSERT_EQ(RunProgram({QUILLON_SCREENSHOT_EXE, QUILLON_COMPONENT_DIR, headless.string(), "--digital-inverse"}, dir).status, 0);

  const auto a = RasterLoadPng(shown.c_str()), b = RasterLoadPng(headless.c_str());
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->Width(), b->Width());
  ASSERT_EQ(a->Height(), b->Height());
  int differing = 0;
  for (int y = 0; y < a->Height(); ++y)
    for (int x = 0; x < a->Width(); ++x) differing += (a->Row(y)[x] | 0xFFu) != (b->Row(y)[x] | 0xFFu);
  EXPECT_EQ(differing, 0);
}

TEST_F(EditorProgram, RecordsWhatIsPlayedAndTheKnobsChangeIt) {
  const fs::path plain = dir / "plain.wav", lowered = dir / "lowered.wav";
  Result r = Editor({"--output", plain.string(), "--exit-after", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The sustain knob turned fully down: held notes fall to the bottom level.
  r = Editor({"--output", lowered.string(), "--drag", "246,170,0,200", "--exit-after", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const double loud = TailRms(plain), quiet = TailRms(lowered);
  EXPECT_GT(quiet, 0.0);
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

  r = Editor({"--click", "12", "--exit-after", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("expected X,Y"), std::string::npos) << r.err;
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
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--preset nothing like it: no such preset"), std::string::npos) << r.err;
}
