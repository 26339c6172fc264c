// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Quillon's factory presets: a small library that shows what the plug-in is
// for.  Every host lists it from here: the Audio Unit's factory presets, the
// LV2 bundle's presets.ttl and the programs' --preset.
//
// Each preset names only the values that differ from the defaults (attack 20,
// decay 100, sustain 90, release 180 ms, bottom level -Inf, shapes [analog 1],
// every switch off).  The values are exact in single precision, as hosts
// exchange parameters in it, so a preset survives a host's save and restore
// unchanged.  Names are unique and at most 63 bytes (what a saved ClassInfo
// keeps of the current preset's name).

#include "plugin/Quillon.h"

namespace {

using namespace quillon;

constexpr double kOn = 1.0;
constexpr double kDigital = 2.0;            // both shape parameters' value 2
constexpr double kAttackAnalog2 = 0.0;      // "attack shape" shows 0 as [analog 2]
constexpr double kReleaseAnalog2 = 1.0;     // "release shape" shows 1 as [analog 2]

}  // namespace

std::vector<PresetDeclaration> Quillon::FactoryPresets() {
  return {
      // The defaults.
      {"init", {}},
      // Opens at once and holds full level while a note is held; closes
      // quickly but without a click.
      {"gated pad", {{kAttackTime, 4}, {kSustainLevel, 100}, {kReleaseTime, 60}}},
      // A short blip on each note: no sustain, so the note's length does not matter.
      {"pluck",
       {{kAttackTime, 0}, {kDecayTime, 220}, {kSustainLevel, 0}, {kReleaseTime, 80}, {kReleaseShape, kReleaseAnalog2}}},
      // Rises over 2.5 seconds (250 ms x 10) and holds.
      {"slow swell",
       {{kAttackTime, 250}, {kAttackTimeX10, kOn}, {kSustainLevel, 100}, {kReleaseTime, 600}}},
      // Hard on and off with the notes: straight lines and no time.
      {"chop",
       {{kAttackTime, 0}, {kSustainLevel, 100}, {kReleaseTime, 0}, {kAttackShape, kDigital},
        {kReleaseShape, kDigital}}},
      // The chop with a few milliseconds of curve at each edge, which takes
      // the click away.
      {"soft chop",
       {{kAttackTime, 6}, {kSustainLevel, 100}, {kReleaseTime, 8}, {kAttackShape, kAttackAnalog2},
        {kReleaseShape, kReleaseAnalog2}}},
      // Notes push the signal down and it comes back after them: side-chain
      // pumping driven by a kick drum's MIDI.
      {"duck", {{kAttackTime, 2}, {kSustainLevel, 100}, {kReleaseTime, 250}, {kInverse, kOn}}},
      // The harder the note, the more it opens.
      {"velocity gate", {{kAttackTime, 4}, {kSustainLevel, 100}, {kReleaseTime, 120}, {kVelocity, kOn}}},
      // Falls to a low level after the attack; pressing the keys harder
      // (channel pressure) brings it back up.
      {"aftertouch swell",
       {{kAttackTime, 30}, {kDecayTime, 400}, {kSustainLevel, 20}, {kReleaseTime, 300}, {kAftertouch, kOn}}},
      // Holds while the notes are held, then fades out over 5 seconds (500 ms x 10).
      {"long fade", {{kSustainLevel, 100}, {kReleaseTime, 500}, {kReleaseTimeX10, kOn}}},
      // The duck, but down by 12 dB only: the signal stays under the notes.
      {"half duck",
       {{kAttackTime, 2}, {kSustainLevel, 100}, {kReleaseTime, 250}, {kBottomLevel, -12}, {kInverse, kOn}}},
  };
}
