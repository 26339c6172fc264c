// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Host applications the plug-in knows by name.  Any host adapter that learns
// the host's name (a bundle identifier, a name the host announces) turns it
// into one of these codes with HostCodeForName.

#include <cstddef>
#include <cstdint>

enum HostCode : int32_t {
  kHostUninit = -1,
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostSonar = 5,
  kHostVegas = 6,
  kHostFL = 7,
  kHostSamplitude = 8,
  kHostAbletonLive = 9,
  kHostMelodyneStudio = 12,
  kHostVSTScanner = 13,
  kHostAULab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostSAWStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigitalPerformer = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostStudioOne = 26,
  kHostVST3TestHost = 27,
  kHostArdour = 28,
  kHostRenoise = 29,
  kHostOpenMPT = 30,
};

// The code for a host name: the first known fragment found anywhere in the
// lower-cased name decides; no match (and a null or empty name) gives
// kHostUnknown.  Only the first 255 characters are looked at.
int32_t HostCodeForName(const char* name);

// The display name of a code ("Unknown" for unused codes), written NUL-terminated
// into text, cut to size - 1 characters.  Display names are at most 18 characters.
void HostDisplayName(int32_t code, char* text, std::size_t size);
