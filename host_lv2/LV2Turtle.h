// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The Turtle description of a plug-in built on PluginLV2, written from its
// declaration and its parameter list: manifest.ttl (what the bundle holds)
// the plug-in's own data file (ports, features, extensions) and presets.ttl
// (its presets).  The build
// runs it, so the description always matches the parameters.

#include <cstdint>
#include <string>
#include <vector>

class PluginLV2;

namespace lv2turtle {

// A port symbol from a parameter name: the parameter model's ParameterSymbol
// (lower case, every run of other characters one underscore).
std::string Symbol(const char* name);

// lv2:minorVersion and lv2:microVersion for a packed version (major << 16 |
// minor << 8 | patch).  LV2 has no major version, and hosts hide a minor
// version of 0 and treat an odd one as a development release, so the minor is
// 2 * (1000 * major + minor): even, never 0 from 0.1 on, and higher for every
// higher release (the packed minor is below 256).  The micro is the patch.
// 1.0.0 is 2000.0, 1.2.3 is 2004.3, 2.0.0 is 4000.0.
struct Version {
  int32_t minor = 0;
  int32_t micro = 0;
};
Version VersionOf(int32_t packed);

// The plug-in's user interface, where the bundle has one: its URI and binary.
struct UIDescription {
  std::string uri;
  std::string binary;
};

// The control ports' symbols in parameter order; two names that make the same
// symbol get a number to tell them apart.
std::vector<std::string> ControlSymbols(const PluginLV2& plug);

std::string Manifest(const PluginLV2& plug, const std::string& binaryFile, const std::string& dataFile,
                     const UIDescription* ui = nullptr);
std::string PluginData(const PluginLV2& plug, const UIDescription* ui = nullptr);

// The parts of the files the user interface adds (LV2TurtleUI.cpp): the
// notification port's description inside the plug-in's port list, the UI's
// entry in the manifest, and its description (features, extensions, the port
// notifications it takes).
std::string NotifyPortData(const PluginLV2& plug);
std::string UIManifest(const UIDescription& ui, const std::string& dataFile);
std::string UIData(const PluginLV2& plug, const UIDescription& ui);

// A preset as LV2 hosts get it: its URI (the plug-in's URI with
// "#preset-" and the name's symbol, hyphenated, numbered when two names make
// the same one), its label and one value per parameter, in parameter order.
struct PresetPorts {
  std::string uri;
  std::string label;
  std::vector<double> values;
};

// The plug-in's filled presets in list order, each read by recalling it, so
// the values are those a recall gives (clamped as loading clamps them).  The
// parameters are put back afterwards; the current preset index is the last one
// recalled.  Presets whose recall fails are left out.
std::vector<PresetPorts> RecallEachPreset(PluginLV2& plug);

// The manifest's entries for the presets (each a pset:Preset that applies to
// the plug-in, described in presetFile) and presetFile's own text: label and
// the value of every control port but "enabled".
std::string PresetManifest(const PluginLV2& plug, const std::vector<PresetPorts>& presets,
                           const std::string& presetFile);
std::string PresetData(const PluginLV2& plug, const std::vector<PresetPorts>& presets);

// Writes the files into the bundle folder (presets.ttl only when the plug-in
// has presets); false with a message when one cannot be written.
bool WriteBundle(PluginLV2& plug, const std::string& folder, const std::string& binaryFile, std::string* error,
                 const UIDescription* ui = nullptr);

}  // namespace lv2turtle
