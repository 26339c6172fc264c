// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-render run as a user runs it, on audio and MIDI files the tests
// make, through the component bundle the build made.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int mStatus = -1;  // exit status, or 128 + signal
  std::string mOut;
  std::string mErr;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How the child is set up beyond its arguments.
struct SpawnSetup {
  int mStdout = -1;             // a descriptor for its standard output instead of the .stdout file
  rlim_t mFileSizeLimit = 0;    // RLIMIT_FSIZE when not 0 (SIGXFSZ ignored, so writes fail with EFBIG)
  int mIgnoredSignal = 0;       // a signal ignored from the start, as nohup does with SIGHUP
  int mStdin = -1;              // a descriptor for its standard input (else the test's own)
};

// Starts the program in `cwd` with its output going to files there.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& cwd, const SpawnSetup& setup = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int out = setup.mStdout >= 0 ? setup.mStdout : open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (setup.mStdin >= 0) dup2(setup.mStdin, 0);
    if (setup.mFileSizeLimit != 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{setup.mFileSizeLimit, setup.mFileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setup.mIgnoredSignal != 0) std::signal(setup.mIgnoredSignal, SIG_IGN);
    std::vector<char*> argv;
    std::string exe = QUILLON_RENDER_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

RunResult Finish(pid_t pid, const fs::path& cwd) {
  RunResult run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.mOut = ReadText(cwd / ".stdout");  // empty when the standard output went elsewhere
  run.mErr = ReadText(cwd / ".stderr");
  fs::remove(cwd / ".stdout");
  fs::remove(cwd / ".stderr");
  return run;
}

RunResult RunIn(const fs::path& cwd, const std::vector<std::string>& args, const SpawnSetup& setup = {}) {
  return Finish(Spawn(args, cwd, setup), cwd);
}

struct Audio {
  SF_INFO mInfo{};
  std::vector<float> mSamples;  // interleaved
};

Audio ReadAudio(const fs::path& path) {
  Audio audio;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.mInfo);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return audio;
  }
  audio.mSamples.resize(static_cast<size_t>(audio.mInfo.frames * audio.mInfo.channels));
  sf_readf_float(file, audio.mSamples.data(), audio.mInfo.frames);
  sf_close(file);
  return audio;
}

void WriteAudio(const fs::path& path, int format, int rate, int channels, const std::vector<float>& samples) {
  SF_INFO info{};
  info.format = format;
  info.samplerate = rate;
  info.channels = channels;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  sf_close(file);
}

// The 44-byte header of a 16-bit PCM WAV stream of `frames` frames
// (0xFFFFFFFF: a writer that could not say its length).
std::vector<uint8_t> WavHeader(int rate, int channels, uint32_t frames) {
  const uint32_t data = frames == 0xFFFFFFFFu ? frames : frames * 2u * static_cast<uint32_t>(channels);
  const uint32_t riff = data == 0xFFFFFFFFu ? data : data + 36u;
  const uint32_t byteRate = static_cast<uint32_t>(rate * channels * 2);
  std::vector<uint8_t> out;
  const auto text = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
  const auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  u32(riff);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint32_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(byteRate);
  u16(static_cast<uint32_t>(channels * 2));
  u16(16);
  text("data");
  u32(data);
  return out;
}

// A pipe whose read end the program gets as its standard input; the test
// holds the write end, so the render waits for more until the test closes
// it (or ends the program).
struct InputPipe {
  int mRead = -1;
  int mWrite = -1;
  InputPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      mRead = ends[0];
      mWrite = ends[1];
    }
  }
  ~InputPipe() {
    CloseRead();
    CloseWrite();
  }
  bool Put(const std::vector<uint8_t>& bytes) const {
    return write(mWrite, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void CloseRead() {
    if (mRead >= 0) close(mRead);
    mRead = -1;
  }
  void CloseWrite() {
    if (mWrite >= 0) close(mWrite);
    mWrite = -1;
  }
};

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A format 1 file at 480 ticks per quarter: a tempo track (120 bpm, then 240
// bpm from tick 480) and a note track with the given events.
std::vector<uint8_t> MidiFile(const std::vector<uint8_t>& noteTrack) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
  auto chunk = [&out](const std::vector<uint8_t>& body) {
    const uint8_t head[] = {'M', 'T', 'r', 'k', static_cast<uint8_t>(body.size() >> 24),
                            static_cast<uint8_t>(body.size() >> 16), static_cast<uint8_t>(body.size() >> 8),
                            static_cast<uint8_t>(body.size())};
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), body.begin(), body.end());
  };
  chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF,
         0x2F, 0x00});
  std::vector<uint8_t> notes = noteTrack;
  notes.insert(notes.end(), {0x00, 0xFF, 0x2F, 0x00});
  chunk(notes);
  return out;
}

// Envelope settings that make the gain exactly 1 from a note-on to its
// note-off and 0 elsewhere.
const std::vector<std::string> kGate = {"--set", "attack time=0", "--set", "decay time=0", "--set",
                                        "sustain level=100", "--set", "release time=0"};

std::vector<std::string> Args(std::initializer_list<std::string> head, const std::vector<std::string>& tail = {}) {
  std::vector<std::string> args(head);
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

class RenderCommand : public testing::Test {
protected:
  void SetUp() override {
    mDir = fs::path(testing::TempDir()) /
           ("quillon-render-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }

  // Files in the directory other than the given ones (temporary leftovers).
  std::vector<std::string> Others(std::initializer_list<std::string> known) const {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(mDir)) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
  }

  fs::path mDir;
};

}  // namespace

// A stereo float file and a MIDI file with a tempo change: the note reaches
// the plug-in at round(t x rate) whatever the block size, and the output keeps
// the input's rate and format.
TEST_F(RenderCommand, RendersNotesAtTheirSamples) {
  const int rate = 48000;
  std::vector<float> input(2 * rate);
  for (int i = 0; i < rate; ++i) {
    input[2 * i] = 0.5f;
    input[2 * i + 1] = -0.25f * static_cast<float>(i % 7);
  }
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, input);
  // On at tick 240 (0.25 s), off at tick 720 (0.5 s + 240 ticks at 240 bpm = 0.625 s).
  WriteBytes(mDir / "notes.mid", MidiFile({0x81, 0x70, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00}));
  const int on = 12000;
  const int off = 30000;

  for (const char* block : {"512", "333", "1", "4096"}) {
    SCOPED_TRACE(block);
    const RunResult run =
        RunIn(mDir, Args({"in.wav", "--midi", "notes.mid", "-o", "out.wav", "--block", block}, kGate));
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_NE(run.mErr.find("Rendered 48000 frames (1.00 s at 48000 Hz), 1 note, in "), std::string::npos)
        << run.mErr;
    EXPECT_NE(run.mErr.find("real time) to out.wav"), std::string::npos) << run.mErr;
    const Audio out = ReadAudio(mDir / "out.wav");
    ASSERT_EQ(out.mInfo.frames, rate);
    EXPECT_EQ(out.mInfo.channels, 2);
    EXPECT_EQ(out.mInfo.samplerate, rate);
    EXPECT_EQ(out.mInfo.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    int wrong = 0;
    for (int i = 0; i < rate; ++i) {
      const float gain = i >= on && i < off ? 1.0f : 0.0f;
      for (int c = 0; c < 2; ++c)
        if (out.mSamples[2 * i + c] != gain * input[2 * i + c] && ++wrong < 5)
          ADD_FAILURE() << "frame " << i << " channel " << c << ": " << out.mSamples[2 * i + c];
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Others({"in.wav", "notes.mid", "out.wav"}).empty());
  }
}

// Ten thousand note-ons at one tick and as many note-offs at a later one:
// every message arrives, at its frame, in every block size; the envelope
// opens with the first and closes with the last.
TEST_F(RenderCommand, BurstsOfNotesAtOneInstant) {
  const int rate = 48000;
  const std::vector<float> input(2 * rate, 0.5f);
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, input);
  constexpr int kNotes = 10000;
  std::vector<uint8_t> track = {0x81, 0x70, 0x90, 0x3C, 0x64};  // tick 240: 0.25 s
  for (int i = 1; i < kNotes; ++i) track.insert(track.end(), {0x00, 0x3C, 0x64});
  track.insert(track.end(), {0x83, 0x60, 0x80, 0x3C, 0x00});  // tick 720: 0.625 s
  for (int i = 1; i < kNotes; ++i) track.insert(track.end(), {0x00, 0x3C, 0x00});
  WriteBytes(mDir / "burst.mid", MidiFile(track));

  for (const char* block : {"512", "1"}) {
    SCOPED_TRACE(block);
    const RunResult run =
        RunIn(mDir, Args({"in.wav", "--midi", "burst.mid", "-o", "out.wav", "--block", block}, kGate));
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_NE(run.mErr.find("Rendered 48000 frames (1.00 s at 48000 Hz), 10000 notes, in "), std::string::npos)
        << run.mErr;
    const Audio out = ReadAudio(mDir / "out.wav");
    ASSERT_EQ(out.mInfo.frames, rate);
    int wrong = 0;
    for (int i = 0; i < rate; ++i) {
      const float expected = i >= 12000 && i < 30000 ? 0.5f : 0.0f;
      if (out.mSamples[2 * i] != expected && ++wrong < 5) ADD_FAILURE() << "frame " << i << ": " << out.mSamples[2 * i];
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Mono input is rendered as two identical channels; the output's extension
// picks its format and the input's sample encoding is kept.  At unity gain
// (inverse on, no note) integer samples come back bit for bit, and float
// samples beyond full scale are clipped, not wrapped, in an integer file.
TEST_F(RenderCommand, MonoInputFormatsAndUnityGain) {
  std::vector<float> input(22050);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>((static_cast<int>(i % 256) - 128) / 128.0);
  WriteAudio(mDir / "mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, input);
  WriteBytes(mDir / "empty.mid", MidiFile({}));
  RunResult run = RunIn(mDir, {"mono.wav", "-m", "empty.mid", "-o", "out.flac", "-s", "inverse=on"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_NE(run.mErr.find("0 notes"), std::string::npos) << run.mErr;
  const Audio in = ReadAudio(mDir / "mono.wav");
  const Audio out = ReadAudio(mDir / "out.flac");
  EXPECT_EQ(out.mInfo.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_EQ(out.mInfo.frames, 22050);
  ASSERT_EQ(out.mInfo.channels, 2);
  for (size_t i = 0; i < input.size(); ++i) {
    ASSERT_EQ(out.mSamples[2 * i], in.mSamples[i]) << i;
    ASSERT_EQ(out.mSamples[2 * i + 1], in.mSamples[i]) << i;
  }

  WriteAudio(mDir / "hot.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, {1.5f, -1.5f, 0.5f, -0.5f});
  run = RunIn(mDir, {"hot.wav", "-m", "empty.mid", "-o", "hot.flac", "-s", "inverse=on"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  const Audio hot = ReadAudio(mDir / "hot.flac");
  EXPECT_EQ(hot.mInfo.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);  // FLAC holds no floats
  ASSERT_EQ(hot.mSamples.size(), 4u);
  EXPECT_NEAR(hot.mSamples[0], 1.0f, 1e-6);
  EXPECT_NEAR(hot.mSamples[1], -1.0f, 1e-6);
  EXPECT_NEAR(hot.mSamples[2], 0.5f, 1e-6);
}

TEST_F(RenderCommand, DemoWithoutArguments) {
  const RunResult run = RunIn(mDir, {});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_NE(run.mErr.find("built-in demo"), std::string::npos) << run.mErr;
  EXPECT_NE(run.mErr.find("to quillon-demo.wav"), std::string::npos) << run.mErr;
  const Audio demo = ReadAudio(mDir / "quillon-demo.wav");
  EXPECT_EQ(demo.mInfo.channels, 2);
  EXPECT_EQ(demo.mInfo.samplerate, 44100);
  EXPECT_GE(demo.mInfo.frames, 3 * 44100);
  // The pattern gates the chord: 10 ms stretches near silence and loud
  // ones, and the two channels differ.
  const int window = 441;
  int quiet = 0, loud = 0, windows = 0;
  sf_count_t different = 0;
  for (sf_count_t start = 0; start + window <= demo.mInfo.frames; start += window, ++windows) {
    double sum = 0.0;
    for (sf_count_t i = start; i < start + window; ++i) {
      sum += demo.mSamples[2 * i] * demo.mSamples[2 * i];
      different += demo.mSamples[2 * i] != demo.mSamples[2 * i + 1];
    }
    const double rms = std::sqrt(sum / window);
    quiet += rms < 0.01;
    loud += rms > 0.1;
  }
  EXPECT_GT(quiet, windows / 20);
  EXPECT_GT(loud, windows / 2);
  EXPECT_GT(different, demo.mInfo.frames / 2);
}

// The listing on the standard output: a row per parameter with its LV2
// symbol, within 100 columns.
TEST_F(RenderCommand, ListsTheParameters) {
  const RunResult run = RunIn(mDir, {"--list-params"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_EQ(run.mErr, "");
  std::vector<std::string> lines;
  std::istringstream in(run.mOut);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind(" #  symbol", 0), 0u) << lines[0];
  for (const std::string& line : lines) EXPECT_LE(line.size(), 100u) << line;
  const auto row = [&](const std::string& start) {
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) return line;
    return std::string();
  };
  EXPECT_NE(row(" 0  attack_time        attack time").find("0 to 1000    20       ms"), std::string::npos) << run.mOut;
  EXPECT_NE(row(" 5  attack_shape").find("indexed  0 analog 2, 1 analog 1"), std::string::npos) << run.mOut;
  EXPECT_NE(row(" 7  bottom_level").find("-60 to -0.1  -60      dB       -60 -Inf"), std::string::npos) << run.mOut;
  EXPECT_NE(row("14  release_time_x_10  release time x 10").find("boolean  0 off, 1 on"), std::string::npos)
      << run.mOut;
  EXPECT_TRUE(Others({}).empty());
}

// The factory presets as --list-presets shows them: each name with the
// --set settings that make it from the defaults.
struct ListedPreset {
  std::string mName;
  std::vector<std::string> mSettings;
};

std::vector<ListedPreset> ListedPresets(const std::string& listing) {
  std::vector<ListedPreset> presets;
  std::istringstream in(listing);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    ListedPreset preset;
    const size_t colon = line.find(": \"");
    preset.mName = line.substr(2, colon == std::string::npos ? std::string::npos : colon - 2);
    for (size_t open = line.find('"', colon == std::string::npos ? line.size() : colon); open != std::string::npos;) {
      const size_t close = line.find('"', open + 1);
      preset.mSettings.push_back(line.substr(open + 1, close - open - 1));
      open = line.find('"', close + 1);
    }
    presets.push_back(preset);
  }
  return presets;
}

// The demo rendered with --preset X is the demo rendered with --set of X's
// values, for every preset of the list, and --set goes on top of a preset.
// Each preset sounds different from the defaults.  An unknown name is
// refused with the names that exist, and nothing is written.
TEST_F(RenderCommand, EachPresetRendersAsItsSettings) {
  const RunResult list = RunIn(mDir, {"--list-presets"});
  ASSERT_EQ(list.mStatus, 0) << list.mErr;
  const std::vector<ListedPreset> presets = ListedPresets(list.mOut);
  ASSERT_GE(presets.size(), 10u) << list.mOut;
  EXPECT_EQ(presets.front().mName, "init");
  EXPECT_TRUE(presets.front().mSettings.empty());

  const auto render = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", "out.wav"});
    const RunResult run = RunIn(mDir, all);
    EXPECT_EQ(run.mStatus, 0) << run.mErr;
    Audio audio = ReadAudio(mDir / "out.wav");
    fs::remove(mDir / "out.wav");
    return audio.mSamples;
  };
  const auto withSettings = [](std::vector<std::string> args, const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) args.insert(args.end(), {"--set", setting});
    return args;
  };
  const std::vector<float> defaults = render({});
  ASSERT_FALSE(defaults.empty());
  for (const ListedPreset& preset : presets) {
    SCOPED_TRACE(preset.mName);
    const std::vector<float> chosen = render({"--preset", preset.mName});
    EXPECT_TRUE(chosen == render(withSettings({}, preset.mSettings)));
    if (&preset != &presets.front()) {
      EXPECT_FALSE(chosen == defaults);
    }
  }
  const auto duck =
      std::find_if(presets.begin(), presets.end(), [](const ListedPreset& p) { return p.mName == "duck"; });
  ASSERT_NE(duck, presets.end());
  std::vector<std::string> onTop = duck->mSettings;
  onTop.push_back("release time=20");
  EXPECT_TRUE(render({"--preset", duck->mName, "--set", "release time=20"}) == render(withSettings({}, onTop)));

  const RunResult unknown = RunIn(mDir, {"--preset", "no such thing", "-o", "out.wav"});
  EXPECT_EQ(unknown.mStatus, 2);  // a usage error
  EXPECT_NE(unknown.mErr.find("--preset no such thing: no such preset"), std::string::npos) << unknown.mErr;
  EXPECT_NE(unknown.mErr.find("\"half duck\""), std::string::npos) << unknown.mErr;
  EXPECT_EQ(RunIn(mDir, {"--preset", ""}).mStatus, 2);
  EXPECT_TRUE(Others({}).empty());
}

// Every refusal: a non-zero status, one line naming the file (or option)
// and the reason, no output file and no temporary left behind, the inputs
// untouched.
TEST_F(RenderCommand, ErrorsNameTheFileAndReason) {
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(2000, 0.25f));
  WriteBytes(mDir / "notes.mid", MidiFile({0x00, 0x90, 0x3C, 0x64}));
  WriteBytes(mDir / "bad.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                3, 0x00, 0x90, 0x3C});
  WriteBytes(mDir / "noise.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  WriteAudio(mDir / "five.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 5, std::vector<float>(50, 0.0f));
  fs::create_directory(mDir / "adir");
  ASSERT_EQ(mkfifo((mDir / "fifo").c_str(), 0644), 0);  // nobody writes it: opening it would wait for good
  fs::create_symlink("in.wav", mDir / "link.wav");
  fs::create_hard_link(mDir / "notes.mid", mDir / "hard.mid");
  const std::string inputBefore = ReadText(mDir / "in.wav");
  const std::vector<std::string> files = {"in.wav", "notes.mid", "bad.mid", "noise.wav", "five.wav", "adir", "fifo",
                                          "link.wav", "hard.mid"};

  struct Case {
    std::vector<std::string> mArgs;
    std::string mError;
  } cases[] = {
      {{"missing.wav", "-o", "out.wav"}, "quillon-render: missing.wav: No such file or directory"},
      {{"noise.wav", "-o", "out.wav"}, "quillon-render: noise.wav: Format not recognised"},
      {{"five.wav", "-o", "out.wav"}, "quillon-render: five.wav: has 5 channels (mono or stereo expected)"},
      {{"adir", "-o", "out.wav"}, "quillon-render: adir: is a directory"},
      {{"fifo", "-o", "out.wav"}, "quillon-render: fifo: not a regular file"},
      {{"in.wav", "-m", "fifo", "-o", "out.wav"}, "quillon-render: fifo: not a regular file"},
      {{"in.wav", "-m", "notes.mid", "-o", ""}, "quillon-render: --output: is empty; give a file name (see --help)"},
      {{"", "-m", "notes.mid"}, "quillon-render: INPUT: is empty; give a file name (see --help)"},
      {{"in.wav", "-m", "", "-o", "out.wav"}, "quillon-render: --midi: is empty; give a file name (see --help)"},
      {{"in.wav", "-m", "notes.mid", "-o", "out.wav", "--plot", ""},
       "quillon-render: --plot: is empty; give a file name (see --help)"},
      {{"in.wav", "-m", "nothere.mid", "-o", "out.wav"}, "quillon-render: nothere.mid: No such file or directory"},
      {{"in.wav", "-m", "bad.mid", "-o", "out.wav"},
       "quillon-render: bad.mid: malformed MIDI file: track 1 ends inside a channel message (byte 25)"},
      {{"in.wav", "-m", "notes.mid", "-o", "no/such/dir/out.wav"},
       "quillon-render: no/such/dir/out.wav: folder no/such/dir: No such file or directory"},
      {{"in.wav", "-m", "notes.mid", "-o", "adir"}, "quillon-render: adir: exists and is not a regular file"},
      {{"in.wav", "-m", "notes.mid", "-o", "in.wav"}, "quillon-render: in.wav: is an input of this render"},
      {{"in.wav", "-m", "notes.mid", "-o", "./notes.mid"}, "quillon-render: ./notes.mid: is an input of this render"},
      {{"in.wav", "-m", "notes.mid", "-o", "link.wav"}, "quillon-render: link.wav: is an input of this render"},
      {{"in.wav", "-m", "notes.mid", "-o", "hard.mid"}, "quillon-render: hard.mid: is an input of this render"},
      {{"in.wav", "-m", "notes.mid", "-o", "adir/../in.wav"},
       "quillon-render: adir/../in.wav: is an input of this render"},
      {{"in.wav", "-o", "out.ogg", "-b", "16"}, "quillon-render: out.ogg: '.ogg' files hold compressed audio"},
      {{"in.wav", "-o", "out.flac", "-b", "32"}, "quillon-render: out.flac: '.flac' files cannot hold 32-bit"},
      {{"in.wav", "-o", "out.flac", "--float"}, "quillon-render: out.flac: '.flac' files cannot hold 32-bit float"},
      {{"in.wav", "-o", "out.wav", "--quality", "0.5"},
       "quillon-render: --quality: is for Ogg Vorbis, Opus and MP3 output (ogg, opus, mp3); out.wav is not one"},
      {{"in.wav", "-m", "notes.mid", "-o", "out.xyz"}, "quillon-render: out.xyz: unknown output format '.xyz'"},
      {{"in.wav", "-m", "notes.mid", "-o", "out.wav", "--set", "attack=5"},
       "quillon-render: --set \"attack=5\": unknown parameter \"attack\"; valid: attack time, decay time"},
      {{"in.wav", "-m", "notes.mid", "-o", "out.wav", "--set", "inverse=maybe"},
       "quillon-render: --set \"inverse=maybe\": \"maybe\" is not a value of \"inverse\"; valid: a number from 0 "
       "to 1, or off, on, on/off"},
      {{"in.wav", "-m", "notes.mid", "-o", "out.wav", "--set", "attack time=2000"},
       "2000 is outside the range of \"attack time\""},
      {{"in.wav", "-m", "notes.mid", "-o", "out.wav", "--block", "0"},
       "quillon-render: --block 0: must be from 1 to 4096 frames"},
      {{"in.wav", "-m", "notes.mid", "-o", "out.wav", "--block", "4097"},
       "quillon-render: --block 4097: must be from 1 to 4096 frames"},
      {{"in.wav", "-o", "out.wav", "--block", "many"}, "quillon-render: "},
      {{"in.wav", "-o", "out.wav", "--component", "nowhere.component"},
       "quillon-render: nowhere.component: No such file or directory"},
      {{"in.wav", "-o", "out.wav", "--component", "adir"},
       "quillon-render: adir: not a component bundle (no Contents/Info.plist)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mArgs[0] + " " + c.mArgs.back());
    const RunResult run = RunIn(mDir, c.mArgs);
    EXPECT_NE(run.mStatus, 0);
    EXPECT_EQ(run.mErr.rfind(c.mError, 0) == 0 || run.mErr.find(c.mError) != std::string::npos, true)
        << run.mErr;
    EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), 1) << run.mErr;
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(mDir)) {
      const std::string name = entry.path().filename().string();
      if (std::find(files.begin(), files.end(), name) == files.end()) leftovers.push_back(name);
    }
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
  }
  EXPECT_EQ(ReadText(mDir / "in.wav"), inputBefore);
}

// A usage error exits with 2 and names the program and the option, before
// anything is read or written; --version and --help exit with 0.
TEST_F(RenderCommand, UsageErrorsVersionAndHelp) {
  const struct {
    std::vector<std::string> mArgs;
    std::string mError;
  } cases[] = {
      {{"--bogus"}, "quillon-render: The following argument was not expected: --bogus (see --help)\n"},
      {{"-b", "8"}, "quillon-render: --bits: must be 16, 24 or 32 (see --help)\n"},
      {{"--float", "-b", "16"}, "quillon-render: --bits excludes --float (see --help)\n"},
      {{"--quality", "2"}, "quillon-render: --quality: must be from 0 (smallest file) to 1 (best)\n"},
      {{"--quality", "nan"}, "quillon-render: --quality: must be from 0 (smallest file) to 1 (best)\n"},
      {{"--quality", "-1"}, "quillon-render: --quality: must be from 0 (smallest file) to 1 (best)\n"},
      {{"--block", "0"}, "quillon-render: --block 0: must be from 1 to 4096 frames\n"},
      {{"-"}, "quillon-render: -: audio from standard input needs -o FILE (or -o - for standard output)\n"},
      {{"--set", "attack=5"}, "quillon-render: --set \"attack=5\": unknown parameter \"attack\"; valid: "},
      {{"--preset", "nope"}, "quillon-render: --preset nope: no such preset; the presets are \"init\", "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mArgs[0]);
    const RunResult run = RunIn(mDir, c.mArgs);
    EXPECT_EQ(run.mStatus, 2);
    EXPECT_EQ(run.mErr.substr(0, c.mError.size()), c.mError);
    EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), 1) << run.mErr;
    EXPECT_EQ(run.mOut, "");
  }
  const RunResult version = RunIn(mDir, {"--version"});
  EXPECT_EQ(version.mStatus, 0);
  EXPECT_EQ(version.mOut, "quillon-render 1.0.0\n");
  const RunResult help = RunIn(mDir, {"--help"});
  EXPECT_EQ(help.mStatus, 0);
  EXPECT_EQ(help.mErr, "");
  for (const char* option : {"--version", "-q, --quiet", "-b, --bits BITS", "--float", "--quality Q", "--no-dither",
                             "-s, --set NAME=VALUE", "Exit status: 0 done, 1 an error in the run, 2 a usage error"})
    EXPECT_NE(help.mOut.find(option), std::string::npos) << option;
  std::istringstream lines(help.mOut);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 100u) << line;
    EXPECT_EQ(line.find_first_of("{}"), std::string::npos) << "parser syntax in: " << line;
    EXPECT_EQ(line.find("=512"), std::string::npos) << line;
  }
  EXPECT_TRUE(Others({}).empty());
}

// A bundle whose executable is missing or is not a loadable shared object is
// reported for what it is, not as lacking its entry.
TEST_F(RenderCommand, BundleExecutableProblemsAreNamed) {
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(200, 0.25f));
  const fs::path plist = fs::path(QUILLON_BINARY_DIR) / "component/Quillon.component/Contents/Info.plist";
  std::vector<unsigned char> relocatable(64, 0);  // an ELF header of an object file
  const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(ident), std::end(ident), relocatable.begin());
  relocatable[16] = 1;  // ET_REL
  const struct {
    const char* mName;
    std::function<void(const fs::path&)> mMake;  // makes Contents/MacOS/Quillon, or not
    std::string mError;
  } cases[] = {
      {"missing", [](const fs::path&) {}, "the bundle's executable Contents/MacOS/Quillon is missing"},
      {"text", [](const fs::path& exe) { WriteBytes(exe, {'h', 'i', '\n'}); },
       "the bundle's executable Contents/MacOS/Quillon is not a shared object (not an ELF file)"},
      {"object", [&](const fs::path& exe) { WriteBytes(exe, relocatable); },
       "the bundle's executable Contents/MacOS/Quillon is an ELF file but not a shared object"},
      {"program", [](const fs::path& exe) { fs::copy_file("/bin/true", exe); },
       "the bundle's executable Contents/MacOS/Quillon cannot be loaded: "},
      {"folder", [](const fs::path& exe) { fs::create_directory(exe); },
       "the bundle's executable Contents/MacOS/Quillon is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const fs::path bundle = mDir / (std::string(c.mName) + ".component");
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::copy_file(plist, bundle / "Contents" / "Info.plist");
    c.mMake(bundle / "Contents" / "MacOS" / "Quillon");
    const RunResult run = RunIn(mDir, {"in.wav", "-o", "out.wav", "--component", bundle.filename().string()});
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErr.rfind("quillon-render: " + bundle.filename().string() + ": " + c.mError, 0), 0u) << run.mErr;
    EXPECT_FALSE(fs::exists(mDir / "out.wav"));
  }
}

// A render ended by a signal removes its temporary file and leaves an
// existing output as it was, whichever signal it is; a signal ignored from
// the start (a nohup run) stays ignored.  The audio comes through a pipe the
// test holds open, so the render goes on until the test ends it.
TEST_F(RenderCommand, InterruptedRenderLeavesNoPartialFile) {
  const auto writing = [&] {
    for (const auto& entry : fs::directory_iterator(mDir))
      if (entry.path().filename().string().rfind(".out.wav.", 0) == 0) return true;
    return false;
  };
  struct Case {
    int mSignal;
    bool mIgnoredAtStart;
  };
  for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGUSR1, false},
                       Case{SIGPIPE, false}, Case{SIGHUP, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.mSignal)) + (c.mIgnoredAtStart ? ", ignored at start" : ""));
    WriteBytes(mDir / "out.wav", {'o', 'l', 'd'});
    InputPipe input;
    ASSERT_TRUE(input.Put(WavHeader(44100, 1, 44100 * 60)));
    ASSERT_TRUE(input.Put(std::vector<uint8_t>(8192, 0x10)));
    SpawnSetup setup;
    setup.mStdin = input.mRead;
    setup.mIgnoredSignal = c.mIgnoredAtStart ? c.mSignal : 0;
    const pid_t pid = Spawn({"-", "-o", "out.wav"}, mDir, setup);
    input.CloseRead();
    bool sawTemporary = false;
    while (!(sawTemporary = writing()) && waitpid(pid, nullptr, WNOHANG) == 0) std::this_thread::yield();
    ASSERT_TRUE(sawTemporary) << "the render never started writing";
    kill(pid, c.mSignal);
    if (c.mIgnoredAtStart) {
      // An ignored signal is dropped when sent; a handled one would end the
      // program before it reads the end of its input.
      input.CloseWrite();
      const RunResult run = Finish(pid, mDir);
      EXPECT_EQ(run.mStatus, 0) << run.mErr;
      EXPECT_NE(ReadText(mDir / "out.wav"), "old");
    } else {
      const RunResult run = Finish(pid, mDir);
      EXPECT_EQ(run.mStatus, 128 + c.mSignal) << run.mOut << run.mErr;
      EXPECT_EQ(ReadText(mDir / "out.wav"), "old");
    }
    EXPECT_TRUE(Others({"out.wav"}).empty()) << Others({"out.wav"}).front();
  }
}

// Audio from standard input: a file piped in renders as the file itself
// does, a stream that does not say its length renders to its end, and the
// standard output stays clean when the audio goes to a file.
TEST_F(RenderCommand, InputFromStandardInput) {
  std::vector<float> samples(2 * 4410);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples);
  WriteBytes(mDir / "silent.mid", MidiFile({}));
  const std::vector<std::string> gate = {"-m", "silent.mid", "-s", "inverse=on"};  // unity gain
  ASSERT_EQ(RunIn(mDir, Args({"in.wav", "-o", "from-file.wav"}, gate)).mStatus, 0);
  const std::string file = ReadText(mDir / "in.wav");
  const std::string body = file.substr(44);

  struct Case {
    const char* mName;
    std::vector<uint8_t> mBytes;
  } cases[] = {
      {"the file piped in", std::vector<uint8_t>(file.begin(), file.end())},
      {"a stream of unknown length", WavHeader(44100, 2, 0xFFFFFFFFu)},
  };
  cases[1].mBytes.insert(cases[1].mBytes.end(), body.begin(), body.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    InputPipe input;
    SpawnSetup setup;
    setup.mStdin = input.mRead;
    const pid_t pid = Spawn(Args({"-", "-o", "piped.wav"}, gate), mDir, setup);
    input.CloseRead();
    ASSERT_TRUE(input.Put(c.mBytes));
    input.CloseWrite();
    const RunResult run = Finish(pid, mDir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_EQ(run.mOut, "");
    EXPECT_NE(run.mErr.find("Rendered 4410 frames"), std::string::npos) << run.mErr;
    EXPECT_EQ(ReadText(mDir / "piped.wav"), ReadText(mDir / "from-file.wav"));
    fs::remove(mDir / "piped.wav");
  }
  // A stream of unknown length has no length for the picture: the largest
  // size, or the one sox writes to a pipe (0x7FFFF000 bytes).
  for (const uint32_t frames : {0xFFFFFFFFu, 0x7FFFF000u / 4}) {
    InputPipe input;
    SpawnSetup setup;
    setup.mStdin = input.mRead;
    const pid_t pid = Spawn({"-", "-o", "piped.wav", "--plot", "p.png"}, mDir, setup);
    input.CloseRead();
    ASSERT_TRUE(input.Put(WavHeader(44100, 2, frames)));
    input.CloseWrite();
    const RunResult run = Finish(pid, mDir);
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErr, "quillon-render: --plot p.png: needs an input of known length; the stream on standard "
                        "input does not say how long it is\n");
  }
  EXPECT_TRUE(Others({"in.wav", "silent.mid", "from-file.wav"}).empty());
}

// A file redirected into standard input is a file: its header is held to
// its size, so one that declares the size a streaming writer puts in (this
// one a sparse file that really is that long) keeps its length, as it does
// given by path, and the run goes on to the output (refused here, before any
// audio is rendered).
TEST_F(RenderCommand, AFileRedirectedIntoStandardInputKeepsItsLength) {
  constexpr uint32_t kFrames = 0x7FFFF000u / 4;
  WriteBytes(mDir / "long.wav", WavHeader(44100, 2, kFrames));
  fs::resize_file(mDir / "long.wav", 44 + uintmax_t{kFrames} * 4);
  const int file = open((mDir / "long.wav").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  const struct {
    const char* mName;
    std::string mInput;
    int mStdin;
  } cases[] = {{"given by path", "long.wav", -1}, {"redirected into standard input", "-", file}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
    SpawnSetup setup;
    setup.mStdin = c.mStdin;
    const RunResult run = RunIn(mDir, {c.mInput, "-o", "out.xyz", "--plot", "p.png"}, setup);
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErr.rfind("quillon-render: out.xyz: unknown output format '.xyz' (known: wav, ", 0), 0u) << run.mErr;
  }
  close(file);
  EXPECT_TRUE(Others({"long.wav"}).empty());
}

// On a terminal a long render shows a progress line (percent, times, peak,
// clips) and erases it before the closing line; with its messages going to a
// file, the same render writes only the closing line.  Both renders read
// pipes the test keeps feeding until the terminal shows progress.
TEST_F(RenderCommand, ProgressLineOnATerminalOnly) {
  const std::vector<uint8_t> header = WavHeader(44100, 1, 0x30000000u);  // hours: more than the test gives
  const std::vector<uint8_t> audio(8192, 0x40);  // about half full scale
  InputPipe toFile;
  ASSERT_TRUE(toFile.Put(header));
  SpawnSetup setup;
  setup.mStdin = toFile.mRead;
  const pid_t filePid = Spawn({"-", "-o", "file.wav"}, mDir, setup);
  toFile.CloseRead();

  InputPipe toTerminal;
  ASSERT_TRUE(toTerminal.Put(header));
  int master = -1;
  const pid_t terminalPid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(terminalPid, 0);
  if (terminalPid == 0) {
    if (chdir(mDir.c_str()) != 0) _exit(127);
    dup2(toTerminal.mRead, 0);
    std::string exe = QUILLON_RENDER_EXE;
    std::string args[] = {"-", "-o", "terminal.wav"};
    char* argv[] = {exe.data(), args[0].data(), args[1].data(), args[2].data(), nullptr};
    execv(exe.c_str(), argv);
    _exit(127);
  }
  toTerminal.CloseRead();
  std::string shown;
  const auto readSome = [&] {
    char buffer[512];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) shown.append(buffer, static_cast<size_t>(got));
    return got > 0;
  };
  // Feed both renders alike while watching the terminal.
  while (shown.find(" clips") == std::string::npos) {
    pollfd fds[] = {{master, POLLIN, 0}, {toTerminal.mWrite, POLLOUT, 0}};
    ASSERT_GT(poll(fds, 2, -1), 0);
    if ((fds[0].revents & POLLIN) != 0) {
      ASSERT_TRUE(readSome()) << shown;
    } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      FAIL() << "the render ended: " << shown;
    }
    if ((fds[1].revents & POLLOUT) != 0) {
      ASSERT_TRUE(toTerminal.Put(audio) && toFile.Put(audio));
    }
  }
  toTerminal.CloseWrite();
  toFile.CloseWrite();
  while (readSome()) {  // to the end: the terminal reports an error once the program is gone
  }
  close(master);
  int status = 0;
  waitpid(terminalPid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_TRUE(std::regex_search(
      shown, std::regex("\r +[0-9]+%  [0-9]+:[0-9][0-9] elapsed  [0-9]+:[0-9][0-9] left  peak -[0-9.]+ dBFS  0 clips")))
      << shown;
  const size_t closing = shown.find("Rendered ");
  ASSERT_NE(closing, std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("\r\033[K", closing), closing - 4) << "the line is erased first: " << shown;

  const RunResult file = Finish(filePid, mDir);
  EXPECT_EQ(file.mStatus, 0);
  EXPECT_EQ(file.mErr.find('\r'), std::string::npos) << file.mErr;
  EXPECT_EQ(file.mErr.rfind("No --midi given: shaping standard input with the built-in note pattern\nRendered ", 0), 0u)
      << file.mErr;
  EXPECT_EQ(std::count(file.mErr.begin(), file.mErr.end(), '\n'), 2) << file.mErr;
}

// The amplitude of the `hz` component of one channel of interleaved stereo
// (Goertzel over the whole signal, a whole number of cycles).
double Amplitude(const std::vector<float>& stereo, int channel, double hz, int rate) {
  const size_t n = stereo.size() / 2;
  const double w = 2.0 * M_PI * hz / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = stereo[2 * i + channel] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w);
  const double im = s2 * std::sin(w);
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

// -b and --float choose the sample format.  A 16-bit render of a quiet sine
// (1.5 steps of 16 bits) gets TPDF dither: its error against the float
// render is noise of half a step RMS, without the harmonics that plain
// rounding (--no-dither) makes; the same render gives the same bytes, also
// in other blocks.
TEST_F(RenderCommand, SampleFormatsAndDither) {
  constexpr int kRate = 48000;
  constexpr double kStep = 1.0 / 32768.0;
  std::vector<float> sine(kRate);
  for (int i = 0; i < kRate; ++i) sine[i] = static_cast<float>(1.5 * kStep * std::sin(2.0 * M_PI * 1000.0 * i / kRate));
  WriteAudio(mDir / "quiet.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, sine);
  WriteBytes(mDir / "silent.mid", MidiFile({}));
  const std::vector<std::string> unity = {"-m", "silent.mid", "-s", "inverse=on", "-q"};
  const struct {
    std::vector<std::string> mArgs;
    int mFormat;
  } runs[] = {
      {{"-o", "float.wav", "--float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {{"-o", "dither.wav", "-b", "16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {{"-o", "again.wav", "-b", "16", "--block", "37"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {{"-o", "plain.wav", "-b", "16", "--no-dither"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {{"-o", "deep.flac", "-b", "24"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {{"-o", "int.aiff", "-b", "32"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_32},
  };
  for (const auto& r : runs) {
    std::vector<std::string> args = {"quiet.wav"};
    args.insert(args.end(), r.mArgs.begin(), r.mArgs.end());
    args.insert(args.end(), unity.begin(), unity.end());
    const RunResult run = RunIn(mDir, args);
    ASSERT_EQ(run.mStatus, 0) << r.mArgs[1] << ": " << run.mErr;
    EXPECT_EQ(run.mErr, "");
    EXPECT_EQ(ReadAudio(mDir / r.mArgs[1]).mInfo.format, r.mFormat) << r.mArgs[1];
  }
  EXPECT_EQ(ReadText(mDir / "dither.wav"), ReadText(mDir / "again.wav"));

  const Audio exact = ReadAudio(mDir / "float.wav");
  ASSERT_EQ(exact.mSamples.size(), 2u * kRate);
  for (int i = 0; i < kRate; i += 997) EXPECT_FLOAT_EQ(exact.mSamples[2 * i], sine[i]);
  struct Measured {
    double mErrorRms = 0.0;   // in steps
    double mErrorMean = 0.0;
    double mWorstHarmonic = 0.0;  // largest of the 3rd, 5th and 7th against the fundamental
  };
  const auto measure = [&](const char* name) {
    const Audio audio = ReadAudio(mDir / name);
    Measured m;
    EXPECT_EQ(audio.mSamples.size(), exact.mSamples.size());
    if (audio.mSamples.size() != exact.mSamples.size()) return m;
    for (size_t i = 0; i < audio.mSamples.size(); ++i) {
      const double error = (audio.mSamples[i] - exact.mSamples[i]) / kStep;
      m.mErrorRms += error * error;
      m.mErrorMean += error;
    }
    const double count = static_cast<double>(audio.mSamples.size());
    m.mErrorRms = std::sqrt(m.mErrorRms / count);
    m.mErrorMean /= count;
    const double fundamental = Amplitude(audio.mSamples, 0, 1000.0, kRate);
    for (double harmonic : {3000.0, 5000.0, 7000.0})
      m.mWorstHarmonic = std::max(m.mWorstHarmonic, Amplitude(audio.mSamples, 0, harmonic, kRate) / fundamental);
    return m;
  };
  const Measured dithered = measure("dither.wav");
  const Measured plain = measure("plain.wav");
  // Rounding's own error (1/12 step squared) and the triangular noise (1/6).
  EXPECT_NEAR(dithered.mErrorRms, 0.5, 0.03);
  EXPECT_NEAR(dithered.mErrorMean, 0.0, 0.02);
  EXPECT_LT(dithered.mWorstHarmonic, 0.01) << "dithered: harmonics above -40 dB";
  EXPECT_GT(plain.mWorstHarmonic, 0.03) << "plain rounding of so quiet a sine distorts it";

  // --quality reaches the encoder: the best Ogg Vorbis takes more bytes.
  for (const char* q : {"0", "1"}) {
    const RunResult run = RunIn(mDir, {"-o", std::string("q") + q + ".ogg", "--quality", q, "-q"});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
  }
  EXPECT_GT(fs::file_size(mDir / "q1.ogg"), 2 * fs::file_size(mDir / "q0.ogg"));
}

// A picture that cannot be written fails the run before the audio is put
// in place: the old output stays (here the picture is over the file-size
// limit the audio is under).
TEST_F(RenderCommand, AFailedPictureLeavesTheOldOutput) {
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(4000, 0.25f));
  WriteBytes(mDir / "old.wav", {'o', 'l', 'd'});
  const RunResult run = RunIn(mDir, {"in.wav", "-o", "old.wav", "--plot", "p.png", "--plot-size", "8000x4000", "-q"},
                              {-1, 64 * 1024});
  EXPECT_EQ(run.mStatus, 1);
  EXPECT_EQ(run.mErr.rfind("quillon-render: p.png: write error: File too large\n", 0), 0u) << run.mErr;
  EXPECT_EQ(ReadText(mDir / "old.wav"), "old");
  EXPECT_TRUE(Others({"in.wav", "old.wav"}).empty()) << Others({"in.wav", "old.wav"}).front();
}

// A link to a file is written through and stays a link, also when it points
// at a file that does not exist yet; the temporary file sits beside the file
// written, and a replaced file keeps its mode.  Whatever else exists at the
// target (a pipe, a device, through a link or not) is refused.
TEST_F(RenderCommand, OutputThroughSymbolicLinks) {
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(2000, 0.25f));
  WriteBytes(mDir / "empty.mid", MidiFile({}));
  fs::create_directory(mDir / "elsewhere");
  WriteBytes(mDir / "elsewhere" / "real.wav", {'o', 'l', 'd'});
  fs::permissions(mDir / "elsewhere" / "real.wav", fs::perms(0640));
  fs::create_symlink("elsewhere/real.wav", mDir / "link.wav");
  fs::create_symlink(mDir / "elsewhere" / "new.wav", mDir / "dangling.wav");
  ASSERT_EQ(mkfifo((mDir / "pipe").c_str(), 0644), 0);
  fs::create_symlink("pipe", mDir / "topipe.wav");
  fs::create_symlink("/dev/null", mDir / "null.wav");
  const std::initializer_list<std::string> mine = {"in.wav",   "empty.mid", "elsewhere", "link.wav", "dangling.wav",
                                                   "pipe", "topipe.wav", "null.wav"};

  for (const char* link : {"link.wav", "dangling.wav"}) {
    SCOPED_TRACE(link);
    const RunResult run = RunIn(mDir, {"in.wav", "-m", "empty.mid", "-s", "inverse=on", "-o", link});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_TRUE(fs::is_symlink(mDir / link));
    EXPECT_EQ(ReadAudio(mDir / link).mInfo.frames, 1000);
    EXPECT_TRUE(Others(mine).empty()) << Others(mine).front();
  }
  EXPECT_EQ(ReadAudio(mDir / "elsewhere" / "real.wav").mSamples, ReadAudio(mDir / "in.wav").mSamples);
  EXPECT_EQ(fs::status(mDir / "elsewhere" / "real.wav").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_TRUE(fs::is_regular_file(mDir / "elsewhere" / "new.wav"));
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir / "elsewhere"), fs::directory_iterator()), 2);

  for (const char* target : {"topipe.wav", "null.wav", "pipe", "/dev/null"}) {
    SCOPED_TRACE(target);
    const RunResult run = RunIn(mDir, {"in.wav", "-m", "empty.mid", "-o", target});
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErr, "quillon-render: " + std::string(target) + ": exists and is not a regular file\n");
    EXPECT_TRUE(Others(mine).empty()) << Others(mine).front();
  }
}

// "-o -": the finished file goes to the standard output and the messages to
// the error stream; a terminal there is refused before anything is rendered.
TEST_F(RenderCommand, OutputToStandardOutput) {
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(2000, 0.25f));
  WriteBytes(mDir / "empty.mid", MidiFile({}));
  const RunResult run = RunIn(mDir, {"in.wav", "-m", "empty.mid", "-s", "inverse=on", "-o", "-"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_NE(run.mErr.find("Rendered 1000 frames"), std::string::npos) << run.mErr;
  EXPECT_NE(run.mErr.find("to standard output"), std::string::npos) << run.mErr;
  WriteBytes(mDir / "piped.wav", std::vector<uint8_t>(run.mOut.begin(), run.mOut.end()));
  const Audio piped = ReadAudio(mDir / "piped.wav");
  EXPECT_EQ(piped.mInfo.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(piped.mSamples, ReadAudio(mDir / "in.wav").mSamples);
  EXPECT_TRUE(Others({"in.wav", "empty.mid", "piped.wav"}).empty()) << Others({"in.wav", "empty.mid", "piped.wav"}).front();

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  const RunResult onTerminal = RunIn(mDir, {"in.wav", "-m", "empty.mid", "-o", "-"}, {terminal, 0});
  close(terminal);
  close(master);
  EXPECT_EQ(onTerminal.mStatus, 1);
  EXPECT_EQ(onTerminal.mErr, "quillon-render: -: standard output is a terminal; redirect it to a file or a pipe\n");
}

// Names near the usual 255-byte limit: the temporary name is made to fit;
// a name beyond the limit is refused before rendering.
TEST_F(RenderCommand, OutputNamesNearTheLengthLimit) {
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(200, 0.25f));
  const std::string longest = std::string(251, 'n') + ".wav";
  RunResult run = RunIn(mDir, {"in.wav", "-o", longest});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_EQ(ReadAudio(mDir / longest).mInfo.frames, 100);
  EXPECT_TRUE(Others({"in.wav", longest}).empty());

  const std::string tooLong = std::string(252, 'n') + ".wav";
  run = RunIn(mDir, {"in.wav", "-o", tooLong});
  EXPECT_EQ(run.mStatus, 1);
  EXPECT_EQ(run.mErr, "quillon-render: " + tooLong + ": file name too long (256 bytes; at most 255)\n");
  EXPECT_TRUE(Others({"in.wav", longest}).empty());
}

// A MIDI file larger than any real one is refused from its size, before it
// is read (these are sparse files).
TEST_F(RenderCommand, HugeMidiFileIsRefusedFromItsSize) {
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(200, 0.25f));
  const struct {
    uintmax_t mSize;
    std::string mError;
  } cases[] = {
      {uintmax_t{2} << 40, "is 2 TiB (2199023255552 bytes); MIDI files larger than 64 MiB are refused"},
      {(uintmax_t{64} << 20) + 1, "is 64.0 MiB (67108865 bytes); MIDI files larger than 64 MiB are refused"},
  };
  for (const auto& c : cases) {
    { std::ofstream create(mDir / "big.mid"); }
    fs::resize_file(mDir / "big.mid", c.mSize);
    const RunResult run = RunIn(mDir, {"in.wav", "-m", "big.mid", "-o", "out.wav"});
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErr, "quillon-render: big.mid: " + c.mError + "\n");
    EXPECT_TRUE(Others({"in.wav", "big.mid"}).empty());
  }
}

// A note-on about 2.8e14 s ahead (one tick per quarter note at the slowest
// tempo, 62,500 of the longest deltas before it) is far beyond the audio:
// it is dropped, not played at the first frame.
TEST_F(RenderCommand, FarFutureNotesAreDropped) {
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 62500; ++i)
    track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});  // the longest delta, an empty text
  track.insert(track.end(), {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  WriteBytes(mDir / "far.mid", file);
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(2000, 0.25f));

  const RunResult run = RunIn(mDir, Args({"in.wav", "--midi", "far.mid", "-o", "out.wav"}, kGate));
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_NE(run.mErr.find("0 notes"), std::string::npos) << run.mErr;
  const Audio out = ReadAudio(mDir / "out.wav");
  ASSERT_EQ(out.mSamples.size(), 2000u);
  EXPECT_EQ(std::count(out.mSamples.begin(), out.mSamples.end(), 0.0f), 2000);
}

// Every extension the help lists is written and read back in its container
// (Sound Designer II, which needs a second resource file, is not offered);
// the default name keeps such an extension; a rate the container cannot take
// is refused before rendering, naming the limit.
TEST_F(RenderCommand, OutputFormatsByExtension) {
  const RunResult help = RunIn(mDir, {"--help"});
  ASSERT_EQ(help.mStatus, 0);
  const std::string heading = "Output formats, by extension: ";
  const size_t at = help.mOut.find(heading);
  ASSERT_NE(at, std::string::npos) << help.mOut;
  std::vector<std::string> listed;
  std::istringstream names(help.mOut.substr(at + heading.size(), help.mOut.find('.', at) - at - heading.size()));
  for (std::string name; std::getline(names >> std::ws, name, ',');) listed.push_back(name);
  auto isListed = [&listed](const std::string& ext) {
    return std::find(listed.begin(), listed.end(), ext) != listed.end();
  };
  EXPECT_FALSE(isListed("sd2"));

  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, std::vector<float>(9600, 0.25f));
  const struct {
    const char* mExtension;
    int mMajor;
    bool mEverywhere;  // false: only where libsndfile has the codec
  } formats[] = {
      {"wav", SF_FORMAT_WAV, true},   {"aiff", SF_FORMAT_AIFF, true}, {"aifc", SF_FORMAT_AIFF, true},
      {"flac", SF_FORMAT_FLAC, true}, {"ogg", SF_FORMAT_OGG, true},   {"oga", SF_FORMAT_OGG, true},
      {"caf", SF_FORMAT_CAF, true},   {"w64", SF_FORMAT_W64, true},   {"rf64", SF_FORMAT_RF64, true},
      {"au", SF_FORMAT_AU, true},     {"opus", SF_FORMAT_OGG, false}, {"mp3", SF_FORMAT_MPEG, false},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.mExtension);
    if (!isListed(f.mExtension)) {
      EXPECT_FALSE(f.mEverywhere) << "not listed";
      continue;
    }
    const std::string name = std::string("out.") + f.mExtension;
    const RunResult run = RunIn(mDir, {"in.wav", "-o", name});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    const Audio out = ReadAudio(mDir / name);
    EXPECT_EQ(out.mInfo.format & SF_FORMAT_TYPEMASK, f.mMajor);
    EXPECT_EQ(out.mInfo.channels, 2);
    EXPECT_GT(out.mInfo.frames, 0);
    fs::remove(mDir / name);
  }

  WriteAudio(mDir / "song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, std::vector<float>(8820, 0.25f));
  RunResult run = RunIn(mDir, {"song.ogg"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_EQ(ReadAudio(mDir / "song-quillon.ogg").mInfo.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);

  WriteAudio(mDir / "high.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 768000, 2, std::vector<float>(200, 0.25f));
  run = RunIn(mDir, {"high.wav", "-o", "high.ogg"});
  EXPECT_EQ(run.mStatus, 1);
  EXPECT_EQ(run.mErr.rfind("quillon-render: high.ogg: '.ogg' files take at most ", 0), 0u) << run.mErr;
  EXPECT_NE(run.mErr.find(" Hz (this render is at 768000 Hz)\n"), std::string::npos) << run.mErr;
  // The Akai MPC 2000 header keeps the rate in 16 bits: a higher rate would
  // be cut, not written, so it is refused.
  if (isListed("mpc")) {
    run = RunIn(mDir, {"high.wav", "-o", "high.mpc"});
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErr, "quillon-render: high.mpc: '.mpc' files take at most 65535 Hz (this render is at 768000 Hz)\n");
  }
  EXPECT_TRUE(Others({"in.wav", "song.ogg", "song-quillon.ogg", "high.wav"}).empty());
}

// NaN and infinite input samples reach the plug-in as 0, whatever the output
// format, and the summary counts them; a write the file system refuses is
// reported in libsndfile's own words.
TEST_F(RenderCommand, NonFiniteSamplesAndWriteErrors) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  WriteAudio(mDir / "odd.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, {0.5f, nan, inf, -inf, 0.25f, -0.25f});
  for (const char* name : {"out.flac", "out.wav"}) {
    SCOPED_TRACE(name);
    const RunResult run = RunIn(mDir, {"odd.wav", "-s", "inverse=on", "-o", name});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_NE(run.mErr.find(", 3 input samples that were NaN or infinite set to 0, in "), std::string::npos)
        << run.mErr;
    const Audio out = ReadAudio(mDir / name);
    ASSERT_EQ(out.mSamples.size(), 6u);
    const float expected[] = {0.5f, 0.0f, 0.0f, 0.0f, 0.25f, -0.25f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out.mSamples[i], expected[i], 1e-6) << i;
  }

  std::vector<float> noise(88200);  // does not compress below the limit
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<float>((i * 2654435761u) % 65536) / 65536.0f - 0.5f;
  WriteAudio(mDir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, noise);
  for (const char* name : {"limited.wav", "limited.flac"}) {
    SCOPED_TRACE(name);
    const RunResult run = RunIn(mDir, {"in.wav", "-o", name, "--quiet"}, {-1, 16384});  // the error alone
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErr, "quillon-render: " + std::string(name) + ": write error: System error : File too large\n");
    EXPECT_TRUE(Others({"odd.wav", "in.wav", "out.flac", "out.wav"}).empty());
  }
}

// Packed 16- and 24-bit files in either byte order (WAV little-endian, AIFF
// big-endian), mono or stereo, come back sample for sample at unity gain,
// full scale and the most negative step included.
TEST_F(RenderCommand, PackedPcmInBothByteOrdersAtUnityGain) {
  std::vector<float> ramp;
  for (int i = 0; i < 4000; ++i) ramp.push_back(static_cast<float>(std::sin(0.01 * i) * 0.999));
  ramp.insert(ramp.end(), {-1.0f, 0.5f, -0.5f, 0.0f});
  const struct {
    const char* mIn;
    int mFormat;
    int mChannels;
    const char* mOut;
  } cases[] = {
      {"in16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "out16.aiff"},
      {"in24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, "out24.wav"},
      {"in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, "out24.caf"},
      {"in16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, "out16.w64"},
  };
  WriteBytes(mDir / "empty.mid", MidiFile({}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mIn);
    WriteAudio(mDir / c.mIn, c.mFormat, 44100, c.mChannels, ramp);
    const RunResult run = RunIn(mDir, {c.mIn, "-m", "empty.mid", "-s", "inverse=on", "-o", c.mOut});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    const Audio in = ReadAudio(mDir / c.mIn);
    const Audio out = ReadAudio(mDir / c.mOut);
    EXPECT_EQ(out.mInfo.format & SF_FORMAT_SUBMASK, c.mFormat & SF_FORMAT_SUBMASK);
    ASSERT_EQ(out.mInfo.frames, in.mInfo.frames);
    int wrong = 0;
    for (sf_count_t i = 0; i < in.mInfo.frames; ++i)
      for (int ch = 0; ch < 2; ++ch)
        wrong += out.mSamples[2 * i + ch] != in.mSamples[i * c.mChannels + (c.mChannels == 2 ? ch : 0)];
    EXPECT_EQ(wrong, 0);
  }
}
