// Start-up costs, where the editor's images must not be paid for when no
// view opens:
//   - quillon-render on a one-millisecond file against sox writing the same
//     file (`sox in.wav out.wav`); the two alternate so a change in the
//     machine's load touches them alike, and the best run of each counts
//     (goal: at most 2x);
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
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 40;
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

// Wall time of one run of the command, or a negative value when it failed.
double Time(std::vector<std::string> command) {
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
  if (spawned != 0) return -1.0;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Since(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

bool RenderAgainstSox(const std::string& render, const fs::path& dir) {
  const fs::path in = dir / "tiny.wav";
  if (!MakeTinyFile(in)) {
    std::fprintf(stderr, "bench_startup: cannot write %s\n", in.c_str());
    return false;
  }
  const std::vector<std::string> quillon = {render, in.string(), "-o", (dir / "quillon.wav").string()};
  const std::vector<std::string> sox = {"sox", in.string(), (dir / "sox.wav").string()};
  double bestQuillon = 1e30;
  double bestSox = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const double q = Time(quillon);
    const double s = Time(sox);
    if (q < 0 || s < 0) {
      std::fprintf(stderr, "bench_startup: %s failed\n", q < 0 ? render.c_str() : "sox");
      return false;
    }
    bestQuillon = std::min(bestQuillon, q);
    bestSox = std::min(bestSox, s);
  }
  std::printf("quillon-render on a 1 ms file: %.2f ms, sox: %.2f ms, ratio %.2f (goal: at most 2)\n",
              bestQuillon * 1e3, bestSox * 1e3, bestQuillon / bestSox);
  return true;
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
