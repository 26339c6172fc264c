// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Whether two paths name the same file, for a program that must not write
// one of its outputs over another output or over one of its inputs.

#include <string>

namespace files {

// The absolute path a file operation on `path` reaches: relative to the
// working folder, `.` and `..` folded, symbolic links followed (also a link
// whose target does not exist yet) in every component.  Parts that do not
// exist are kept as written, so a file still to be made has a target too.
// A loop of links stops after 40 hops with the path reached so far.
std::string ResolvedTargetPath(const std::string& path);

// True when `a` and `b` name one file: the same existing file (same device
// and inode, so hard links count), or the same resolved path.
bool SameTarget(const std::string& a, const std::string& b);

}  // namespace files
