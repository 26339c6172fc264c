// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-screenshot: draws Quillon's editor on the headless host and writes
// it as a PNG file, with the images of a built bundle.
//
//   quillon-screenshot BUNDLE OUT.png [--about] [--digital-inverse] [--playing]
//
// --about opens the about box, --digital-inverse sets both shapes to
// "[digital]" and turns "inverse" on, --playing holds a note for a second of
// audio so the trace and the trigger light show.

#include <CoreFoundation/CoreFoundation.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor_framework/HeadlessGraphics.h"
#include "plugin/Quillon.h"

namespace {

bool OpenBundle(const char* path) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path),
                                                         static_cast<CFIndex>(std::strlen(path)), true);
  if (!url) return false;
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  return bundle != nullptr;  // kept open for the program's life
}

void SetFromHost(Quillon& plugin, int index, double value) {
  plugin.GetParam(index)->SetValue(value);
  plugin.Editor()->UpdateParameterControls(index, value, false);
  plugin.OnParameterChange(index);
}

void Play(Quillon& plugin, int frames) {
  constexpr int kBlock = 512;
  std::vector<double> in(kBlock, 0.5), out0(kBlock), out1(kBlock);
  double* ins[2] = {in.data(), in.data()};
  double* outs[2] = {out0.data(), out1.data()};
  plugin.OnMidiMessage(MidiMessage::MakeNoteOn(60, 100, 0, 0));
  for (int done = 0; done < frames; done += kBlock) {
    if (done >= frames / 2 && done < frames / 2 + kBlock) plugin.OnMidiMessage(MidiMessage::MakeNoteOff(60, 0, 0));
    if (done >= frames * 3 / 4 && done < frames * 3 / 4 + kBlock)
      plugin.OnMidiMessage(MidiMessage::MakeNoteOn(62, 100, 0, 0));
    plugin.ProcessAudio(ins, outs, kBlock);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quillon-screenshot BUNDLE OUT.png [--about] [--digital-inverse] [--playing]\n");
    return 2;
  }
  if (!OpenBundle(argv[1])) {
    std::fprintf(stderr, "quillon-screenshot: %s is not a bundle\n", argv[1]);
    return 1;
  }
  bool about = false, digital = false, playing = false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--about") {
      about = true;
    } else if (option == "--digital-inverse") {
      digital = true;
    } else if (option == "--playing") {
      playing = true;
    } else {
      std::fprintf(stderr, "quillon-screenshot: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  Quillon plugin;
  plugin.SetMaxBlockSize(512);
  plugin.OnReset();
  plugin.NotifyAllParameters();
  auto* gui = dynamic_cast<HeadlessGraphics*>(plugin.Editor());
  if (!gui) {
    std::fprintf(stderr, "quillon-screenshot: the plug-in has no headless editor\n");
    return 1;
  }
  gui->AttachView(nullptr);
  if (digital) {
    SetFromHost(plugin, Quillon::kAttackShape, 2);
    SetFromHost(plugin, Quillon::kReleaseShape, 2);
    SetFromHost(plugin, Quillon::kInverse, 1);
  }
  if (playing) Play(plugin, 44100);
  gui->Tick();
  if (about) {
    gui->MouseDown(20, 20, MouseModifiers(true));
    gui->MouseUp(20, 20, MouseModifiers(true));
  }
  gui->Tick();
  gui->Tick();
  if (std::string reason; !gui->WriteFramePng(argv[2], &reason)) {
    std::fprintf(stderr, "quillon-screenshot: %s: %s\n", argv[2], reason.c_str());
    return 1;
  }
  return 0;
}
