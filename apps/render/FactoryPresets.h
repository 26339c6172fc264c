// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The component's factory presets as a host sees them: the list from the
// FactoryPresets property, and one made current through PresentPreset.
// quillon-render and quillon-editor take --preset NAME and --list-presets
// (PresetOptions.h) and do the same with them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <AudioUnit/AudioUnit.h>

#include "apps/render/ParameterSettings.h"

struct PresetRequest {
  std::string mName;   // --preset: empty for none
  bool mList = false;  // --list-presets
};

struct FactoryPreset {
  int32_t mNumber = 0;
  std::string mName;
};

bool ReadFactoryPresets(AudioUnit unit, std::vector<FactoryPreset>& out, std::string& reason);

// The preset named `name`: the exact name, else the only one equal to it
// ignoring case and surrounding spaces.  Null, with a reason that lists the
// names, when none is.
const FactoryPreset* FindPreset(const std::vector<FactoryPreset>& presets, const std::string& name,
                                std::string& reason);

// Makes the named preset current, as a host's preset menu does, and checks
// that the unit took it.
bool PresentPreset(AudioUnit unit, const std::string& name, std::string& reason);

// The unit's parameters that differ from the defaults in `parameters`, as
// settings in parameter order.
bool ChangedSettings(AudioUnit unit, const std::vector<HostParameter>& parameters,
                     std::vector<ParameterSetting>& out, std::string& reason);

// One line per preset: its name and the --set settings that give its values
// from the defaults in `parameters` (read before any preset was chosen).
// Leaves the unit at its first preset.
bool ListPresets(AudioUnit unit, const std::vector<HostParameter>& parameters, std::string& text,
                 std::string& reason);

// Whether --preset names one of the unit's presets (nothing given: true); a
// name that is none is the command line's error, told in `subject` and `reason`.
bool CheckPresetRequest(const PresetRequest& request, AudioUnit unit, std::string& subject, std::string& reason);

// --preset after the unit is loaded (before any --set): nothing when no name
// was given.  On failure `subject` and `reason` say what is wrong.
bool ApplyPresetRequest(const PresetRequest& request, AudioUnit unit, std::string& subject, std::string& reason);
