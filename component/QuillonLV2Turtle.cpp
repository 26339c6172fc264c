// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Writes the LV2 bundle's Turtle files for Quillon from the plug-in's own
// declaration, parameters and factory presets.  The build runs it:
//
//   quillon_lv2_turtle BUNDLE_FOLDER BINARY_FILE [UI_BINARY_FILE]
//
// With UI_BINARY_FILE the files also describe the user interface.

#include <cstdio>
#include <memory>
#include <string>

#include "host_lv2/LV2Turtle.h"
#include "plugin/Quillon.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s BUNDLE_FOLDER BINARY_FILE [UI_BINARY_FILE]\n", argv[0]);
    return 2;
  }
  std::unique_ptr<PluginAdapter> plug(CreatePlugin());
  const lv2turtle::UIDescription ui{quillon::kUIURI, argc == 4 ? argv[3] : ""};
  std::string error;
  if (!lv2turtle::WriteBundle(*plug, argv[1], argv[2], &error, argc == 4 ? &ui : nullptr)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
