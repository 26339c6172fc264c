// Throughput of the render command against sox: both process the same
// 10-minute stereo file, quillon-render with a dense MIDI file, sox with a
// plain gain.  Prints the wall times and their ratio (best of a few runs).
//
//   bench_render_throughput [QUILLON_RENDER] [WORKDIR]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <sndfile.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;
constexpr int kRuns = 3;

bool MakeAudio(const fs::path& path) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<float> chunk(2 * kRate);
  for (int second = 0; second < kSeconds; ++second) {
    for (int i = 0; i < kRate; ++i) {
      const double t = second + static_cast<double>(i) / kRate;
      chunk[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220.0 * t));
      chunk[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 331.0 * t));
    }
    sf_writef_float(file, chunk.data(), kRate);
  }
  return sf_close(file) == 0;
}

void VarLen(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n--) out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// Format 0, 480 ticks per quarter at 120 bpm: a three-note chord on every
// 32nd note (16 a second), held for half its length, and a channel-pressure
// message after each; about 67,000 events.
bool MakeMidi(const fs::path& path) {
  std::vector<uint8_t> track;
  const uint32_t step = 60;  // a 32nd note
  const uint32_t steps = static_cast<uint32_t>(kSeconds * 2 * 8);
  for (uint32_t s = 0; s < steps; ++s) {
    VarLen(track, 0);
    track.insert(track.end(), {0x90, 60, 100, 0, 64, 90, 0, 67, 80});  // running status for 64 and 67
    VarLen(track, step / 2);
    track.insert(track.end(), {0x80, 60, 0, 0, 64, 0, 0, 67, 0});
    VarLen(track, step / 2);
    track.push_back(0xD0);
    track.push_back(static_cast<uint8_t>(s % 128));
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// Wall time of one run of the command, or a negative value when it failed.
double Time(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  std::vector<std::string> copies = command;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1.0;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

double Best(const std::vector<std::string>& command) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    const double t = Time(command);
    if (t < 0) return t;
    best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string render = argc > 1 ? argv[1] : QUILLON_RENDER_EXE;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quillon-render-bench";
  std::error_code error;
  const bool madeDir = fs::create_directories(dir, error);
  const fs::path audio = dir / "ten-minutes.wav";
  const fs::path midi = dir / "dense.mid";
  if (!MakeAudio(audio) || !MakeMidi(midi)) {
    std::fprintf(stderr, "bench_render_throughput: cannot write the test files in %s\n", dir.c_str());
    return 1;
  }
  const double quillon = Best({render, audio.string(), "--midi", midi.string(), "-o", (dir / "quillon.wav").string()});
  const double sox = Best({"sox", audio.string(), (dir / "sox.wav").string(), "gain", "-3"});
  for (const char* name : {"ten-minutes.wav", "dense.mid", "quillon.wav", "sox.wav"}) fs::remove(dir / name);
  if (madeDir) fs::remove(dir);
  if (quillon < 0 || sox < 0) {
    std::fprintf(stderr, "bench_render_throughput: %s failed\n", quillon < 0 ? render.c_str() : "sox");
    return 1;
  }
  std::printf("10-minute stereo file, 44100 Hz, 16-bit; best of %d runs\n", kRuns);
  std::printf("quillon-render (dense MIDI, block 512): %.3f s (%.0fx real time)\n", quillon, kSeconds / quillon);
  std::printf("sox gain -3:                            %.3f s (%.0fx real time)\n", sox, kSeconds / sox);
  std::printf("ratio quillon-render / sox: %.2f\n", quillon / sox);
  return 0;
}
