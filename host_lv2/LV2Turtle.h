#pragma once
// The Turtle description of a plug-in built on PluginLV2, written from its
// declaration and its parameter list: manifest.ttl (what the bundle holds)
// and the plug-in's own data file (ports, features, extensions).  The build
// runs it, so the description always matches the parameters.

#include <string>
#include <vector>

class PluginLV2;

namespace lv2turtle {

// A port symbol from a parameter name: lower case, every run of other
// characters one underscore ("attack time x 10" -> "attack_time_x_10").
std::string Symbol(const char* name);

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

// Writes both files into the bundle folder; false with a message when one
// cannot be written.
bool WriteBundle(const PluginLV2& plug, const std::string& folder, const std::string& binaryFile,
                 std::string* error, const UIDescription* ui = nullptr);

}  // namespace lv2turtle
