// The entries the host_au tests open: Quillon itself, and a small instrument
// that shows what Quillon's declaration never does (groups, several output
// buses, a preset, parameters without display texts).

#include "AUTestUnit.h"
#include "host_au/PluginAUEntry.h"
#include "plugin/Quillon.h"

namespace {

class TestInstrument : public PluginAU {
public:
  TestInstrument()
      : PluginAU(AUCreationRecord{"org.example.test", "Test_View"}, 4, "0-4", 2, "Test instrument", "",
                 "Test maker", 0x020103, int32_t(FourCC("Tins")), int32_t(FourCC("Ksnd")), 0, true, false, true) {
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
};

PluginAU* CreateTestInstrument() { return new TestInstrument; }

}  // namespace

PLUGIN_AU_ENTRY(TestQuillon_Entry, CreatePlugin)
PLUGIN_AU_ENTRY(TestInstrument_Entry, CreateTestInstrument)
