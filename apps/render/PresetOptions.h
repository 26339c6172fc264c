// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The command-line options for factory presets, shared by quillon-render and
// quillon-editor.

#include <string>

#include <CLI/CLI.hpp>

#include "apps/render/FactoryPresets.h"

inline void AddPresetOptions(CLI::App& app, PresetRequest& request) {
  app.add_option("--preset", request.mName,
                 "Start from one of the plug-in's factory presets (see --list-presets); --set changes apply on top")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& value) {
            return value.empty() ? std::string("is empty; give a preset's name") : std::string();
          },
          "", "NAME"));
  app.add_flag("--list-presets", request.mList, "List the factory presets with the settings each one makes");
}
