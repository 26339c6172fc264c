// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The parts of the Turtle description that the user interface adds: the
// notification port, the UI's manifest entry and its description.

#include <sstream>

#include "host_lv2/LV2Notify.h"
#include "host_lv2/LV2Turtle.h"
#include "host_lv2/PluginLV2.h"

namespace lv2turtle {

std::string NotifyPortData(const PluginLV2& plug) {
  std::ostringstream out;
  out << "    a atom:AtomPort, lv2:OutputPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    lv2:portProperty lv2:connectionOptional ;\n"
      << "    <http://lv2plug.in/ns/ext/resize-port#minimumSize> " << LV2NotifyWriter::kMaxMessageSize << " ;\n"
      << "    lv2:index " << plug.NotifyPort() << " ;\n"
      << "    lv2:symbol \"notify\" ;\n"
      << "    lv2:name \"Notifications\"\n";
  return out.str();
}

std::string UIManifest(const UIDescription& ui, const std::string& dataFile) {
  std::ostringstream out;
  out << "\n<" << ui.uri << ">\n"
      << "    a <http://lv2plug.in/ns/extensions/ui#X11UI> ;\n"
      << "    <http://lv2plug.in/ns/extensions/ui#binary> <" << ui.binary << "> ;\n"
      << "    rdfs:seeAlso <" << dataFile << "> .\n";
  return out.str();
}

// The UI embeds in the host's window (ui:parent) or shows one of its own
// (ui:showInterface); the host's idle calls drive it; its size is fixed
// (ui:noUserResize), doubled on a high-density screen (ui:scaleFactor).  It
// never needs the processor's instance: the controls and the notification
// port carry everything.
std::string UIData(const PluginLV2& plug, const UIDescription& ui) {
  const std::string& uri = plug.Description().uri;
  std::ostringstream out;
  out << "\n@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << "<" << ui.uri << ">\n"
      << "    a ui:X11UI ;\n"
      << "    ui:binary <" << ui.binary << "> ;\n"
      << "    lv2:requiredFeature ui:idleInterface ;\n"
      << "    lv2:optionalFeature ui:parent, ui:resize, ui:touch, ui:noUserResize, urid:map, opts:options ;\n"
      << "    opts:supportedOption ui:scaleFactor ;\n"
      << "    lv2:extensionData ui:idleInterface, ui:showInterface ;\n"
      << "    ui:portNotification [\n"
      << "        ui:plugin <" << uri << "> ;\n"
      << "        lv2:symbol \"notify\" ;\n"
      << "        ui:protocol atom:eventTransfer\n"
      << "    ]";
  for (const std::string& symbol : ControlSymbols(plug)) {
    out << " , [\n"
        << "        ui:plugin <" << uri << "> ;\n"
        << "        lv2:symbol \"" << symbol << "\" ;\n"
        << "        ui:protocol ui:floatProtocol\n"
        << "    ]";
  }
  out << " .\n";
  return out.str();
}

}  // namespace lv2turtle
