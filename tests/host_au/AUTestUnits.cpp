// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The entries the host_au tests open: Quillon itself, and a small instrument
// that shows what Quillon's declaration never does (groups, several output
// buses, a preset, parameters without display texts).

#include "AUTestUnit.h"

#include <atomic>

#include "host_au/PluginAUEntry.h"
#include "plugin/Quillon.h"

namespace {

// Supplies the two component entry points the tests open, and an instrument whose constructor
// declares four parameters in two groups and fills one preset. The base class gets its description
// first, then the parameters are defined by index, and the preset's values follow that same index
// order.
class TestInstrument : public PluginAU {
public:
  TestInstrument() : PluginAU(Description()) {
    GetParam(0)->DefineDouble("gain", 0.0, -24.0, 24.0, 0.1, "dB", "mix");
    GetParam(1)->DefineEnum("mode", 0, 3);
    GetParam(2)->DefineDouble("width", 50.0, 0.0, 100.0, 1.0, "", "stereo");
    GetParam(3)->DefineDouble("level", 1.0, 0.0, 2.0, 0.01, "", "mix");
    GetParam(3)->SetCanAutomate(false);
    GetParam(3)->SetIsMeta(true);
    GetParam(3)->SetNegateDisplay(true);
    const double values[] = {3.0, 1.0, 25.0, 0.5};
    MakePresetFromValues("first", values);
  }

  void OnMidiMessage(const MidiMessage&) override { ++mMidiMessages; }
  std::atomic<int> mMidiMessages{0};

private:
  // Static because it runs as an argument to the base constructor, before the object exists.
  static PluginDescription Description();
};

PluginDescription TestInstrument::Description() {
  PluginDescription d;
  d.numParams = 4;
  d.channelIO = "0-4";
  // Two slots but one preset made: the other stays empty.
  d.numPresets = 2;
  d.effectName = "Test instrument";
  d.manufacturerName = "Test maker";
  d.version = 0x020103;
  d.uniqueID = int32_t(FourCC("Tins"));
  d.manufacturerID = int32_t(FourCC("Ksnd"));
  d.receivesMidi = true;
  d.isInstrument = true;
  d.bundleID = "org.example.test";
  d.editorViewClass = "Test_View";
  return d;
}

PluginAU* CreateTestInstrument() { return new TestInstrument; }

}  // namespace

// The cast is unchecked, so `plug` must come from CreateTestInstrument.
int TestInstrumentMidiMessages(PluginAU* plug) { return static_cast<TestInstrument*>(plug)->mMidiMessages.load(); }

PLUGIN_AU_ENTRY(TestQuillon_Entry, CreatePlugin)
PLUGIN_AU_ENTRY(TestInstrument_Entry, CreateTestInstrument)
