// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// How the adapter answers one GetProperty or GetPropertyInfo request (the
// adapter's PropertyRequest): the property's size and writability are
// reported first, then the data is written when the host wants it and its
// buffer holds it.  Records are copied with memcpy, so host buffers need no
// particular alignment.  Internal to the adapter.

#include <cstring>

#include <AudioUnit/AudioUnit.h>

namespace au {

template <typename Request>
void Report(Request& r, UInt32 size, bool writable) {
  r.size = size;
  r.writable = writable;
  r.reported = true;
}

// Reports size and writability.  True when the data must now be written: not
// an info request, not an empty answer, and the host's buffer holds size
// bytes.  Otherwise *status is set: noErr for an info request and an empty
// answer (which needs no buffer), a refusal for a missing or short buffer.
template <typename Request>
bool Writes(Request& r, UInt32 size, bool writable, OSStatus* status) {
  Report(r, size, writable);
  *status = noErr;
  if (r.info || size == 0) return false;
  if (!r.data || r.capacity < size) {
    *status = kAudioUnitErr_InvalidPropertyValue;
    return false;
  }
  return true;
}

template <typename T>
void Put(void* data, const T& value) {
  std::memcpy(data, &value, sizeof(T));
}

}  // namespace au
