#include "host_lv2/LV2Turtle.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host_lv2/PluginLV2.h"

namespace lv2turtle {
namespace {

// A decimal literal for Turtle, the same in every locale; a whole number keeps
// a ".0" so it reads as a decimal, not as an integer.
std::string Number(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::string out(text, result.ptr);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// A string literal with the characters Turtle needs escaped.
std::string Quoted(const char* text) {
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

void AudioPort(std::ostringstream& out, uint32_t index, bool input, int channel, int count) {
  const std::string side = ChannelName(channel, count);
  std::string symbol = side;
  for (char& c : symbol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out << "    a lv2:AudioPort, " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol \"" << (input ? "in_" : "out_") << symbol << "\" ;\n"
      << "    lv2:name \"" << (input ? "Input " : "Output ") << side << "\"\n";
}

void ControlPort(std::ostringstream& out, const PluginLV2& plug, int paramIndex, const std::string& symbol) {
  const Parameter& p = *plug.GetParam(paramIndex);
  out << "    a lv2:InputPort, lv2:ControlPort ;\n"
      << "    lv2:index " << plug.ControlPort(paramIndex) << " ;\n"
      << "    lv2:symbol \"" << symbol << "\" ;\n"
      << "    lv2:name " << Quoted(p.Name()) << " ;\n"
      << "    lv2:default " << Number(p.DefaultValue()) << " ;\n"
      << "    lv2:minimum " << Number(p.Min()) << " ;\n"
      << "    lv2:maximum " << Number(p.Max());
  if (p.GetType() == Parameter::TypeBool) out << " ;\n    lv2:portProperty lv2:toggled";
  if (p.GetType() == Parameter::TypeEnum) out << " ;\n    lv2:portProperty lv2:integer, lv2:enumeration";
  if (p.GetType() == Parameter::TypeInt) out << " ;\n    lv2:portProperty lv2:integer";
  const std::string unit = Unit(p.Label());
  if (!unit.empty()) out << " ;\n    units:unit " << unit;
  // The display texts that name a value become its scale points.
  for (int t = 0; t < p.DisplayTextCount(); ++t) {
    const Parameter::DisplayText* text = p.GetDisplayText(t);
    out << (t == 0 ? " ;\n    lv2:scalePoint [ " : " , [ ") << "rdfs:label " << Quoted(text->text)
        << " ; rdf:value " << Number(text->value) << " ]";
  }
  out << "\n";
}

}  // namespace

std::string Symbol(const char* name) {
  std::string out;
  bool gap = false;
  for (const char* c = name; *c; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (std::isalnum(u) && u < 0x80) {
      if (gap && !out.empty()) out += '_';
      gap = false;
      out += static_cast<char>(std::tolower(u));
    } else {
      gap = true;
    }
  }
  // A symbol starts with a letter or an underscore.
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
  return out;
}

std::vector<std::string> ControlSymbols(const PluginLV2& plug) {
  std::vector<std::string> symbols;
  for (int i = 0; i < plug.NumParams(); ++i) {
    std::string symbol = Symbol(plug.GetParam(i)->Name());
    const std::string base = symbol;
    for (int n = 2; std::find(symbols.begin(), symbols.end(), symbol) != symbols.end(); ++n)
      symbol = base + "_" + std::to_string(n);
    symbols.push_back(symbol);
  }
  return symbols;
}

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

std::string PluginData(const PluginLV2& plug, const UIDescription* ui) {
  const PluginDescription& d = plug.Description();
  const int32_t version = plug.GetVersion(false);
  std::ostringstream out;
  out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
      << "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
      << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
      << "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
      << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
      << "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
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
  if (!d.makerHomepage.empty()) out << " ;\n        foaf:homepage <" << d.makerHomepage << ">";
  out << "\n    ] ;\n"
      << "    lv2:minorVersion " << ((version >> 8) & 0xFF) << " ;\n"
      << "    lv2:microVersion " << (version & 0xFF) << " ;\n"
      << "    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable, opts:options ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength ;\n"
      << "    lv2:extensionData state:interface ;\n";
  if (ui) out << "    <http://lv2plug.in/ns/extensions/ui#ui> <" << ui->uri << "> ;\n";
  out << "    lv2:port [\n";
  const int inputs = plug.NumInChannels();
  const int outputs = plug.NumOutChannels();
  for (int ch = 0; ch < inputs; ++ch) {
    AudioPort(out, plug.AudioInPort(ch), true, ch, inputs);
    out << "    ] , [\n";
  }
  for (int ch = 0; ch < outputs; ++ch) {
    AudioPort(out, plug.AudioOutPort(ch), false, ch, outputs);
    out << "    ] , [\n";
  }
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
    out << "    ] , [\n";
    ControlPort(out, plug, i, symbols[static_cast<std::size_t>(i)]);
  }
  out << "    ] , [\n" << NotifyPortData(plug);
  out << "    ] .\n";
  if (ui) out << UIData(plug, *ui);
  return out.str();
}

bool WriteBundle(const PluginLV2& plug, const std::string& folder, const std::string& binaryFile,
                 std::string* error, const UIDescription* ui) {
  const std::string dataFile = std::string(plug.Description().effectName) + ".ttl";
  const std::pair<std::string, std::string> files[] = {
      {"manifest.ttl", Manifest(plug, binaryFile, dataFile, ui)},
      {dataFile, PluginData(plug, ui)},
  };
  for (const auto& [name, text] : files) {
    const std::string path = folder + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
      if (error) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace lv2turtle
