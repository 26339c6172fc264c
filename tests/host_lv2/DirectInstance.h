// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The plug-in's LV2 build made in the test's own process, without lilv: the
// plug-in class as instantiate makes it, every port connected to buffers
// here, activated.  For tests that look inside the processor or count its
// allocations, and for bench/host_lv2/bench_lv2_save.cpp.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include "host_lv2/UridTable.h"
#include "plugin/Quillon.h"

namespace lv2test {

struct DirectInstance {
  explicit DirectInstance(uint32_t runFrames = 3000, double rate = 48000.0)
      : in(runFrames, 0.25f), outL(runFrames), outR(runFrames) {
    const LV2_Feature* features[] = {urids.Feature(), nullptr};
    plug.reset(static_cast<PluginLV2*>(
        PluginLV2::Instantiate(rate, features, []() -> PluginLV2* { return CreatePlugin(); })));
    if (!plug) return;
    for (int p = 0; p < Quillon::kNumParams; ++p) controls[p] = static_cast<float>(plug->GetParam(p)->Value());
    sequence->atom.type = urids.Map(LV2_ATOM__Sequence);
    lv2_atom_sequence_clear(sequence);
    plug->ConnectPort(plug->AudioInPort(0), in.data());
    plug->ConnectPort(plug->AudioInPort(1), in.data());
    plug->ConnectPort(plug->AudioOutPort(0), outL.data());
    plug->ConnectPort(plug->AudioOutPort(1), outR.data());
    plug->ConnectPort(plug->EventPort(), sequence);
    plug->ConnectPort(plug->GainPort(), &gain);
    for (int p = 0; p < Quillon::kNumParams; ++p) plug->ConnectPort(plug->ControlPort(p), &controls[p]);
    plug->ConnectPort(plug->NotifyPort(), notify);
    plug->ActivatePorts();
  }
  ~DirectInstance() {
    if (plug) plug->Deactivate();
  }
  DirectInstance(const DirectInstance&) = delete;
  DirectInstance& operator=(const DirectInstance&) = delete;

  Quillon& Processor() { return static_cast<Quillon&>(*plug); }

  // A MIDI event of the given bytes (at most three) at a frame.  Allocates
  // nothing, so the allocation tests may call it while counting.
  bool Append(int64_t frame, std::initializer_list<uint8_t> bytes) {
    struct {
      LV2_Atom_Event event;
      uint8_t bytes[3];
    } e{{{frame}, {static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), 3)), midiType}}, {}};
    std::copy_n(bytes.begin(), e.event.body.size, e.bytes);
    return lv2_atom_sequence_append_event(sequence, capacity, &e.event) != nullptr;
  }
  bool Append(int64_t frame, uint8_t status) { return Append(frame, {status, 60, 100}); }

  // One run as a host makes it: the notification port's capacity set first.
  void Run(uint32_t frames) {
    notify->atom.type = 0;
    notify->atom.size = notifyCapacity;
    plug->Run(frames);
  }

  UridTable urids;
  std::unique_ptr<PluginLV2> plug;
  std::vector<float> in, outL, outR;
  std::vector<float> controls = std::vector<float>(Quillon::kNumParams);
  float gain = 0.0f;
  std::vector<uint64_t> storage = std::vector<uint64_t>(32768);
  LV2_Atom_Sequence* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
  uint32_t capacity = static_cast<uint32_t>(storage.size() * 8 - sizeof(LV2_Atom));
  LV2_URID midiType = urids.Map(LV2_MIDI__MidiEvent);
  std::vector<uint64_t> notifyStorage = std::vector<uint64_t>(1024);
  LV2_Atom_Sequence* notify = reinterpret_cast<LV2_Atom_Sequence*>(notifyStorage.data());
  uint32_t notifyCapacity = static_cast<uint32_t>(notifyStorage.size() * 8 - sizeof(LV2_Atom));
};

}  // namespace lv2test
