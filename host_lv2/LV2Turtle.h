#pragma once
// The Turtle description of a plug-in built on PluginLV2, written from its
// declaration and its parameter list: manifest.ttl (what the bundle holds)
// and the plug-in's own data file (ports, features, extensions).  The build
// runs it, so the description always matches the parameters.

#include <string>

class PluginLV2;

namespace lv2turtle {

// A port symbol from a parameter name: lower case, every run of other
// characters one underscore ("attack time x 10" -> "attack_time_x_10").
std::string Symbol(const char* name);

std::string Manifest(const PluginLV2& plug, const std::string& binaryFile, const std::string& dataFile);
std::string PluginData(const PluginLV2& plug);

// Writes both files into the bundle folder; false with a message when one
// cannot be written.
bool WriteBundle(const PluginLV2& plug, const std::string& folder, const std::string& binaryFile,
                 std::string* error);

}  // namespace lv2turtle
