// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The temporary files of the open outputs, kept where a signal handler can
// read them: a fixed table of slots, claimed and released with atomics, no
// allocation and no lock.

namespace files::pending {

// Claims a slot for `path`; -1 when the path is too long or every slot is
// taken (the file is then not removed on a signal, nothing else changes).
int Add(const char* path);
void Remove(int slot);

// Removes every listed file.  Async-signal-safe.
void UnlinkAll();

}  // namespace files::pending
