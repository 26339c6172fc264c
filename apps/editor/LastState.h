// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The program remembers the plug-in between runs: at exit the unit's state
// (the block an Audio Unit host saves with a song, got through the
// ClassInfo property) is written to a small file through the safe-output
// path, and the next start gives it back to the unit the same way.
//
// The file: a line "Quillon state 1", a line "component TYPE SUBTYPE
// MANUFACTURER" (the codes as decimal numbers), a line "name PRESET", a line
// "bytes N", then exactly N bytes of the state block.

#include <AudioUnit/AudioUnit.h>

#include <string>

namespace last_state {

// $XDG_STATE_HOME/quillon/last.state (a relative XDG_STATE_HOME is ignored,
// as the base directory rules say), else ~/.local/state/quillon/last.state;
// empty when HOME is not set either.
std::string DefaultPath();

enum class Loaded { Yes, NoFile, Refused };

// Gives the state in `path` to the unit.  NoFile when there is none yet;
// Refused with a one-line reason for a damaged file or one of another
// plug-in, which leaves the unit as it was.
Loaded Load(AudioUnit unit, const std::string& path, std::string& reason);

// Writes the unit's state to `path`, making its folder first when it is
// the default one.  False with a reason.
bool Save(AudioUnit unit, const std::string& path, std::string& reason);

}  // namespace last_state
