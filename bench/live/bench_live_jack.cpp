// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The JACK process callback's cost per period against quillon-render's cost
// per block for the same blocks: a JACK server of the benchmark's own on the
// dummy backend, the program's engine as its client (the same code
// quillon-editor runs), fed a signal and notes by a second client; then the
// same number of blocks, signal and notes through HostedUnit::Render, as
// quillon-render renders them: on the audio thread beside the engine while
// the client runs (before it in odd periods, after it in even ones), then
// back to back.
// Prints the figures and the ratios; the goal is within 1.2x.
//
//   bench_live_jack [SECONDS=10] [PERIOD=256]

#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "apps/editor/AudioBackend.h"
#include "apps/editor/LiveEngine.h"
#include "apps/render/HostedUnit.h"

extern char** environ;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;
constexpr int kNoteEvery = 12000;  // a note on, then off half-way, each quarter second

float Left(int64_t n) { return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * static_cast<double>(n) / kRate)); }
float Right(int64_t n) { return 0.3f * (static_cast<float>(n % 97) / 97.0f - 0.5f); }

// Note-on at every kNoteEvery frames (offset 100 into it), note-off half-way.
bool NoteAt(int64_t frame, uint8_t& status) {
  const int64_t at = frame % kNoteEvery;
  if (at == 100) status = 0x90;
  else if (at == 100 + kNoteEvery / 2) status = 0x80;
  else return false;
  return true;
}

int64_t Nanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Player {
  jack_client_t* client = nullptr;
  jack_port_t *outL = nullptr, *outR = nullptr, *midi = nullptr;
  int64_t position = 0;

  static int Process(jack_nframes_t frames, void* self) {
    Player& p = *static_cast<Player*>(self);
    float* l = static_cast<float*>(jack_port_get_buffer(p.outL, frames));
    float* r = static_cast<float*>(jack_port_get_buffer(p.outR, frames));
    void* m = jack_port_get_buffer(p.midi, frames);
    jack_midi_clear_buffer(m);
    for (jack_nframes_t i = 0; i < frames; ++i) {
      l[i] = Left(p.position + i);
      r[i] = Right(p.position + i);
      uint8_t status = 0;
      if (NoteAt(p.position + i, status)) {
        const uint8_t bytes[3] = {status, 60, static_cast<uint8_t>(status == 0x90 ? 100 : 0)};
        jack_midi_event_write(m, i, bytes, 3);
      }
    }
    p.position += frames;
    return 0;
  }
};

// The same blocks through a second unit on the audio thread itself, beside
// the engine: the input made outside the timing, as a file's is read in
// chunks outside quillon-render's per-block work.
struct BesideRender {
  HostedUnit* unit = nullptr;
  int64_t position = 0;
  std::vector<float> in, out;
  std::vector<int64_t> costs;  // reserved before the run

  static void Run(void* self, uint32_t frames) { static_cast<BesideRender*>(self)->Block(static_cast<int>(frames)); }
  void Block(int frames) {
    if (costs.size() == costs.capacity() || 2 * static_cast<std::size_t>(frames) > in.size()) return;
    for (int i = 0; i < frames; ++i) {
      in[2 * i] = Left(position + i);
      in[2 * i + 1] = Right(position + i);
    }
    std::string reason;  // only written on a failure
    const int64_t began = Nanos();
    for (int i = 0; i < frames; ++i) {
      uint8_t status = 0;
      if (NoteAt(position + i, status))
        unit->SendMidi(status, 60, status == 0x90 ? 100 : 0, static_cast<uint32_t>(i), reason);
    }
    const HostedUnit::InterleavedInput input{in.data(), SampleLayout::Float, 2, 1.0f};
    unit->Render(static_cast<double>(position), static_cast<uint32_t>(frames), input, out.data(), SampleLayout::Float,
                 1.0f, reason);
    costs.push_back(Nanos() - began);
    position += frames;
  }
};

// Blocks of `period` frames through the unit as quillon-render renders them;
// each block's cost in nanoseconds.  `paced` waits a period between blocks,
// as the sound system's calls come.
std::vector<int64_t> RenderBlocks(HostedUnit& unit, int period, int64_t blocks, bool paced) {
  std::string reason;
  std::vector<int64_t> costs;
  costs.reserve(static_cast<std::size_t>(blocks));
  std::vector<float> in(2 * static_cast<std::size_t>(period)), out(in.size());
  const auto step = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * period / kRate));
  auto next = std::chrono::steady_clock::now();
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t start = b * period;
    for (int i = 0; i < period; ++i) {
      in[2 * i] = Left(start + i);
      in[2 * i + 1] = Right(start + i);
    }
    const int64_t began = Nanos();
    for (int i = 0; i < period; ++i) {
      uint8_t status = 0;
      if (NoteAt(start + i, status))
        unit.SendMidi(status, 60, status == 0x90 ? 100 : 0, static_cast<uint32_t>(i), reason);
    }
    const HostedUnit::InterleavedInput input{in.data(), SampleLayout::Float, 2, 1.0f};
    unit.Render(static_cast<double>(start), static_cast<uint32_t>(period), input, out.data(), SampleLayout::Float,
                1.0f, reason);
    costs.push_back(Nanos() - began);
    if (paced) std::this_thread::sleep_until(next += step);
  }
  return costs;
}

double Mean(const std::vector<int64_t>& v) {
  double sum = 0;
  for (int64_t x : v) sum += static_cast<double>(x);
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double Median(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return static_cast<double>(v[v.size() / 2]);
}

// A unit prepared as quillon-render prepares it.
bool LoadRenderUnit(HostedUnit& unit, int period) {
  std::string reason;
  if (unit.Load(QUILLON_COMPONENT_DIR, reason) && unit.Prepare(kRate, period, reason)) return true;
  std::fprintf(stderr, "bench_live_jack: %s\n", reason.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int period = argc > 2 ? std::atoi(argv[2]) : 256;
  const std::string server = "quillon-bench-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  const std::string rate = std::to_string(kRate), frames = std::to_string(period);
  const char* jackd[] = {"jackd", "-n", server.c_str(), "-d", "dummy", "-r", rate.c_str(), "-p", frames.c_str(), nullptr};
  pid_t server_pid = -1;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&server_pid, "jackd", &quiet, nullptr, const_cast<char**>(jackd), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) {
    std::printf("bench_live_jack: jackd is not installed (scripts/deps.sh --test); nothing measured\n");
    return 0;
  }

  Player player;
  for (int tries = 0; tries < 100 && !player.client; ++tries) {
    player.client = jack_client_open("player", JackNoStartServer, nullptr);
    if (!player.client) std::this_thread::sleep_for(50ms);
  }
  if (!player.client) {
    std::fprintf(stderr, "bench_live_jack: the JACK server did not start\n");
    kill(server_pid, SIGTERM);
    return 1;
  }
  player.outL = jack_port_register(player.client, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  player.outR = jack_port_register(player.client, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  player.midi = jack_port_register(player.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(player.client, &Player::Process, &player);

  // The render of the same blocks runs on the audio thread beside the
  // engine, on a unit of its own, so both see the same caches and machine.
  const int64_t expected = static_cast<int64_t>(seconds * kRate / period);
  std::vector<int64_t> callbackCosts(static_cast<std::size_t>(expected + 1000));
  int64_t periods = 0;
  double callback = 0, worst = 0, engineOnly = 0;
  HostedUnit besideUnit;
  if (!LoadRenderUnit(besideUnit, period)) return 1;
  BesideRender beside;
  beside.unit = &besideUnit;
  beside.in.assign(2 * static_cast<std::size_t>(period), 0.0f);
  beside.out.assign(beside.in.size(), 0.0f);
  beside.costs.reserve(static_cast<std::size_t>(expected + 1000));
  {
    HostedUnit unit;
    std::string reason;
    LiveEngine engine(unit);
    bool missing = false;
    BackendOptions options;
    options.connect = false;
    options.liveInput = true;
    std::unique_ptr<AudioBackend> backend;
    if (!unit.Load(QUILLON_COMPONENT_DIR, reason) || !(backend = OpenJack(engine, options, missing, reason)) ||
        !engine.Prepare(backend->SampleRate(), LiveMaterial::Inputs, reason) || !backend->Start(reason)) {
      std::fprintf(stderr, "bench_live_jack: %s\n", reason.c_str());
      kill(server_pid, SIGTERM);
      return 1;
    }
    jack_activate(player.client);
    jack_connect(player.client, "player:out_l", "Quillon:in_l");
    jack_connect(player.client, "player:out_r", "Quillon:in_r");
    jack_connect(player.client, "player:midi_out", "Quillon:midi_in");
    std::this_thread::sleep_for(200ms);
    backend->mProcessNanos = 0;
    backend->mEngineNanos = 0;
    backend->mProcessWorstNanos = 0;
    backend->mCosts = callbackCosts.data();
    backend->mCostCapacity = static_cast<int64_t>(callbackCosts.size());
    backend->mBesideContext = &beside;
    backend->mBeside = &BesideRender::Run;
    backend->mProcessPeriods = 0;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    periods = backend->mProcessPeriods.load();
    callback = static_cast<double>(backend->mProcessNanos.load()) / static_cast<double>(std::max<int64_t>(1, periods));
    worst = static_cast<double>(backend->mProcessWorstNanos.load());
    engineOnly = static_cast<double>(backend->mEngineNanos.load()) / static_cast<double>(std::max<int64_t>(1, periods));
    backend->Stop();
  }
  const std::vector<int64_t>& paced = beside.costs;
  jack_client_close(player.client);
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  callbackCosts.resize(static_cast<std::size_t>(std::min<int64_t>(periods, static_cast<int64_t>(callbackCosts.size()))));

  HostedUnit backToBackUnit;
  if (!LoadRenderUnit(backToBackUnit, period)) return 1;
  const std::vector<int64_t> backToBack = RenderBlocks(backToBackUnit, period, periods, false);
  std::printf("%lld periods of %d frames at %d Hz under JACK's dummy backend\n", static_cast<long long>(periods),
              period, kRate);
  std::printf("  process callback:                       median %7.2f us, mean %7.2f us (worst %.2f us)\n",
              Median(callbackCosts) / 1000, callback / 1000, worst / 1000);
  std::printf("    of which the engine (MIDI, render, copies):      mean %7.2f us\n", engineOnly / 1000);
  std::printf("  quillon-render's blocks, beside it:     median %7.2f us, mean %7.2f us\n", Median(paced) / 1000,
              Mean(paced) / 1000);
  std::printf("  quillon-render's blocks, back to back:  median %7.2f us (caches warm: no sound system calls so)\n",
              Median(backToBack) / 1000);
  std::printf("  ratio callback / render, beside it: %.2fx median, %.2fx mean (goal: within 1.2x)\n",
              Median(callbackCosts) / Median(paced), callback / Mean(paced));
  std::printf("  ratio engine / render, beside it: %.2fx mean (the rest is JACK's port buffers)\n",
              engineOnly / Mean(paced));
  return 0;
}
