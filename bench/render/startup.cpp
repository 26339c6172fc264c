// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Start-up costs, where the editor's images must not be paid for when no
// view opens:
//   - quillon-render on a one-millisecond file against sox writing the same
//     file (`sox in.wav out.wav`); the two alternate so a change in the
//     machine's load touches them alike, 21 pairs, and the processor time
//     (user and system, from wait4) counts: the medians, their spread and
//     the median of the pairs' ratios (goal: at most 2x), the best wall
//     times beside them;
//   - the same render with a one-note MIDI file and `--plot` (goal: at most
//     4x sox);
//   - the LV2 bundle's instantiate(), as a host calls it after loading the
//     library, and its cleanup() (goal: instantiate under 1 ms).
// Works in /dev/shm (tmpfs) where it exists, so the disk does not dominate.
// Run it from a release build; a sanitizer build prints its own figures.
//
//   bench_startup [QUILLON_RENDER] [LV2_LIBRARY]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 21;
constexpr int kInstances = 200;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool MakeTinyFile(const fs::path& path) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<float> frames(2 * 44, 0.25f);  // one millisecond
  sf_writef_float(file, frames.data(), 44);
  return sf_close(file) == 0;
}

// A one-note Standard MIDI File: format 0, 96 ticks a quarter, a note on
// at tick 0 and off at tick 1.
bool MakeTinyMidi(const fs::path& path) {
  const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, 60, 100, 1, 0x80, 60, 0,
                                 0, 0xFF, 0x2F, 0};
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes, sizeof bytes, 1, file) == 1;
  return std::fclose(file) == 0 && written;
}

struct RunTime {
  double wall = -1.0;  // negative when the command failed
  double cpu = 0.0;    // user and system
  long faults = 0;     // minor page faults, a large share of a short run's time
};

RunTime Time(std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = Since(start);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// kPairs alternating runs of the two commands; prints the processor times'
// medians and spreads, the median ratio and the best wall times.
bool Compare(const char* what, const std::vector<std::string>& quillon, const std::vector<std::string>& sox,
             double goal) {
  std::vector<double> q, s, ratio, qFaults, sFaults;
  double bestQ = 1e30, bestS = 1e30;
  for (int pair = 0; pair < kPairs; ++pair) {
    const RunTime a = Time(quillon);
    const RunTime b = Time(sox);
    if (a.wall < 0 || b.wall < 0) {
      std::fprintf(stderr, "bench_startup: %s failed\n", a.wall < 0 ? quillon[0].c_str() : "sox");
      return false;
    }
    q.push_back(a.cpu);
    s.push_back(b.cpu);
    qFaults.push_back(static_cast<double>(a.faults));
    sFaults.push_back(static_cast<double>(b.faults));
    if (b.cpu > 0) ratio.push_back(a.cpu / b.cpu);
    bestQ = std::min(bestQ, a.wall);
    bestS = std::min(bestS, b.wall);
  }
  std::sort(q.begin(), q.end());
  std::sort(s.begin(), s.end());
  std::printf("%s: cpu median %.2f ms [%.2f-%.2f], sox %.2f ms [%.2f-%.2f], median ratio of %d pairs %.2f "
              "(goal: at most %.0f); best wall %.2f ms against %.2f ms; page faults %.0f against %.0f\n",
              what, Median(q) * 1e3, q.front() * 1e3, q.back() * 1e3, Median(s) * 1e3, s.front() * 1e3,
              s.back() * 1e3, kPairs, ratio.empty() ? 0.0 : Median(ratio), goal, bestQ * 1e3, bestS * 1e3,
              Median(qFaults), Median(sFaults));
  return true;
}

bool RenderAgainstSox(const std::string& render, const fs::path& dir) {
  const fs::path in = dir / "tiny.wav";
  const fs::path midi = dir / "tiny.mid";
  if (!MakeTinyFile(in) || !MakeTinyMidi(midi)) {
    std::fprintf(stderr, "bench_startup: cannot write the inputs in %s\n", dir.c_str());
    return false;
  }
  const std::vector<std::string> sox = {"sox", in.string(), (dir / "sox.wav").string()};
  return Compare("quillon-render on a 1 ms file", {render, in.string(), "-o", (dir / "quillon.wav").string()}, sox,
                 2) &&
         Compare("the same with a MIDI file and --plot",
                 {render, in.string(), "--midi", midi.string(), "--plot", (dir / "plot.png").string(), "-o",
                  (dir / "quillon.wav").string()},
                 sox, 4);
}

LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri) {
  auto* uris = static_cast<std::vector<std::string>*>(handle);
  for (std::size_t i = 0; i < uris->size(); ++i)
    if ((*uris)[i] == uri) return static_cast<LV2_URID>(i + 1);
  uris->emplace_back(uri);
  return static_cast<LV2_URID>(uris->size());
}

bool Lv2Instantiate(const std::string& library) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = handle ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor")) : nullptr;
  const LV2_Descriptor* descriptor = entry ? entry(0) : nullptr;
  if (!descriptor) {
    std::fprintf(stderr, "bench_startup: cannot load the LV2 plug-in from %s\n", library.c_str());
    return false;
  }
  std::vector<std::string> uris;
  LV2_URID_Map map{&uris, MapUri};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature* features[] = {&mapFeature, nullptr};
  const std::string bundle = fs::path(library).parent_path().string() + "/";
  std::vector<double> instantiate;
  std::vector<double> cleanup;
  for (int i = 0; i < kInstances; ++i) {
    auto start = Clock::now();
    LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, bundle.c_str(), features);
    instantiate.push_back(Since(start));
    if (!instance) {
      std::fprintf(stderr, "bench_startup: instantiate failed\n");
      return false;
    }
    start = Clock::now();
    descriptor->cleanup(instance);
    cleanup.push_back(Since(start));
  }
  std::sort(instantiate.begin(), instantiate.end());
  std::sort(cleanup.begin(), cleanup.end());
  std::printf("LV2 instantiate: best %.3f ms, median %.3f ms (goal: under 1 ms); cleanup: median %.3f ms\n",
              instantiate.front() * 1e3, instantiate[instantiate.size() / 2] * 1e3,
              cleanup[cleanup.size() / 2] * 1e3);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string render = argc > 1 ? argv[1] : QUILLON_RENDER_EXE;
  const std::string lv2 = argc > 2 ? argv[2] : QUILLON_LV2_LIBRARY;
  std::error_code error;
  const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string dirName = (base / "quillon_startup_XXXXXX").string();
  if (!mkdtemp(dirName.data())) {
    std::fprintf(stderr, "bench_startup: cannot make a folder in %s\n", base.c_str());
    return 1;
  }
  const bool ok = RenderAgainstSox(render, dirName) && Lv2Instantiate(lv2);
  fs::remove_all(dirName, error);
  return ok ? 0 : 1;
}
