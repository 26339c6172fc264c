// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-editor as a live instrument effect, run as a musician runs it: a
// JACK server of the test's own on the dummy backend, the program as a JACK
// client under a private Xvfb, and a JACK client of the test's that plays a
// known signal and notes into it and records what comes back.  What comes
// back equals quillon-render on the same signal and notes, sample for
// sample, once the graph's latency is found.  Then the endings: a server or
// a display that goes away, a window killed or closed, a signal; and the
// computer keyboard playing the gate.

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PrivateDisplay.h"
#include "tests/support/SpawnTo.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr int kSignalFrames = 96000;                  // 2 s; the last release ends well before
constexpr int kRecordFrames = kSignalFrames + 4 * 512;  // room for the graph's latency
// Envelope settings both programs get: short attack and release, so every
// note ends within the signal and the plug-in is idle again after it.
const std::vector<std::string> kSettings = {"--set", "attack time=5", "--set", "decay time=20", "--set",
                                            "sustain level=60", "--set", "release time=40"};

struct Note {
  int frame;
  uint8_t status, data1, data2;
};
// At 120 bpm and 480 ticks a quarter a tick is 50 frames: every note falls on
// a whole frame, most of them inside a period.
const std::vector<Note> kNotes = {{12000, 0x90, 60, 100}, {30050, 0x80, 60, 0}, {45000, 0x90, 64, 90},
                                  {45000, 0x90, 67, 70},  {60000, 0x80, 64, 0}, {61450, 0x80, 67, 0}};

float SignalLeft(int n) { return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * n / kRate)); }
float SignalRight(int n) { return 0.3f * (static_cast<float>(n % 97) / 97.0f - 0.5f); }

// The exit status, 128 + N for signal N, or -1 when it did not end in time.
int Wait(pid_t pid, std::chrono::milliseconds limit = 15000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Audio {
  int frames = 0, channels = 0, rate = 0;
  std::vector<float> samples;
};

Audio ReadAudio(const fs::path& path) {
  Audio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return audio;
  audio.frames = static_cast<int>(info.frames);
  audio.channels = info.channels;
  audio.rate = info.samplerate;
  audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, audio.samples.data(), info.frames);
  sf_close(file);
  return audio;
}

void WriteSignal(const fs::path& path) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> samples(2 * kSignalFrames);
  for (int n = 0; n < kSignalFrames; ++n) {
    samples[2 * n] = SignalLeft(n);
    samples[2 * n + 1] = SignalRight(n);
  }
  sf_writef_float(file, samples.data(), kSignalFrames);
  sf_close(file);
}

// kNotes as a Standard MIDI File: 480 ticks a quarter, 120 bpm.
void WriteNotes(const fs::path& path) {
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  int tick = 0;
  for (const Note& note : kNotes) {
    int delta = note.frame / 50 - tick;
    tick = note.frame / 50;
    uint8_t bytes[4];
    int count = 0;
    bytes[count++] = static_cast<uint8_t>(delta & 0x7F);
    while (delta >>= 7) bytes[count++] = static_cast<uint8_t>(0x80 | (delta & 0x7F));
    for (int i = count - 1; i >= 0; --i) track.push_back(bytes[i]);
    track.insert(track.end(), {note.status, note.data1, note.data2});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k',
                               static_cast<uint8_t>(track.size() >> 24), static_cast<uint8_t>(track.size() >> 16),
                               static_cast<uint8_t>(track.size() >> 8), static_cast<uint8_t>(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
}

// The test's own JACK client: out_l, out_r and midi_out feed the program,
// in_l and in_r take what it plays.  Each round plays the signal and the
// notes from its first period on and records kRecordFrames frames.
class PlayerClient {
public:
  ~PlayerClient() {
    if (mClient) jack_client_close(mClient);
  }

  bool Open(const std::string& server) {
    for (int tries = 0; tries < 100 && !mClient; ++tries) {
      jack_status_t status{};
      mClient = jack_client_open("player", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                 &status, server.c_str());
      if (!mClient) std::this_thread::sleep_for(50ms);
    }
    if (!mClient) return false;
    mOutL = jack_port_register(mClient, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    mOutR = jack_port_register(mClient, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    mMidi = jack_port_register(mClient, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    mInL = jack_port_register(mClient, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    mInR = jack_port_register(mClient, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    mRecL.assign(kRecordFrames, 0.0f);
    mRecR.assign(kRecordFrames, 0.0f);
    jack_set_process_callback(mClient, &PlayerClient::Process, this);
    return jack_activate(mClient) == 0;
  }

  // Wires both ways once the program's client is active (its ports exist
  // before that, but take no connection).
  bool ConnectTo(const std::string& other) {
    const std::string me = jack_get_client_name(mClient);
    const std::pair<std::string, std::string> links[] = {
        {me + ":out_l", other + ":in_l"},   {me + ":out_r", other + ":in_r"}, {me + ":midi_out", other + ":midi_in"},
        {other + ":out_l", me + ":in_l"}, {other + ":out_r", me + ":in_r"}};
    for (int tries = 0; tries < 300; ++tries) {
      bool all = true;
      for (const auto& [from, to] : links) {
        const int result = jack_connect(mClient, from.c_str(), to.c_str());
        all = all && (result == 0 || result == EEXIST);
      }
      if (all) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // One round; false when it did not finish in time.
  bool PlayRound() {
    mDone = false;
    mArm = true;
    for (int tries = 0; tries < 400 && !mDone; ++tries) std::this_thread::sleep_for(10ms);
    return mDone;
  }

  jack_client_t* Client() { return mClient; }
  const std::vector<float>& Left() const { return mRecL; }
  const std::vector<float>& Right() const { return mRecR; }

private:
  static int Process(jack_nframes_t frames, void* self) {
    static_cast<PlayerClient*>(self)->Period(static_cast<int>(frames));
    return 0;
  }

  void Period(int frames) {
    float* outL = static_cast<float*>(jack_port_get_buffer(mOutL, frames));
    float* outR = static_cast<float*>(jack_port_get_buffer(mOutR, frames));
    void* midi = jack_port_get_buffer(mMidi, frames);
    const float* inL = static_cast<const float*>(jack_port_get_buffer(mInL, frames));
    const float* inR = static_cast<const float*>(jack_port_get_buffer(mInR, frames));
    jack_midi_clear_buffer(midi);
    if (!mRunning && mArm.exchange(false)) {
      mRunning = true;
      mPosition = 0;
    }
    for (int i = 0; i < frames; ++i) {
      const int n = mPosition + i;
      const bool playing = mRunning && n < kSignalFrames;
      outL[i] = playing ? SignalLeft(n) : 0.0f;
      outR[i] = playing ? SignalRight(n) : 0.0f;
      if (mRunning && n < kRecordFrames) {
        mRecL[n] = inL[i];
        mRecR[n] = inR[i];
      }
    }
    if (!mRunning) return;
    for (const Note& note : kNotes) {
      if (note.frame < mPosition || note.frame >= mPosition + frames) continue;
      const uint8_t bytes[3] = {note.status, note.data1, note.data2};
      jack_midi_event_write(midi, static_cast<jack_nframes_t>(note.frame - mPosition), bytes, 3);
    }
    mPosition += frames;
    if (mPosition >= kRecordFrames) {
      mRunning = false;
      mDone = true;
    }
  }

  jack_client_t* mClient = nullptr;
  jack_port_t *mOutL = nullptr, *mOutR = nullptr, *mMidi = nullptr, *mInL = nullptr, *mInR = nullptr;
  std::vector<float> mRecL, mRecR;
  std::atomic<bool> mArm{false};
  std::atomic<bool> mDone{false};
  bool mRunning = false;
  int mPosition = 0;
};

class LivePlaying : public testing::Test {
protected:
  void SetUp() override {
    if (!PrivateDisplay::Ensure()) GTEST_SKIP() << PrivateDisplay::SkipReason();
    char folder[] = "/tmp/quillon-live-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mDir = folder;
    setenv("XDG_STATE_HOME", mDir.c_str(), 1);  // the settings it keeps stay in the test's folder
  }
  void TearDown() override {
    if (mEditor > 0) {
      kill(mEditor, SIGKILL);
      waitpid(mEditor, nullptr, 0);
    }
    StopServer();
    std::error_code ignored;
    if (!mDir.empty()) fs::remove_all(mDir, ignored);
    RemoveServerSemaphores();
  }

  // A client still in a server that went away leaves its semaphores in
  // /dev/shm, named after the server: gone with the test's server.
  void RemoveServerSemaphores() const {
    if (mServer.empty()) return;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/dev/shm", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("jack_sem.", 0) == 0 && name.find("_" + mServer + "_") != std::string::npos)
        fs::remove(entry.path(), ignored);
    }
  }

  // jackd on the dummy backend under a name of the test's own.
  static bool HaveJackd() { return std::system("command -v jackd > /dev/null 2>&1") == 0; }
  bool StartServer() {
    mServer = "quillon-test-" + std::to_string(getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("JACK_DEFAULT_SERVER", mServer.c_str(), 1);
    // Synchronous, with a long client timeout: on a loaded machine the server
    // waits for a late client instead of going on without its period.
    mJackd = SpawnTo({"jackd", "--no-realtime", "--sync", "--timeout", "10000", "-n", mServer, "-d", "dummy", "-r",
                      std::to_string(kRate), "-p", std::to_string(kPeriod)},
                     mDir / "jackd.out", mDir / "jackd.err");
    return mJackd > 0;
  }
  void StopServer() {
    if (mJackd <= 0) return;
    kill(mJackd, SIGTERM);
    Wait(mJackd, 5000ms);
    mJackd = -1;
  }

  void StartEditor(std::vector<std::string> args) {
    args.insert(args.begin(), {QUILLON_EDITOR_EXE, "--component", QUILLON_COMPONENT_DIR});
    mEditor = SpawnTo(args, mDir / "editor.out", mDir / "editor.err");
    ASSERT_GT(mEditor, 0);
  }
  int EndEditor(std::chrono::milliseconds limit = 15000ms) {
    const int status = Wait(mEditor, limit);
    mEditor = -1;
    return status;
  }
  std::string EditorErrors() const { return Slurp(mDir / "editor.err"); }

  // The X window of the program, by its title.
  std::string WindowId() {
    for (int tries = 0; tries < 100; ++tries) {
      const pid_t pid =
          SpawnTo({"xdotool", "search", "--name", "^Quillon$"}, mDir / "xdotool.out", mDir / "xdotool.err");
      Wait(pid, 5000ms);
      const std::string out = Slurp(mDir / "xdotool.out");
      if (!out.empty()) return out.substr(0, out.find('\n'));
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }
  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    Wait(SpawnTo(all, mDir / "xdotool.out", mDir / "xdotool.err"), 5000ms);
  }

  // Frames of 24-bit stereo the recording in progress holds so far (its
  // temporary file beside the target, less a header's worth).
  int64_t RecordedFrames(const std::string& recording) const {
    for (const auto& entry : fs::directory_iterator(mDir)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("." + recording + ".", 0) != 0) continue;
      std::error_code error;
      const auto size = static_cast<int64_t>(fs::file_size(entry.path(), error));
      return error || size < 100 ? 0 : (size - 100) / 6;
    }
    return 0;
  }
  // Waits until the recording holds `frames` frames; false if it never does
  // while the program runs.
  bool WaitForRecorded(const std::string& recording, int64_t frames) {
    for (int tries = 0; tries < 3000; ++tries) {
      if (RecordedFrames(recording) >= frames) return true;
      if (mEditor <= 0 || waitpid(mEditor, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Files the program left beside its recording other than the recording.
  std::vector<std::string> Leftovers(const std::string& recording) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(mDir)) {
      const std::string name = entry.path().filename().string();
      if (name.find(recording) != std::string::npos && name != recording) found.push_back(name);
    }
    return found;
  }

  fs::path mDir;
  std::string mServer;
  pid_t mJackd = -1;
  pid_t mEditor = -1;
};

// Where `expected` (planar left of the render) starts in `recorded`, from
// their first sounding samples.
int Latency(const std::vector<float>& recorded, const std::vector<float>& expected) {
  auto first = [](const std::vector<float>& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i] != 0.0f) return static_cast<int>(i);
    return -1;
  };
  const int r = first(recorded), e = first(expected);
  return r < 0 || e < 0 ? -1 : r - e;
}

// Samples of one round that differ from the render, after its latency.
void ExpectRoundEquals(const PlayerClient& player, const Audio& render, int period) {
  std::vector<float> left(static_cast<std::size_t>(render.frames)), right(left.size());
  for (int i = 0; i < render.frames; ++i) {
    left[i] = render.samples[2 * i];
    right[i] = render.samples[2 * i + 1];
  }
  const int latency = Latency(player.Left(), left);
  ASSERT_GE(latency, 0) << "nothing came back";
  EXPECT_LE(latency, period) << "more than one period of latency";
  int wrong = 0, firstWrong = -1;
  for (int i = 0; i < render.frames && latency + i < kRecordFrames; ++i) {
    if (player.Left()[latency + i] != left[i] || player.Right()[latency + i] != right[i]) {
      if (firstWrong < 0) firstWrong = i;
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "from frame " << firstWrong << " at a latency of " << latency;
}

}  // namespace

// Two rounds of the same signal and notes, the period changed between them
// (as jack_bufsize does): each equals the render, and the program goes on
// until a signal ends it with its recording kept.  It plays without a
// window, where there is no X display at all.
TEST_F(LivePlaying, JackClientPlaysAsTheRenderCommandRenders) {
  if (!HaveJackd()) GTEST_SKIP() << "jackd is not installed (scripts/deps.sh --test)";
  ASSERT_TRUE(StartServer());
  PlayerClient player;
  ASSERT_TRUE(player.Open(mServer)) << Slurp(mDir / "jackd.err");

  std::vector<std::string> args = {"--audio", "jack", "--input", "live", "--no-connect", "--exit-after", "60",
                                   "-o", (mDir / "rec.wav").string(), "--no-gui"};
  args.insert(args.end(), kSettings.begin(), kSettings.end());
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  StartEditor(args);
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(player.ConnectTo("Quillon")) << EditorErrors();

  WriteSignal(mDir / "in.wav");
  WriteNotes(mDir / "notes.mid");
  std::vector<std::string> render = {QUILLON_RENDER_EXE, "--component", QUILLON_COMPONENT_DIR,
                                     (mDir / "in.wav").string(), "--midi", (mDir / "notes.mid").string(),
                                     "-o", (mDir / "expected.wav").string()};
  render.insert(render.end(), kSettings.begin(), kSettings.end());
  ASSERT_EQ(Wait(SpawnTo(render, mDir / "render.out", mDir / "render.err")), 0) << Slurp(mDir / "render.err");
  const Audio expected = ReadAudio(mDir / "expected.wav");
  ASSERT_EQ(expected.frames, kSignalFrames);

  ASSERT_TRUE(player.PlayRound());
  {
    SCOPED_TRACE("period 256");
    ExpectRoundEquals(player, expected, kPeriod);
    if (HasFailure()) ADD_FAILURE() << EditorErrors();
  }
  ASSERT_EQ(jack_set_buffer_size(player.Client(), 512), 0);
  ASSERT_TRUE(player.PlayRound());
  {
    SCOPED_TRACE("period 512");
    ExpectRoundEquals(player, expected, 512);
  }

  kill(mEditor, SIGTERM);
  EXPECT_EQ(EndEditor(), 128 + SIGTERM) << EditorErrors();
  const std::string errors = EditorErrors();
  EXPECT_NE(errors.find("through JACK as client \"Quillon\" (48000 Hz, 256 frames a period)"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("the period is now 512 frames"), std::string::npos) << errors;
  EXPECT_NE(errors.find("no window: the computer keyboard plays no notes"), std::string::npos) << errors;
  const Audio recording = ReadAudio(mDir / "rec.wav");
  EXPECT_EQ(recording.rate, kRate);
  EXPECT_GE(recording.frames, 2 * kRecordFrames);
  EXPECT_TRUE(Leftovers("rec.wav").empty());
}

// By default the program connects itself to the system's playback ports.
// The server goes away under it: it ends, says why, keeps the recording.
TEST_F(LivePlaying, AServerThatGoesAwayEndsTheProgramWithTheRecordingKept) {
  if (!HaveJackd()) GTEST_SKIP() << "jackd is not installed (scripts/deps.sh --test)";
  ASSERT_TRUE(StartServer());
  {
    PlayerClient probe;  // the server is up once a client gets in
    ASSERT_TRUE(probe.Open(mServer)) << Slurp(mDir / "jackd.err");
    StartEditor({"--audio", "jack", "--exit-after", "20", "-o", (mDir / "rec.wav").string()});
    auto connected = [&](const char* ours, const char* system) {
      jack_port_t* port = jack_port_by_name(probe.Client(), ours);
      return port && jack_port_connected_to(port, system);
    };
    for (int tries = 0; tries < 200 && !connected("Quillon:out_r", "system:playback_2"); ++tries)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(connected("Quillon:out_l", "system:playback_1")) << EditorErrors();
    EXPECT_TRUE(connected("Quillon:out_r", "system:playback_2")) << EditorErrors();
    EXPECT_FALSE(connected("Quillon:in_l", "system:capture_1")) << "the demo plays: the inputs are not used";
  }
  ASSERT_TRUE(WaitForRecorded("rec.wav", kRate / 2)) << EditorErrors();
  StopServer();
  EXPECT_EQ(EndEditor(), 3) << EditorErrors();
  EXPECT_NE(EditorErrors().find("the JACK server went away"), std::string::npos) << EditorErrors();
  EXPECT_NE(EditorErrors().find("the recording so far is kept in"), std::string::npos) << EditorErrors();
  const Audio recording = ReadAudio(mDir / "rec.wav");
  EXPECT_GT(recording.frames, kRate / 4);
  EXPECT_TRUE(Leftovers("rec.wav").empty());
}

// No server and no sound device (as on the build machines): the program's
// own clock, said in one line, and the recording still made.  Asked for
// JACK by name, it says there is none.
TEST_F(LivePlaying, WithoutASoundSystemItPlaysOnItsOwnClock) {
  if (fs::exists("/dev/snd/pcmC0D0p")) GTEST_SKIP() << "this machine has a sound device";
  setenv("JACK_DEFAULT_SERVER", "quillon-test-no-such-server", 1);
  StartEditor({"--exit-after", "1", "-o", (mDir / "rec.wav").string()});
  EXPECT_EQ(EndEditor(), 0) << EditorErrors();
  EXPECT_NE(EditorErrors().find("no JACK server and no sound device: playing the demo on the program's own clock"),
            std::string::npos)
      << EditorErrors();
  EXPECT_GT(ReadAudio(mDir / "rec.wav").frames, 0);

  StartEditor({"--audio", "jack", "--exit-after", "1"});
  EXPECT_EQ(EndEditor(), 1);
  EXPECT_NE(EditorErrors().find("no JACK server is running"), std::string::npos) << EditorErrors();

  // The recording goes through the safe output path: a FIFO is refused
  // before anything plays, a link is written through.
  mkfifo((mDir / "fifo.wav").c_str(), 0600);
  StartEditor({"--audio", "none", "--exit-after", "0.5", "-o", (mDir / "fifo.wav").string()});
  EXPECT_EQ(EndEditor(), 1);
  EXPECT_NE(EditorErrors().find("not a regular file"), std::string::npos) << EditorErrors();
  fs::create_symlink("linked.wav", mDir / "link.wav");
  StartEditor({"--audio", "none", "--exit-after", "0.5", "-o", (mDir / "link.wav").string()});
  EXPECT_EQ(EndEditor(), 0) << EditorErrors();
  EXPECT_TRUE(fs::is_symlink(mDir / "link.wav"));
  EXPECT_GT(ReadAudio(mDir / "linked.wav").frames, 0);
}

// Held keys open the gate over a steady tone; the octave keys and keys with
// Control play nothing.  Each step waits for the recording to reach a
// point, so the times the key is down and up are known in frames.
TEST_F(LivePlaying, TheComputerKeyboardPlaysTheGate) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* tone = sf_open((mDir / "tone.wav").c_str(), SFM_WRITE, &info);
  std::vector<float> samples(44100, 0.5f);
  sf_writef_float(tone, samples.data(), 44100);
  sf_close(tone);

  constexpr int kRecRate = 44100;
  StartEditor({"--audio", "none", "--input", (mDir / "tone.wav").string(), "--exit-after", "60", "-o",
               (mDir / "rec.wav").string(), "--set", "attack time=0", "--set", "decay time=0", "--set",
               "sustain level=100", "--set", "release time=0"});
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitForRecorded("rec.wav", kRecRate / 4)) << EditorErrors();
  // Typed as a user types: the window has the focus and the pointer is over
  // the editor, which passes up the keys it does not take.
  Xdotool({"mousemove", "--window", window, "200", "200"});
  Xdotool({"windowfocus", "--sync", window});
  Xdotool({"key", "x", "ctrl+a"});
  const int64_t beforeKey = RecordedFrames("rec.wav") + kRecRate / 4;
  ASSERT_TRUE(WaitForRecorded("rec.wav", beforeKey)) << EditorErrors();
  Xdotool({"keydown", "a"});
  const int64_t held = RecordedFrames("rec.wav") + 4 * kRecRate / 5;
  ASSERT_TRUE(WaitForRecorded("rec.wav", held)) << EditorErrors();
  Xdotool({"keyup", "a"});
  ASSERT_TRUE(WaitForRecorded("rec.wav", RecordedFrames("rec.wav") + kRecRate / 2)) << EditorErrors();
  Xdotool({"windowclose", window});
  EXPECT_EQ(EndEditor(), 0) << EditorErrors();

  const Audio recording = ReadAudio(mDir / "rec.wav");
  ASSERT_EQ(recording.rate, kRecRate);
  // Sounding frames: one run, at least as long as the key was surely held.
  int first = -1, last = -1, sounding = 0;
  for (int i = 0; i < recording.frames; ++i) {
    if (std::fabs(recording.samples[2 * i]) > 0.25f) {
      if (first < 0) first = i;
      last = i;
      ++sounding;
    }
  }
  ASSERT_GE(first, 0) << "the key opened no gate";
  EXPECT_GE(first, beforeKey) << "the gate opened before the key went down";
  // The file lags the sound by at most the recorder's chunk and ring.
  EXPECT_GE(last - first, held - first - kRecRate / 5) << "the gate closed while the key was down";
  EXPECT_EQ(sounding, last - first + 1) << "the gate closed and opened again";
  EXPECT_LT(last, recording.frames - kRecRate / 5) << "the gate stayed open after the key went up";
}

// However the window or the display goes, the recording so far is kept,
// nothing is left beside it, and the exit status says what happened.
TEST_F(LivePlaying, ALostDisplayOrWindowKeepsTheRecording) {
  struct Case {
    const char* how;
    int status;
    const char* said;
  };
  const Case cases[] = {{"the server ends", 3, "the X display went away"},
                        {"windowkill", 3, "the X display went away"},
                        {"windowclose", 0, ""},
                        {"SIGINT", 128 + SIGINT, ""},
                        {"SIGHUP", 128 + SIGHUP, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    XvfbServer display("640x480x24");  // a server of the case's own, which it may end
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string shared = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", "quillon-test-no-such-server", 1);
    fs::remove(mDir / "rec.wav");
    StartEditor({"--audio", "none", "--exit-after", "20", "-o", (mDir / "rec.wav").string()});
    const std::string window = WindowId();
    setenv("DISPLAY", shared.c_str(), 1);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForRecorded("rec.wav", 44100 / 2)) << EditorErrors();
    const std::string how = c.how;
    if (how == "the server ends") {
      display.End();
    } else if (how.rfind("window", 0) == 0) {
      setenv("DISPLAY", display.Name().c_str(), 1);
      Xdotool({how, window});
      setenv("DISPLAY", shared.c_str(), 1);
    } else {
      kill(mEditor, how == "SIGINT" ? SIGINT : SIGHUP);
    }
    EXPECT_EQ(EndEditor(), c.status) << EditorErrors();
    if (*c.said) {
      EXPECT_NE(EditorErrors().find(c.said), std::string::npos) << EditorErrors();
    }
    // An ending other than closing the window says where the recording is.
    if (c.status != 0) {
      EXPECT_NE(EditorErrors().find("the recording so far is kept in"), std::string::npos) << EditorErrors();
    }
    EXPECT_GT(ReadAudio(mDir / "rec.wav").frames, 44100 / 4);
    EXPECT_TRUE(Leftovers("rec.wav").empty());
  }
}

// A second instance gets the name JACK gives it, and its window says so; a
// name of the user's own names the client, its ports and the window.
TEST_F(LivePlaying, TheWindowTitleFollowsTheJackClientName) {
  if (!HaveJackd()) GTEST_SKIP() << "jackd is not installed (scripts/deps.sh --test)";
  ASSERT_TRUE(StartServer());
  PlayerClient probe;
  ASSERT_TRUE(probe.Open(mServer)) << Slurp(mDir / "jackd.err");
  StartEditor({"--audio", "jack", "--no-connect", "--exit-after", "60"});
  const pid_t first = mEditor;
  ASSERT_FALSE(WindowId().empty()) << EditorErrors();
  const struct {
    std::vector<std::string> name;
    const char* client;
    const char* title;
  } cases[] = {{{}, "Quillon-01", "^Quillon-01$"}, {{"-n", "drums"}, "drums", "^drums \\(Quillon\\)$"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    std::vector<std::string> args = {"--audio", "jack", "--no-connect", "--exit-after", "60"};
    args.insert(args.end(), c.name.begin(), c.name.end());
    StartEditor(args);
    bool found = false;
    for (int tries = 0; tries < 200 && !found; ++tries) {
      const pid_t pid = SpawnTo({"xdotool", "search", "--name", c.title}, mDir / "xdotool.out", mDir / "xdotool.err");
      Wait(pid, 5000ms);
      found = !Slurp(mDir / "xdotool.out").empty();
      if (!found) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(found) << EditorErrors();
    EXPECT_NE(jack_port_by_name(probe.Client(), (std::string(c.client) + ":out_l").c_str()), nullptr);
    kill(mEditor, SIGTERM);
    EXPECT_EQ(EndEditor(), 128 + SIGTERM) << EditorErrors();
  }
  mEditor = first;
  kill(mEditor, SIGTERM);
  EXPECT_EQ(EndEditor(), 128 + SIGTERM);
}

// A client that is late every period gives an xrun a period; the program
// says the first at once and then at most one line a second with the count.
TEST_F(LivePlaying, XrunsAreSaidAtMostOnceASecond) {
  if (!HaveJackd()) GTEST_SKIP() << "jackd is not installed (scripts/deps.sh --test)";
  mServer = "quillon-test-" + std::to_string(getpid()) + "-xruns";
  setenv("JACK_DEFAULT_SERVER", mServer.c_str(), 1);
  // Not synchronous: the server goes on without a late client, and says so.
  mJackd = SpawnTo({"jackd", "--no-realtime", "-n", mServer, "-d", "dummy", "-r", std::to_string(kRate), "-p", "256"},
                   mDir / "jackd.out", mDir / "jackd.err");
  ASSERT_GT(mJackd, 0);
  jack_client_t* late = nullptr;
  for (int tries = 0; tries < 100 && !late; ++tries) {
    late = jack_client_open("late", static_cast<jack_options_t>(JackNoStartServer | JackServerName), nullptr,
                            mServer.c_str());
    if (!late) std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(late, nullptr);
  jack_set_process_callback(
      late,
      [](jack_nframes_t, void*) {
        std::this_thread::sleep_for(8ms);  // longer than a period of 256 frames (5.3 ms)
        return 0;
      },
      nullptr);
  ASSERT_EQ(jack_activate(late), 0);
  const auto start = std::chrono::steady_clock::now();
  StartEditor({"--audio", "jack", "--no-gui", "--no-connect", "--exit-after", "60"});
  // Until it has said a count of more than a few xruns.
  bool counted = false;
  for (int tries = 0; tries < 2000 && !counted; ++tries) {
    const std::string errors = EditorErrors();
    const std::size_t at = errors.rfind(" in all;");
    counted = at != std::string::npos && std::stoi(errors.substr(errors.rfind('(', at) + 1)) > 20;
    if (!counted) std::this_thread::sleep_for(10ms);
  }
  kill(mEditor, SIGTERM);
  EXPECT_EQ(EndEditor(), 128 + SIGTERM);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  jack_client_close(late);
  ASSERT_TRUE(counted) << EditorErrors();
  int lines = 0;
  std::istringstream errors(EditorErrors());
  for (std::string line; std::getline(errors, line);) lines += line.find("xrun") != std::string::npos;
  EXPECT_LE(lines, 2 + static_cast<int>(seconds)) << EditorErrors();
}
