// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The X11 window layer with Quillon's own editor (406 x 388) under Xvfb:
// a full-window blit (shared memory where the server offers it, as it is
// here), the time from a dirty control to its pixels sent, and the frame
// timer's rate and jitter while an audio thread renders in real time.
//
// Run from the release build; it starts an Xvfb of its own when it can,
// else it uses DISPLAY.

#include <benchmark/benchmark.h>

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "editor/QuillonEditor.h"
#include "editor_framework/WindowRules.h"
#include "editor_framework/linux/GraphicsHostX11.h"
#include "plugin/Quillon.h"
#include "tests/support/PrivateDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

GraphicsHost* NewX11Host(PluginBase* plug, int width, int height, int fps) {
  return new GraphicsHostX11(plug, width, height, fps);
}

// The plug-in with its editor in a window, the images from the built bundle.
struct Editor {
  Editor() {
    const char* path = QUILLON_COMPONENT_DIR;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                           static_cast<CFIndex>(std::strlen(path)), true);
    CFBundleCreate(nullptr, url);  // kept open for the images
    CFRelease(url);
    QuillonEditor::SetGraphicsHostMaker(NewX11Host);
    plugin = std::make_unique<Quillon>();
    plugin->SetMaxBlockSize(256);
    plugin->OnReset();
    plugin->NotifyAllParameters();
    gui = dynamic_cast<GraphicsHostX11*>(plugin->Editor());
    if (gui && gui->AttachView(nullptr)) {
      for (int i = 0; i < 20; ++i) {
        gui->Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else {
      gui = nullptr;
    }
  }
  std::unique_ptr<Quillon> plugin;
  GraphicsHostX11* gui = nullptr;
};

Editor* TheEditor() {
  static Editor* editor = PrivateDisplay::Ensure() ? new Editor() : nullptr;
  return editor && editor->gui ? editor : nullptr;
}

void BM_X11FullBlit(benchmark::State& state) {
  Editor* editor = TheEditor();
  if (!editor) return state.SkipWithError(PrivateDisplay::SkipReason());
  const PixelRect all(0, 0, editor->gui->Width(), editor->gui->Height());
  for (auto _ : state) benchmark::DoNotOptimize(editor->gui->BlitToScreen(all));
  state.SetLabel(editor->gui->UsesSharedMemory() ? "MIT-SHM" : "XPutImage");
}
BENCHMARK(BM_X11FullBlit)->Unit(benchmark::kMicrosecond);

// The same blit as the frame timer meets it: the server has read the previous
// frame long before, so the time is the conversion and the request sent.
void BM_X11FullBlitAfterIdle(benchmark::State& state) {
  Editor* editor = TheEditor();
  if (!editor) return state.SkipWithError(PrivateDisplay::SkipReason());
  const PixelRect all(0, 0, editor->gui->Width(), editor->gui->Height());
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    editor->gui->Idle();
    state.ResumeTiming();
    benchmark::DoNotOptimize(editor->gui->BlitToScreen(all));
  }
}
BENCHMARK(BM_X11FullBlitAfterIdle)->Unit(benchmark::kMicrosecond);

// A knob moved: collect, paint what meets it, convert and send those pixels.
void BM_X11DirtyKnobToPixels(benchmark::State& state) {
  Editor* editor = TheEditor();
  if (!editor) return state.SkipWithError(PrivateDisplay::SkipReason());
  GraphicsHostX11& gui = *editor->gui;
  double value = 0.2;
  for (auto _ : state) {
    value = value > 0.8 ? 0.2 : value + 0.01;
    gui.UpdateParameterControls(Quillon::kSustainLevel, value, true);
    PixelRect dirty;
    if (gui.CollectDirtyArea(&dirty)) gui.DrawArea(WindowRules::RedrawAreaForDirty(dirty, gui.Height()));
  }
}
BENCHMARK(BM_X11DirtyKnobToPixels)->Unit(benchmark::kMicrosecond);

// The frame timer for three seconds while an audio thread renders 256-frame
// blocks at 44.1 kHz in real time with notes, as quillon-editor plays.
void ReportTimer() {
  Editor* editor = TheEditor();
  if (!editor) return;
  std::vector<Clock::time_point> ticks;
  ticks.reserve(200);
  editor->gui->SetTickObserver([&] { ticks.push_back(Clock::now()); });
  std::atomic<bool> running{true};
  std::thread audio([&] {
    constexpr int kBlock = 256;
    std::vector<double> in(kBlock, 0.5), out0(kBlock), out1(kBlock);
    double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out0.data(), out1.data()};
    const auto start = Clock::now();
    for (int64_t block = 0; running; ++block) {
      if (block % 40 == 0) editor->plugin->OnMidiMessage(MidiMessage::MakeNoteOn(60, 100, 0, 0));
      if (block % 40 == 20) editor->plugin->OnMidiMessage(MidiMessage::MakeNoteOff(60, 0, 0));
      editor->plugin->ProcessAudio(ins, outs, kBlock);
      std::this_thread::sleep_until(start + std::chrono::microseconds((block + 1) * kBlock * 1000000 / 44100));
    }
  });
  const auto until = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < until) {
    const int wait = editor->gui->Idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(wait, 1)));
  }
  running = false;
  audio.join();
  editor->gui->SetTickObserver(nullptr);
  if (ticks.size() < 3) return;
  double worst = 0, sum = 0;
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const double ms = std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count();
    sum += ms;
    worst = std::max(worst, std::fabs(ms - 25.0));
  }
  const double seconds = std::chrono::duration<double>(ticks.back() - ticks.front()).count();
  const double intervals = static_cast<double>(ticks.size() - 1);
  std::printf("frame timer: %zu ticks, %.2f per second, mean interval %.3f ms, largest deviation %.3f ms\n",
              ticks.size(), intervals / seconds, sum / intervals, worst);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ReportTimer();
  benchmark::Shutdown();
  return 0;
}
