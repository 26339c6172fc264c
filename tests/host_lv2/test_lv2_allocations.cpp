// The LV2 build of the plug-in class.  After activation, run() with MIDI
// events, control changes and runs longer than the block size must not touch
// the heap.  This binary replaces the global operator new and delete to count
// allocations while counting is on.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include "plugin/Quillon.h"
#include "support/AllocationCounter.h"

using allocation_counter::gAllocations;
using allocation_counter::gCounting;

namespace {

std::vector<std::string> gUris;
LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri) {
  for (std::size_t i = 0; i < gUris.size(); ++i)
    if (gUris[i] == uri) return static_cast<LV2_URID>(i + 1);
  gUris.emplace_back(uri);
  return static_cast<LV2_URID>(gUris.size());
}

// An activated LV2 instance with every port connected and an event buffer.
struct ActivatedInstance {
  static constexpr uint32_t kRun = 3000;  // longer than the default block size

  LV2_URID_Map map{nullptr, &MapUri};
  LV2_Feature mapFeature{LV2_URID__map, &map};
  std::unique_ptr<PluginLV2> plug;
  std::vector<float> in = std::vector<float>(kRun, 0.25f), outL = std::vector<float>(kRun),
                     outR = std::vector<float>(kRun);
  std::vector<float> controls = std::vector<float>(Quillon::kNumParams);
  float gain = 0.0f;
  std::vector<uint64_t> storage = std::vector<uint64_t>(32768);
  LV2_Atom_Sequence* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
  uint32_t capacity = static_cast<uint32_t>(storage.size() * 8 - sizeof(LV2_Atom));
  LV2_URID midiType = MapUri(nullptr, LV2_MIDI__MidiEvent);

  ActivatedInstance() {
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    plug.reset(static_cast<PluginLV2*>(
        PluginLV2::Instantiate(48000.0, features, []() -> PluginLV2* { return CreatePlugin(); })));
    if (!plug) return;
    for (int p = 0; p < Quillon::kNumParams; ++p) controls[p] = static_cast<float>(plug->GetParam(p)->Value());
    sequence->atom.type = MapUri(nullptr, LV2_ATOM__Sequence);
    lv2_atom_sequence_clear(sequence);
    plug->ConnectPort(plug->AudioInPort(0), in.data());
    plug->ConnectPort(plug->AudioInPort(1), in.data());
    plug->ConnectPort(plug->AudioOutPort(0), outL.data());
    plug->ConnectPort(plug->AudioOutPort(1), outR.data());
    plug->ConnectPort(plug->EventPort(), sequence);
    plug->ConnectPort(plug->GainPort(), &gain);
    for (int p = 0; p < Quillon::kNumParams; ++p) plug->ConnectPort(plug->ControlPort(p), &controls[p]);
    plug->ActivatePorts();
  }
  ~ActivatedInstance() {
    if (plug) plug->Deactivate();
  }

  bool Append(int64_t frame, uint8_t status) {
    struct {
      LV2_Atom_Event event;
      uint8_t bytes[3];
    } e{{{frame}, {3, midiType}}, {status, 60, 100}};
    return lv2_atom_sequence_append_event(sequence, capacity, &e.event) != nullptr;
  }
};

TEST(LV2Allocations, NoneInRunWithMidiAfterActivation) {
  ActivatedInstance lv2;
  ASSERT_NE(lv2.plug, nullptr);
  constexpr uint32_t kRun = ActivatedInstance::kRun;
  gAllocations = 0;
  gCounting = true;
  for (int run = 0; run < 200; ++run) {
    lv2_atom_sequence_clear(lv2.sequence);
    for (int k = 0; k < 40; ++k)
      lv2.Append((run * 37 + k * 71) % kRun, static_cast<uint8_t>(k % 3 == 2 ? 0xD0 : (k % 2 ? 0x80 : 0x90)));
    lv2.controls[Quillon::kAttackTime] = static_cast<float>(run % 50);
    lv2.controls[Quillon::kInverse] = static_cast<float>(run % 2);
    lv2.plug->Run(run % 5 == 0 ? 1 : kRun);
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
}

// More events at one frame than the queue holds: the queue does not grow
// inside run(); what fits plays, the rest is dropped.
TEST(LV2Allocations, NoneForABurstLargerThanTheQueue) {
  ActivatedInstance lv2;
  ASSERT_NE(lv2.plug, nullptr);
  for (int k = 0; k < 5000; ++k) ASSERT_TRUE(lv2.Append(10, 0x90));
  gAllocations = 0;
  gCounting = true;
  lv2.plug->Run(512);
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_GT(lv2.outL[511], 0.0f);  // the notes that fitted opened the envelope
}

}  // namespace

namespace {

// The same plug-in class, built against the LV2 adapter: its interface code,
// and no editor (the LV2 user interface is a binary of its own).
TEST(LV2Build, ReportsTheLV2InterfaceCodeAndHasNoEditor) {
  std::unique_ptr<PluginAdapter> plug(CreatePlugin());
  EXPECT_EQ(plug->GetPluginApi(), kApiLV2);
  EXPECT_EQ(plug->Editor(), nullptr);
  EXPECT_EQ(plug->Description().uri, Quillon::kURI);
  EXPECT_EQ(plug->NumParams(), Quillon::kNumParams);
}

}  // namespace
