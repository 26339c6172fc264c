// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "host_lv2/LV2Turtle.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "host_lv2/PluginLV2.h"
#include "platform/files/SafeOutput.h"

namespace lv2turtle {
namespace {

// A decimal literal for Turtle, the same in every locale; a whole number keeps
// a ".0" so it reads as a decimal, not as an integer.
std::string Number(double value) {
  // The shortest text that reads back as the same double is at most 24 characters, so 64 is ample.
  // to_chars writes no terminator, which is why the string is built up to result.ptr.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::string out(text, result.ptr);
  // 20000 comes out as "20000" and becomes "20000.0". 100000 comes out as "1e+05", since to_chars
  // takes the shorter form, and must stay so: a ".0" after an exponent would not parse.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// A string literal with the characters Turtle needs escaped.
std::string Quoted(const char* text) {
  // The text must be non-null and terminated. Bytes not listed below, UTF-8 sequences included,
  // pass through unchanged.
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    switch (*c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += *c; break;
    }
  }
  return out + "\"";
}

// The match is exact and case-sensitive. An empty result tells ControlPort to leave the unit out,
// as for a label of "Hz".
std::string Unit(const char* label) {
  if (std::strcmp(label, "ms") == 0) return "units:ms";
  if (std::strcmp(label, "%") == 0) return "units:pc";
  if (std::strcmp(label, "dB") == 0) return "units:db";
  return "";
}

// Port names for the audio channels: L and R for a stereo pair, numbers otherwise.
std::string ChannelName(int channel, int count) {
  if (count == 2) return channel == 0 ? "L" : "R";
  return std::to_string(channel + 1);
}

// The port group of the main input or output: a stereo pair only.
std::string GroupURI(const PluginLV2& plug, bool input) { return plug.Description().uri + (input ? "#in" : "#out"); }

// Writes only what stands between one port's brackets; PluginData writes the brackets and the
// separators between ports. The last property therefore ends without a semicolon, here and in the
// other port writers.
void AudioPort(std::ostringstream& out, const PluginLV2& plug, uint32_t index, bool input, int channel, int count) {
  const std::string side = ChannelName(channel, count);
  std::string symbol = side;
  // tolower is undefined for a negative char, hence the cast to unsigned char. A stereo input gets
  // the symbols in_l and in_r, a mono one in_1.
  for (char& c : symbol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out << "    a lv2:AudioPort, " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol \"" << (input ? "in_" : "out_") << symbol << "\" ;\n"
      << "    lv2:name \"" << (input ? "Input " : "Output ") << side << "\"";
  // The name line above was left open, so this block brings its own leading semicolon. The
  // condition must match the one PluginData uses for StereoGroup, or the port would point to a
  // group that is not described.
  if (count == 2)
    out << " ;\n    pg:group <" << GroupURI(plug, input) << "> ;\n"
        << "    lv2:designation " << (channel == 0 ? "pg:left" : "pg:right");
  out << "\n";
}

// Writes a subject of its own, so it can only follow the full stop that ends the plug-in's
// statement. GroupURI gives it the same URI the ports and the main input or output refer to.
void StereoGroup(std::ostringstream& out, const PluginLV2& plug, bool input) {
  out << "\n<" << GroupURI(plug, input) << ">\n"
      << "    a " << (input ? "pg:InputGroup" : "pg:OutputGroup") << ", pg:StereoGroup ;\n"
      << "    lv2:symbol \"" << (input ? "in" : "out") << "\" ;\n"
      << "    rdfs:label \"" << (input ? "Input" : "Output") << "\" .\n";
}

// The bypass, under the designation hosts give their own bypass button.
void EnabledPort(std::ostringstream& out, const PluginLV2& plug) {
  // The sense is the reverse of a bypass switch: 1 means processing and 0 means bypassed, so the
  // default of 1.0 starts the plug-in active.
  out << "    a lv2:InputPort, lv2:ControlPort ;\n"
      << "    lv2:index " << plug.EnabledPort() << " ;\n"
      << "    lv2:symbol \"enabled\" ;\n"
      << "    lv2:name \"Enabled\" ;\n"
      << "    lv2:designation lv2:enabled ;\n"
      << "    lv2:default 1.0 ;\n"
      << "    lv2:minimum 0.0 ;\n"
      << "    lv2:maximum 1.0 ;\n"
      << "    lv2:portProperty lv2:toggled\n";
}

// paramIndex must name an existing parameter, since the pointer from GetParam is used unchecked.
// The symbol is passed in because ControlSymbols derives the symbols from the whole list of names
// at once.
void ControlPort(std::ostringstream& out, const PluginLV2& plug, int paramIndex, const std::string& symbol) {
  const Parameter& p = *plug.GetParam(paramIndex);
  out << "    a lv2:InputPort, lv2:ControlPort ;\n"
      << "    lv2:index " << plug.ControlPort(paramIndex) << " ;\n"
      << "    lv2:symbol \"" << symbol << "\" ;\n"
      << "    lv2:name " << Quoted(p.Name()) << " ;\n"
      << "    lv2:default " << Number(p.DefaultValue()) << " ;\n"
      << "    lv2:minimum " << Number(p.Min()) << " ;\n"
      << "    lv2:maximum " << Number(p.Max());
  // A momentary action is a trigger: the host shows a push button and sets
  // the port back to its default after each run.
  if (p.GetType() == Parameter::TypeBool)
    out << " ;\n    lv2:portProperty lv2:toggled" << (p.IsMomentary() ? ", pprops:trigger" : "");
  // The enumeration property tells the host to offer only the scale points written below, so an
  // enum's values need their display texts there.
  if (p.GetType() == Parameter::TypeEnum) out << " ;\n    lv2:portProperty lv2:integer, lv2:enumeration";
  if (p.GetType() == Parameter::TypeInt) out << " ;\n    lv2:portProperty lv2:integer";
  const std::string unit = Unit(p.Label());
  if (!unit.empty()) out << " ;\n    units:unit " << unit;
  // The display texts that name a value become its scale points.
  for (int t = 0; t < p.DisplayTextCount(); ++t) {
    // The first text opens the property and later ones add objects to it, so two texts give
    // "lv2:scalePoint [ ... ] , [ ... ]". With no texts the property is not written at all.
    const Parameter::DisplayText* text = p.GetDisplayText(t);
    out << (t == 0 ? " ;\n    lv2:scalePoint [ " : " , [ ") << "rdfs:label " << Quoted(text->text)
        << " ; rdf:value " << Number(text->value) << " ]";
  }
  out << "\n";
}

}  // namespace

// Sees one name only and cannot tell whether another name gives the same symbol; RecallEachPreset
// checks for that itself.
std::string Symbol(const char* name) { return ParameterSymbol(name); }

// Unpacks major from the high 16 bits (without the sign bit), minor and micro from the two low
// bytes. 0x00010204 is 1.2.4 and gives minor 2 * (1000 + 2) = 2004, micro 4. A packed minor is at
// most 255, so the factor 1000 keeps versions in order: 1.255 gives 2510, 2.0 gives 4000. Doubling
// keeps the result even, as LV2 takes odd minor numbers for development versions.
Version VersionOf(int32_t packed) {
  const int32_t major = (packed >> 16) & 0x7FFF;
  const int32_t minor = (packed >> 8) & 0xFF;
  return {2 * (1000 * major + minor), packed & 0xFF};
}

// Entry i belongs to parameter i. PluginData and PresetData both take their symbols from here, and
// a preset finds its ports by symbol alone, so the two must keep using the same source.
std::vector<std::string> ControlSymbols(const PluginLV2& plug) {
  std::vector<std::string> names;
  for (int i = 0; i < plug.NumParams(); ++i) names.push_back(plug.GetParam(i)->Name());
  return ParameterSymbols(names);
}

// The lv2 and rdfs prefixes declared here also serve the text WriteBundle appends from
// PresetManifest. A null ui leaves the user interface out.
std::string Manifest(const PluginLV2& plug, const std::string& binaryFile, const std::string& dataFile,
                     const UIDescription* ui) {
  std::ostringstream out;
  out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
      << "<" << plug.Description().uri << ">\n"
      << "    a lv2:Plugin ;\n"
      << "    lv2:binary <" << binaryFile << "> ;\n"
      << "    rdfs:seeAlso <" << dataFile << "> .\n";
  if (ui) out << UIManifest(*ui, dataFile);
  return out.str();
}

// Builds one long statement about the plug-in, ended by the full stop after the last port, then
// appends the port groups and the user interface as separate subjects. Literals go through Quoted,
// but URIs are written between angle brackets as they are, so the description must hold valid
// ones.
std::string PluginData(const PluginLV2& plug, const UIDescription* ui) {
  const PluginDescription& d = plug.Description();
  const Version version = VersionOf(plug.GetVersion(false));
  const bool stereoIn = plug.NumInChannels() == 2;
  const bool stereoOut = plug.NumOutChannels() == 2;
  std::ostringstream out;
  // A prefix must be declared before its first use, so a port or property from a further
  // vocabulary needs its prefix added here.
  out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
      << "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
      << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
      << "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
      << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
      << "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
      << "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
      << "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
      << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
      << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
      << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";
  out << "<" << d.uri << ">\n"
      << "    a lv2:Plugin, lv2:EnvelopePlugin, doap:Project ;\n"
      << "    doap:name " << Quoted(d.effectName.c_str()) << " ;\n"
      << "    doap:maintainer [\n"
      << "        foaf:name " << Quoted(d.manufacturerName.c_str());
  // The semicolon comes first because nothing need follow foaf:name inside the brackets. The
  // optional lines after the maintainer end with theirs instead, since the version lines follow in
  // each case.
  if (!d.makerHomepage.empty()) out << " ;\n        foaf:homepage <" << d.makerHomepage << ">";
  out << "\n    ] ;\n";
  if (!d.licenseURI.empty()) out << "    doap:license <" << d.licenseURI << "> ;\n";
  if (!d.summary.empty()) out << "    rdfs:comment " << Quoted(d.summary.c_str()) << " ;\n";
  if (stereoIn) out << "    pg:mainInput <" << GroupURI(plug, true) << "> ;\n";
  if (stereoOut) out << "    pg:mainOutput <" << GroupURI(plug, false) << "> ;\n";
  out << "    lv2:minorVersion " << version.minor << " ;\n"
      << "    lv2:microVersion " << version.micro << " ;\n"
      << "    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable, opts:options ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength ;\n"
      << "    lv2:extensionData state:interface ;\n";
  // The predicate is spelled out in full, so this file needs no ui prefix for it.
  if (ui) out << "    <http://lv2plug.in/ns/extensions/ui#ui> <" << ui->uri << "> ;\n";
  // Opens the first port's bracket. Each audio port then closes its own and opens the next, which
  // stays valid with no audio inputs or outputs because the event port always follows.
  out << "    lv2:port [\n";
  const int inputs = plug.NumInChannels();
  const int outputs = plug.NumOutChannels();
  for (int ch = 0; ch < inputs; ++ch) {
    AudioPort(out, plug, plug.AudioInPort(ch), true, ch, inputs);
    out << "    ] , [\n";
  }
  for (int ch = 0; ch < outputs; ++ch) {
    AudioPort(out, plug, plug.AudioOutPort(ch), false, ch, outputs);
    out << "    ] , [\n";
  }
  // The optional connection lets a host that sends no events leave this port unconnected.
  out << "    a atom:AtomPort, lv2:InputPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports midi:MidiEvent ;\n"
      << "    lv2:designation lv2:control ;\n"
      << "    lv2:portProperty lv2:connectionOptional ;\n"
      << "    lv2:index " << plug.EventPort() << " ;\n"
      << "    lv2:symbol \"events\" ;\n"
      << "    lv2:name \"Events\"\n"
      << "    ] , [\n"
      << "    a lv2:OutputPort, lv2:ControlPort ;\n"
      << "    lv2:index " << plug.GainPort() << " ;\n"
      << "    lv2:symbol \"gain\" ;\n"
      << "    lv2:name \"Envelope gain\" ;\n"
      << "    lv2:minimum 0.0 ;\n"
      << "    lv2:maximum 1.0\n";
  const std::vector<std::string> symbols = ControlSymbols(plug);
  for (int i = 0; i < plug.NumParams(); ++i) {
    // The gain port left its bracket open, so from here on the separator comes before each port,
    // not after it.
    out << "    ] , [\n";
    ControlPort(out, plug, i, symbols[static_cast<std::size_t>(i)]);
  }
  out << "    ] , [\n";
  EnabledPort(out, plug);
  out << "    ] , [\n" << NotifyPortData(plug);
  out << "    ] .\n";
  // The groups must come after the full stop above; inside the port list they would break the
  // statement.
  if (stereoIn) StereoGroup(out, plug, true);
  if (stereoOut) StereoGroup(out, plug, false);
  if (ui) out << UIData(plug, *ui);
  return out.str();
}

// Reads each preset's values by recalling it in the plug-in itself, so the current settings are
// overwritten along the way and restored at the end.
std::vector<PresetPorts> RecallEachPreset(PluginLV2& plug) {
  std::vector<PresetPorts> presets;
  StateChunk before;
  // Without a saved state the recalls could not be undone, so nothing is recalled and the list
  // stays empty.
  if (!plug.SaveState(&before)) return presets;
  std::vector<std::string> fragments;
  for (int p = 0; p < plug.PresetCount(); ++p) {
    const Preset* preset = plug.GetPreset(p);
    // The order of the tests matters: RecallPreset changes the plug-in, so it runs only for a
    // preset that exists and is initialized. One that fails to recall is left out.
    if (!preset || !preset->initialized || !plug.RecallPreset(p)) continue;
    PresetPorts out;
    out.label = preset->name;
    for (int i = 0; i < plug.NumParams(); ++i) out.values.push_back(plug.GetParam(i)->Value());
    std::string fragment = Symbol(preset->name.c_str());
    std::replace(fragment.begin(), fragment.end(), '_', '-');
    const std::string base = fragment;
    // The plain fragment is tried first, then numbered ones from 2: three presets that all give
    // "warm" become warm, warm-2 and warm-3. Each candidate is checked against all fragments taken
    // so far, so the preset URIs stay distinct.
    for (int n = 2; std::find(fragments.begin(), fragments.end(), fragment) != fragments.end(); ++n)
      fragment = base + "-" + std::to_string(n);
    fragments.push_back(fragment);
    out.uri = plug.Description().uri + "#preset-" + fragment;
    presets.push_back(std::move(out));
  }
  // Undoes the recalls. A return added inside the loop would skip this and leave a preset loaded.
  plug.LoadState(before, 0);
  return presets;
}

// Meant to be appended to the text of Manifest: it declares only pset and relies on the prefixes
// already there. The URIs must be those PresetData describes, so both take the same list.
std::string PresetManifest(const PluginLV2& plug, const std::vector<PresetPorts>& presets,
                           const std::string& presetFile) {
  std::ostringstream out;
  out << "\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n";
  for (const PresetPorts& preset : presets)
    out << "\n<" << preset.uri << ">\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << plug.Description().uri << "> ;\n"
        << "    rdfs:label " << Quoted(preset.label.c_str()) << " ;\n"
        << "    rdfs:seeAlso <" << presetFile << "> .\n";
  return out.str();
}

// This text becomes a file of its own, so it declares all its prefixes again.
std::string PresetData(const PluginLV2& plug, const std::vector<PresetPorts>& presets) {
  const std::vector<std::string> symbols = ControlSymbols(plug);
  std::ostringstream out;
  out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  for (const PresetPorts& preset : presets) {
    out << "\n<" << preset.uri << ">\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << plug.Description().uri << "> ;\n"
        << "    rdfs:label " << Quoted(preset.label.c_str()) << " ;\n"
        << "    lv2:port [\n";
    // Value i and symbol i belong to the same parameter; the double bound keeps the index inside
    // both lists. Each port after the first closes the bracket before it, and the line after the
    // loop closes the last.
    for (std::size_t i = 0; i < preset.values.size() && i < symbols.size(); ++i)
      out << (i == 0 ? "" : "    ] , [\n") << "        lv2:symbol \"" << symbols[i] << "\" ;\n"
          << "        pset:value " << Number(preset.values[i]) << "\n";
    out << "    ] .\n";
  }
  return out.str();
}

// All texts are made before the first file is written. A failed write ends the loop and returns
// false, leaving the files written before it in place; error may be null.
bool WriteBundle(PluginLV2& plug, const std::string& folder, const std::string& binaryFile, std::string* error,
                 const UIDescription* ui) {
  const std::string dataFile = std::string(plug.Description().effectName) + ".ttl";
  const std::string presetFile = "presets.ttl";
  const std::vector<PresetPorts> presets = RecallEachPreset(plug);
  std::vector<std::pair<std::string, std::string>> files = {
      {"manifest.ttl", Manifest(plug, binaryFile, dataFile, ui)},
      {dataFile, PluginData(plug, ui)},
  };
  if (!presets.empty()) {
    // Index 0 must stay the manifest, since the preset entries are appended to it. With no
    // presets, neither these entries nor the preset file are written, so the manifest never refers
    // to an absent file.
    files[0].second += PresetManifest(plug, presets, presetFile);
    files.emplace_back(presetFile, PresetData(plug, presets));
  }
  for (const auto& [name, text] : files) {
    const std::string path = folder + "/" + name;
    std::string reason;
    if (!files::WriteFileSafely(path, text, reason)) {
      if (error) *error = "cannot write " + path + ": " + reason;
      return false;
    }
  }
  return true;
}

}  // namespace lv2turtle
