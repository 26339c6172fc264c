// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The factory presets as both kinds of host see them: the Audio Unit's
// factory list (through the component bundle) against the LV2 bundle's
// presets as lilv reads them, and a recalled preset saved and restored
// through each format's stored state.

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include "Lv2TestHost.h"
#include "component/BundleHost.h"
#include "model/QuillonModel.h"

using lv2test::Instance;
using lv2test::kFirstControl;
using lv2test::kNumParams;
using lv2test::World;

namespace {

using Values = std::vector<float>;  // one per parameter, in parameter order

// ---- The Audio Unit's side ----

struct AUPresetValues {
  SInt32 number = -1;
  std::string name;
  Values values;
};

AUPresetValues CurrentPreset(HostedUnit& unit) {
  AUPresetValues out;
  AUPreset current{-1, nullptr};
  UInt32 size = sizeof current;
  EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &current,
                                 &size),
            noErr);
  out.number = current.presetNumber;
  out.name = Text(current.presetName);
  if (current.presetName) CFRelease(current.presetName);
  for (UInt32 p = 0; p < kNumParams; ++p) out.values.push_back(unit.Param(p));
  return out;
}

void Present(HostedUnit& unit, SInt32 number, CFStringRef name) {
  const AUPreset preset{number, name};
  ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                                 sizeof preset),
            noErr);
}

// Every factory preset in the list's order, each presented and read back.
std::vector<AUPresetValues> AudioUnitPresets(HostedUnit& unit) {
  std::vector<AUPresetValues> out;
  CFArrayRef list = nullptr;
  UInt32 size = sizeof list;
  EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &list,
                                 &size),
            noErr);
  if (!list) return out;
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(list, i));
    Present(unit, preset->presetNumber, preset->presetName);
    out.push_back(CurrentPreset(unit));
    EXPECT_EQ(out.back().number, preset->presetNumber);
    EXPECT_EQ(out.back().name, Text(preset->presetName));
  }
  CFRelease(list);
  return out;
}

// ---- The LV2 side, through lilv ----

struct LV2PresetValues {
  std::string uri;
  std::string label;
  std::map<std::string, float> ports;  // by symbol
};

void TakePortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
  (void)type;
  auto* preset = static_cast<LV2PresetValues*>(data);
  if (size == sizeof(float)) std::memcpy(&preset->ports[symbol], value, sizeof(float));
}

LV2_URID_Map* MapOf(lv2test::UridMap& map) { return &map.UridMap(); }

std::string LabelOf(LilvWorld* world, const LilvNode* preset) {
  LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
  LilvNode* value = lilv_world_get(world, preset, label, nullptr);
  std::string text = value ? lilv_node_as_string(value) : "";
  lilv_node_free(value);
  lilv_node_free(label);
  return text;
}

// Every preset the bundle declares for the plug-in, by label.
std::map<std::string, LV2PresetValues> LV2Presets(lv2test::UridMap& map) {
  LilvWorld* world = World::Get().world;
  std::map<std::string, LV2PresetValues> out;
  LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
  LilvNodes* presets = lilv_plugin_get_related(World::Get().quillon, presetClass);
  LILV_FOREACH (nodes, i, presets) {
    const LilvNode* node = lilv_nodes_get(presets, i);
    lilv_world_load_resource(world, node);
    LV2PresetValues preset;
    preset.uri = lilv_node_as_uri(node);
    preset.label = LabelOf(world, node);
    LilvState* state = lilv_state_new_from_world(world, MapOf(map), node);
    EXPECT_NE(state, nullptr) << preset.uri;
    if (state) {
      lilv_state_emit_port_values(state, TakePortValue, &preset);
      lilv_state_free(state);
    }
    EXPECT_TRUE(out.emplace(preset.label, preset).second) << "two presets labelled " << preset.label;
  }
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
  return out;
}

// The symbols of the parameters' control ports, in parameter order.
std::vector<std::string> ControlSymbols() {
  std::vector<std::string> symbols;
  for (int p = 0; p < kNumParams; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(World::Get().quillon, kFirstControl + p);
    symbols.push_back(lilv_node_as_string(lilv_port_get_symbol(World::Get().quillon, port)));
  }
  return symbols;
}

// The control values of an LV2 preset in parameter order.
Values InParameterOrder(const LV2PresetValues& preset) {
  Values values;
  for (const std::string& symbol : ControlSymbols()) {
    const auto found = preset.ports.find(symbol);
    values.push_back(found == preset.ports.end() ? -12345.0f : found->second);
  }
  return values;
}

}  // namespace

// One table over the library: the Audio Unit's factory list and the LV2
// bundle's presets name the same presets and give them the same values;
// every name suits both (unique, non-empty, within the 63 bytes a ClassInfo
// keeps); the first is the defaults; every LV2 preset sets each parameter's
// port and nothing else (no "enabled"), under a URI made from the plug-in's.
TEST(FactoryPresets, TheAudioUnitListAndTheLV2PresetsGiveTheSameNamesAndValues) {
  HostedUnit unit;
  unit.Prepare();
  unit.Initialize();
  const Values defaults = CurrentPreset(unit).values;
  const std::vector<AUPresetValues> au = AudioUnitPresets(unit);
  lv2test::UridMap map;
  const std::map<std::string, LV2PresetValues> lv2 = LV2Presets(map);

  ASSERT_GE(au.size(), 10u);
  EXPECT_EQ(au.front().name, "init");
  EXPECT_EQ(au.front().values, defaults);
  EXPECT_EQ(lv2.size(), au.size());
  std::set<std::string> names;
  std::set<Values> settings;
  for (size_t i = 0; i < au.size(); ++i) {
    const AUPresetValues& preset = au[i];
    SCOPED_TRACE(preset.name);
    EXPECT_EQ(preset.number, static_cast<SInt32>(i));
    EXPECT_FALSE(preset.name.empty());
    EXPECT_LE(preset.name.size(), 63u);
    EXPECT_TRUE(names.insert(preset.name).second) << "the name is taken twice";
    EXPECT_TRUE(settings.insert(preset.values).second) << "the same values as another preset";
    const auto found = lv2.find(preset.name);
    ASSERT_NE(found, lv2.end()) << "no LV2 preset of this name";
    EXPECT_EQ(found->second.ports.size(), static_cast<size_t>(kNumParams));
    EXPECT_EQ(found->second.ports.count("enabled"), 0u);
    EXPECT_EQ(InParameterOrder(found->second), preset.values);
    EXPECT_EQ(found->second.uri.rfind(std::string(quillon::kURI) + "#preset-", 0), 0u) << found->second.uri;
  }
}

// A preset recalled and then saved comes back whole: through the Audio Unit's
// ClassInfo (its name recalls it again in a fresh instance, the data gives its
// values) and through LV2 state as lilv keeps it (the host's recall sets the
// ports; the state saved afterwards holds the ClassInfo's bytes and restores
// the same values into a fresh instance).
TEST(FactoryPresets, ARecalledPresetSavedAndRestoredRoundTripsThroughClassInfoAndLV2State) {
  const std::string chosen = "half duck";  // inverse and a bottom level: far from the defaults

  HostedUnit first;
  first.Prepare();
  first.Initialize();
  const std::vector<AUPresetValues> au = AudioUnitPresets(first);
  SInt32 number = -1;
  for (const AUPresetValues& preset : au)
    if (preset.name == chosen) number = preset.number;
  ASSERT_GE(number, 0);
  CFStringRef name = CFStringCreateWithCString(nullptr, chosen.c_str(), kCFStringEncodingUTF8);
  Present(first, number, name);
  CFRelease(name);
  const AUPresetValues recalled = CurrentPreset(first);
  ASSERT_EQ(recalled.name, chosen);

  CFPropertyListRef classInfo = nullptr;
  UInt32 size = sizeof classInfo;
  ASSERT_EQ(AudioUnitGetProperty(first.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &classInfo,
                                 &size),
            noErr);
  const auto dictionary = static_cast<CFDictionaryRef>(classInfo);
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(dictionary, CFSTR("name")))), chosen);
  const auto bytes = static_cast<CFDataRef>(CFDictionaryGetValue(dictionary, CFSTR("data")));
  ASSERT_NE(bytes, nullptr);
  const std::vector<uint8_t> auBytes(CFDataGetBytePtr(bytes), CFDataGetBytePtr(bytes) + CFDataGetLength(bytes));

  HostedUnit second;
  second.Prepare();
  second.Initialize();
  ASSERT_EQ(AudioUnitSetProperty(second.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &classInfo,
                                 sizeof classInfo),
            noErr);
  CFRelease(classInfo);
  const AUPresetValues restored = CurrentPreset(second);
  EXPECT_EQ(restored.number, number);
  EXPECT_EQ(restored.name, chosen);
  EXPECT_EQ(restored.values, recalled.values);

  // LV2: the host loads the preset into the ports of one instance, saves
  // its state and restores that into another.
  lv2test::UridMap names;
  const LV2PresetValues lv2Preset = LV2Presets(names).at(chosen);
  Instance a(44100.0);
  ASSERT_NE(a.instance, nullptr);
  a.Start(64);
  const Values presetValues = InParameterOrder(lv2Preset);
  std::copy(presetValues.begin(), presetValues.end(), a.controls.begin());  // the ports stay where they are
  a.Run(64);
  const auto portValue = [](const char* symbol, void* data, uint32_t* valueSize, uint32_t* type) -> const void* {
    auto* instance = static_cast<Instance*>(data);
    const std::vector<std::string> symbols = ControlSymbols();
    for (size_t p = 0; p < symbols.size(); ++p) {
      if (symbols[p] != symbol) continue;
      *valueSize = sizeof(float);
      *type = instance->map.Map(LV2_ATOM__Float);
      return &instance->controls[p];
    }
    return nullptr;
  };
  LilvState* saved = lilv_state_new_from_instance(World::Get().quillon, a.instance,
                                                  MapOf(a.map), nullptr, nullptr,
                                                  nullptr, nullptr, portValue, &a, LV2_STATE_IS_POD, nullptr);
  ASSERT_NE(saved, nullptr);

  Instance b(44100.0);
  ASSERT_NE(b.instance, nullptr);
  b.Start(64);
  const auto setPort = [](const char* symbol, void* data, const void* value, uint32_t valueSize, uint32_t) {
    auto* instance = static_cast<Instance*>(data);
    const std::vector<std::string> symbols = ControlSymbols();
    for (size_t p = 0; p < symbols.size(); ++p)
      if (symbols[p] == symbol && valueSize == sizeof(float)) std::memcpy(&instance->controls[p], value, valueSize);
  };
  lilv_state_restore(saved, b.instance, setPort, &b, 0, nullptr);
  lilv_state_free(saved);
  b.Run(64);
  EXPECT_EQ(b.controls, recalled.values);

  // What b holds now is what the Audio Unit saved for the preset.
  const auto* state = b.Extension<LV2_State_Interface>(LV2_STATE__interface);
  ASSERT_NE(state, nullptr);
  std::vector<uint8_t> lv2Bytes;
  const auto store = [](LV2_State_Handle handle, uint32_t, const void* value, size_t valueSize, uint32_t,
                        uint32_t) -> LV2_State_Status {
    const auto* begin = static_cast<const uint8_t*>(value);
    static_cast<std::vector<uint8_t>*>(handle)->assign(begin, begin + valueSize);
    return LV2_STATE_SUCCESS;
  };
  ASSERT_EQ(state->save(lilv_instance_get_handle(b.instance), store, &lv2Bytes, 0, nullptr), LV2_STATE_SUCCESS);
  EXPECT_EQ(lv2Bytes, auBytes);
}
