// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The render command's cost, against sox doing comparable work on the same
// file in the same run:
//   - a 10-minute 24-bit stereo file with 4800 notes: quillon-render (which
//     dithers the 24-bit output) against `sox ... gain -3` (which dithers
//     only below 24 bits), quillon-render --no-dither against `sox -D ...
//     gain -3`, and a
//     plain `sox -D` copy, the floor of reading and writing the file; they
//     alternate (A B C A B C ...) so a change in the machine's load touches
//     them alike, and the best run of each counts;
//   - the same render with --plot (its picture; goal: at most 10 % slower),
//     alternating with the others, and the peak memory of each run: the
//     picture is reduced while the render streams, so its memory must not
//     grow with the file (a one-minute render with --plot beside the
//     ten-minute one shows it);
//   - 10 MB of note-ons at tick 0 over one second of audio: the MIDI path
//     alone (goal: under 1 s), beside 1 MB of them: the cost per note should
//     not grow with their number.
// Works in /dev/shm (tmpfs) where it exists, so the disk does not dominate.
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

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;
constexpr int kRuns = 5;
constexpr int kBurstRuns = 5;
constexpr long kTmpfsMagic = 0x01021994;

bool MakeAudio(const fs::path& path, int seconds) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<float> chunk(2 * kRate);
  for (int second = 0; second < seconds; ++second) {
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

// A format 0 file of one track, closed by its end-of-track event.
bool WriteMidi(const fs::path& path, std::vector<uint8_t> track) {
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// 480 ticks per quarter at 120 bpm: a note every eighth of a second, held
// for half of it, 4800 over the ten minutes.
bool MakeNotes(const fs::path& path) {
  std::vector<uint8_t> track;
  for (int n = 0; n < kSeconds * 8; ++n) {
    VarLen(track, n == 0 ? 0 : 120);
    track.insert(track.end(), {0x90, static_cast<uint8_t>(48 + n % 24), 100});
    VarLen(track, 120);
    track.insert(track.end(), {0x80, static_cast<uint8_t>(48 + n % 24), 0});
  }
  return WriteMidi(path, track);
}

// About `bytes` of note-ons at tick 0 (running status: three bytes each).
bool MakeBurst(const fs::path& path, size_t bytes) {
  std::vector<uint8_t> track = {0x00, 0x90, 60, 100};
  while (track.size() < bytes) track.insert(track.end(), {0x00, 60, 100});
  return WriteMidi(path, track);
}

// Wall time of one run of the command, or a negative value when it failed;
// `peakKiB` gets its peak resident memory and `cpu` its processor time
// (user and system, all threads).
double Time(const std::vector<std::string>& command, long* peakKiB = nullptr, double* cpu = nullptr) {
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
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (peakKiB) *peakKiB = usage.ru_maxrss;
  auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  if (cpu) *cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

struct Contender {
  const char* mName;
  std::vector<std::string> mCommand;
  fs::path mOutput;
  double mBest = 1e30;
  double mBestCpu = 1e30;
  long mPeakKiB = 0;
};

fs::path dir(const Contender& c) { return c.mOutput.parent_path(); }

// Runs every contender once per round, in turn, keeping each one's best.
bool Alternate(std::vector<Contender>& contenders, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (Contender& c : contenders) {
      long peak = 0;
      double cpu = 0.0;
      const double t = Time(c.mCommand, &peak, &cpu);
      fs::remove(c.mOutput);
      fs::remove(dir(c) / "plot.png");
      c.mPeakKiB = std::max(c.mPeakKiB, peak);
      if (t < 0) {
        std::fprintf(stderr, "bench_render_throughput: %s failed\n", c.mCommand[0].c_str());
        return false;
      }
      c.mBest = std::min(c.mBest, t);
      c.mBestCpu = std::min(c.mBestCpu, cpu);
    }
  }
  return true;
}

fs::path DefaultWorkDir() {
  std::error_code error;
  if (fs::is_directory("/dev/shm", error)) return "/dev/shm/quillon-render-bench";
  return fs::temp_directory_path() / "quillon-render-bench";
}

bool OnTmpfs(const fs::path& dir) {
  struct statfs info {};
  return statfs(dir.c_str(), &info) == 0 && info.f_type == kTmpfsMagic;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string render = argc > 1 ? argv[1] : QUILLON_RENDER_EXE;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : DefaultWorkDir();
  std::error_code error;
  const bool madeDir = fs::create_directories(dir, error);
  const fs::path audio = dir / "ten-minutes.wav";
  const fs::path notes = dir / "notes.mid";
  const fs::path second = dir / "one-second.wav";
  const fs::path minute = dir / "one-minute.wav";
  const fs::path burst = dir / "burst.mid";
  const fs::path smallBurst = dir / "small-burst.mid";
  if (!MakeAudio(audio, kSeconds) || !MakeNotes(notes) || !MakeAudio(second, 1) || !MakeAudio(minute, 60) ||
      !MakeBurst(burst, 10'000'000) || !MakeBurst(smallBurst, 1'000'000)) {
    std::fprintf(stderr, "bench_render_throughput: cannot write the test files in %s\n", dir.c_str());
    return 1;
  }

  std::vector<Contender> file = {
      {"quillon-render (4800 notes, block 512)",
       {render, "-q", audio.string(), "--midi", notes.string(), "-o", (dir / "quillon.wav").string()},
       dir / "quillon.wav"},
      {"quillon-render with --plot",
       {render, "-q", audio.string(), "--midi", notes.string(), "-o", (dir / "plotted.wav").string(), "--plot",
        (dir / "plot.png").string()},
       dir / "plotted.wav"},
      {"sox -D gain -3", {"sox", "-D", audio.string(), (dir / "gain.wav").string(), "gain", "-3"}, dir / "gain.wav"},
      {"sox -D copy (the I/O floor)", {"sox", "-D", audio.string(), (dir / "copy.wav").string()}, dir / "copy.wav"},
      {"quillon-render --no-dither",
       {render, "-q", audio.string(), "--midi", notes.string(), "-o", (dir / "plain.wav").string(), "--no-dither"},
       dir / "plain.wav"},
      {"sox gain -3 (dithers below 24 bits only)", {"sox", audio.string(), (dir / "dithered.wav").string(), "gain", "-3"},
       dir / "dithered.wav"},
  };
  std::vector<Contender> midi = {
      {"quillon-render, 10 MB of note-ons at tick 0",
       {render, "-q", second.string(), "--midi", burst.string(), "-o", (dir / "burst.wav").string()},
       dir / "burst.wav"},
      {"quillon-render, 1 MB of note-ons at tick 0",
       {render, "-q", second.string(), "--midi", smallBurst.string(), "-o", (dir / "small-burst.wav").string()},
       dir / "small-burst.wav"},
  };
  std::vector<Contender> shortPlot = {
      {"quillon-render with --plot, 1 minute",
       {render, "-q", minute.string(), "--midi", notes.string(), "-o", (dir / "minute.wav").string(), "--plot",
        (dir / "plot.png").string()},
       dir / "minute.wav"},
  };
  const bool ran = Alternate(file, kRuns) && Alternate(shortPlot, 1) && Alternate(midi, kBurstRuns);
  for (const fs::path& p : {audio, notes, second, minute, burst, smallBurst}) fs::remove(p);
  if (madeDir) fs::remove(dir);
  if (!ran) return 1;

  std::printf("10-minute stereo file, 44100 Hz, 24-bit, in %s%s; runs alternate, best of %d\n", dir.c_str(),
              OnTmpfs(dir.parent_path()) || OnTmpfs(dir) ? " (tmpfs)" : "", kRuns);
  for (const Contender& c : file)
    std::printf("  %-40s %7.3f s  (%4.0fx real time)\n", c.mName, c.mBest, kSeconds / c.mBest);
  const double quillon = file[0].mBest, plotted = file[1].mBest, gain = file[2].mBest, copy = file[3].mBest;
  const double plain = file[4].mBest, dithered = file[5].mBest;
  std::printf("  quillon-render / sox gain -3 (sox's default):  %.2f\n", quillon / dithered);
  std::printf("  quillon-render --no-dither / sox -D gain -3:   %.2f\n", plain / gain);
  std::printf("  quillon-render --no-dither / sox -D copy:      %.2f   (goal: at most 1.15)\n", plain / copy);
  std::printf("  quillon-render / --no-dither (dither's cost):  %.3f\n", quillon / plain);
  std::printf("  sox -D gain -3 / sox -D copy:      %.2f\n", gain / copy);
  std::printf("  with --plot / without:             %.3f   (goal: at most 1.10; processor time %.3f)\n",
              plotted / quillon, file[1].mBestCpu / file[0].mBestCpu);
  std::printf("Peak memory: quillon-render %.1f MiB, with --plot %.1f MiB; with --plot over 1 minute %.1f MiB\n",
              static_cast<double>(file[0].mPeakKiB) / 1024.0, static_cast<double>(file[1].mPeakKiB) / 1024.0,
              static_cast<double>(shortPlot[0].mPeakKiB) / 1024.0);
  std::printf("%s: %.3f s, best of %d   (goal: under 1 s)\n", midi[0].mName, midi[0].mBest, kBurstRuns);
  std::printf("%s: %.3f s   (10 MB / 1 MB: %.1f)\n", midi[1].mName, midi[1].mBest, midi[0].mBest / midi[1].mBest);
  return 0;
}
