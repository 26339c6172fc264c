// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "core/HostCodes.h"

#include <cstring>

namespace {

// The fragment must be lower case, because the name is folded before an exact search, and must not
// be empty, because an empty one would match every name.
struct HostFragment {
  const char* fragment;
  int32_t code;
};

// Tried in this order; the order matters where fragments overlap ("olive" holds
// "live", "nuendo live" must stay Nuendo).
constexpr HostFragment kFragments[] = {
    {"cubase", kHostCubase},
    {"reaper", kHostReaper},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostSonar},
    {"samplitude", kHostSamplitude},
    {"fruity", kHostFL},
    {"live", kHostAbletonLive},
    {"melodyne", kHostMelodyneStudio},
    {"vstmanlib", kHostVSTScanner},
    {"aulab", kHostAULab},
    {"garageband", kHostGarageBand},
    {"forte", kHostForte},
    {"chainer", kHostChainer},
    {"audition", kHostAudition},
    {"orion", kHostOrion},
    {"sawstudio", kHostSAWStudio},
    {"logic", kHostLogic},
    {"digital", kHostDigitalPerformer},
    {"audiomulch", kHostAudioMulch},
    {"presonus", kHostStudioOne},
    {"vst3plugintesthost", kHostVST3TestHost},
    {"protools", kHostProTools},
    {"ardour", kHostArdour},
    {"openmpt", kHostOpenMPT},
    {"renoise", kHostRenoise},
    {"standalone", kHostStandalone},
};

// Returns string literals, which nobody frees. The default also catches kHostUninit, kHostUnknown
// and gaps in the numbering such as 10.
const char* DisplayName(int32_t code) {
  switch (code) {
    case kHostReaper: return "Reaper";
    case kHostProTools: return "ProTools";
    case kHostCubase: return "Cubase";
    case kHostNuendo: return "Nuendo";
    case kHostSonar: return "Sonar";
    case kHostVegas: return "Vegas";
    case kHostFL: return "FLStudio";
    case kHostSamplitude: return "Samplitude";
    case kHostAbletonLive: return "Live";
    case kHostVSTScanner: return "VSTScanner";
    case kHostAULab: return "AULab";
    case kHostForte: return "Forte";
    case kHostChainer: return "Chainer";
    case kHostAudition: return "Audition";
    case kHostOrion: return "Orion";
    case kHostSAWStudio: return "SAWStudio";
    case kHostLogic: return "Logic";
    case kHostGarageBand: return "GarageBand";
    case kHostDigitalPerformer: return "DigitalPerformer";
    case kHostStandalone: return "Standalone";
    case kHostAudioMulch: return "AudioMulch";
    case kHostStudioOne: return "StudioOne";
    case kHostVST3TestHost: return "VST3PluginTestHost";
    case kHostArdour: return "Ardour";
    case kHostRenoise: return "Renoise";
    case kHostOpenMPT: return "OpenMPT";
    default: return "Unknown";  // includes Melodyne, which has no name of its own
  }
}

}  // namespace

int32_t HostCodeForName(const char* name) {
  // ASCII letters only, whatever locale the host has set (a Turkish one would
  // turn 'I' into a dotless i and "LIVE" would no longer be found).
  char lower[256] = {};
  // A null name leaves the zeroed buffer as an empty string, which holds no fragment, so the scan
  // falls through to kHostUnknown. The zeroes also terminate a name cut at 255 characters.
  if (name) {
    for (std::size_t i = 0; i + 1 < sizeof(lower) && name[i] != '\0'; ++i)
      lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
  }
  for (const HostFragment& f : kFragments)
    if (std::strstr(lower, f.fragment)) return f.code;
  return kHostUnknown;
}

void HostDisplayName(int32_t code, char* text, std::size_t size) {
  if (!text || size == 0) return;
  const char* name = DisplayName(code);
  std::size_t n = std::strlen(name);
  // With size 4, "Reaper" is cut from 6 characters to 3 and becomes "Rea". Size 0 has returned
  // already, so size - 1 cannot wrap.
  if (n > size - 1) n = size - 1;
  std::memcpy(text, name, n);
  text[n] = '\0';
}
