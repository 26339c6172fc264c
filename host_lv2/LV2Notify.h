// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What the processor sends its LV2 user interface through the notification
// port, besides the control values the host carries itself: the editor feed's
// trace and lights (core/EditorFeed.h).  Once per run at most, one event holds
// an object of type <plug-in URI#EditorFeed> with
//   <plug-in URI#trace>   atom:Vector of atom:Double, the run's trace values in
//                         order (at most kMaxTraceValues, the newest),
//   <plug-in URI#lights>  atom:Vector of atom:Bool, every light's state, when a
//                         light changed and with every kLightsRefresh-th
//                         message (a user interface opened later learns them).
// A run with no trace value and no light changed writes an empty sequence.
//
// The writer runs on the audio thread: everything it needs is made at
// instantiation (URIDs, buffers); a run never allocates or waits, and writes
// at most kMaxMessageSize bytes into the port, less when the host's buffer is
// smaller (fewer trace values, the newest kept).

#include <array>
#include <cstdint>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include "core/EditorFeed.h"

struct LV2NotifyUrids {
  LV2_URID feed = 0;
  LV2_URID trace = 0;
  LV2_URID lights = 0;
  LV2_URID atomDouble = 0;
  LV2_URID atomBool = 0;
  LV2_URID atomVector = 0;
  LV2_URID atomObject = 0;
  LV2_URID atomSequence = 0;
  LV2_URID eventTransfer = 0;

  void Map(const LV2_URID_Map& map, const std::string& pluginURI);
  bool Mapped() const { return feed != 0; }
};

class LV2NotifyWriter final : public EditorFeed {
public:
  static constexpr int kMaxTraceValues = 512;
  static constexpr int kMaxLights = 8;
  static constexpr int kLightsRefresh = 16;  // about eight times a second with the trace running
  // The largest message with its sequence, for the port's rsz:minimumSize.
  static constexpr uint32_t kMaxMessageSize =
      16 + 16 + 8 + (16 + 8 + 8 * kMaxTraceValues) + (16 + 8 + 4 * kMaxLights);

  // At instantiation, with the host's map; without it nothing is ever written.
  void Map(const LV2_URID_Map& map, const std::string& pluginURI);

  // Audio thread, during the run.
  void TraceValue(double value) override;
  void Light(int index, bool on) override;

  // End of a run: the run's message into the port's sequence (whose atom.size
  // the host set to its capacity), then a fresh start for the next run.  A
  // null port drops the run's values.
  void Write(LV2_Atom_Sequence* port) {
    // Most short runs have nothing to say: their empty sequence needs no forge.
    if (mCount == 0 && !mLightsChanged) {
      if (port && mUrids.Mapped()) WriteEmpty(port);
      return;
    }
    WriteMessageOrEmpty(port);
  }

  // Values kept of the current run (for tests).
  int PendingTraceValues() const { return mCount < kMaxTraceValues ? mCount : kMaxTraceValues; }

private:
  // Write's other half: a run with trace values or a changed light.
  void WriteMessageOrEmpty(LV2_Atom_Sequence* port);
  void WriteEmpty(LV2_Atom_Sequence* port) const {
    const auto body = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body));
    const bool room = port->atom.size >= body;
    port->atom.type = mUrids.atomSequence;
    port->atom.size = room ? body : 0;
    if (room) port->body = {0, 0};
  }
  int TraceRoom(uint32_t capacity, bool withLights) const;
  void WriteMessage(const double* values, int n, bool withLights);

  // Twice the bound, so that keeping the newest values moves them once per
  // kMaxTraceValues values rather than on every value.
  std::array<double, 2 * kMaxTraceValues> mTrace{};
  int mCount = 0;
  std::array<int32_t, kMaxLights> mLights{};
  std::array<int32_t, kMaxLights> mSentLights{};
  int mLightCount = 0;
  bool mLightsChanged = false;  // a light differs from the state last sent
  int mSinceLights = 0;         // messages sent without the lights
  // The message being written, laid out whole before the forge takes it.
  alignas(8) std::array<uint8_t, kMaxMessageSize> mMessage{};
  LV2NotifyUrids mUrids;
  LV2_URID_Map mMap{};
  LV2_Atom_Forge mForge{};
};

// The user interface's side: decodes one event the host passes on with
// ui:protocol atom:eventTransfer and gives its values to the feed.
class LV2NotifyReader {
public:
  void Map(const LV2_URID_Map& map, const std::string& pluginURI) { mUrids.Map(map, pluginURI); }
  LV2_URID EventTransfer() const { return mUrids.eventTransfer; }
  // False for an atom that is not a well-formed feed message (nothing is fed then).
  // Every header and value must lie inside the `size` bytes the host passed.
  bool Read(const LV2_Atom* atom, uint32_t size, EditorFeed& feed) const;

private:
  bool FindProperties(const LV2_Atom_Object* object, const LV2_Atom** trace, const LV2_Atom** lights) const;
  LV2NotifyUrids mUrids;
};
