// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A reader for Standard MIDI Files (formats 0 and 1).  All tracks are merged
// into one time-ordered list of channel messages whose times come from the
// file's division and tempo map.  System-exclusive events are skipped; meta
// events other than tempo and end of track are read past.  Every length in
// the file is checked against the bytes that are really there, so a damaged
// file gives a reason and never a read out of bounds.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One channel message of the merged sequence.
struct MidiFileEvent {
  double mSeconds = 0.0;  // time from the start of the file
  uint64_t mTick = 0;     // absolute tick in the file's division
  uint8_t mStatus = 0;    // 0x80..0xEF
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;     // 0 for messages with a single data byte

  bool IsNoteOn() const { return (mStatus & 0xF0) == 0x90 && mData2 > 0; }
};

struct MidiSequence {
  int mFormat = 0;
  int mTrackCount = 0;
  int mTempoChanges = 0;           // tempo meta events found in all tracks
  double mEndSeconds = 0.0;        // time of the last event of any kind
  std::vector<MidiFileEvent> mEvents;  // channel messages in time order

  int NoteOnCount() const;
};

// Parses a whole file image.  On failure returns false and sets `reason` to a
// short description such as "track 2 is truncated: it declares 400 bytes but
// 12 remain"; `out` is then unspecified.
bool ParseMidiFile(std::span<const uint8_t> bytes, MidiSequence& out, std::string& reason);

// Real MIDI files are far smaller; a larger file is refused from its size,
// before anything is read.
constexpr int64_t kMaxMidiFileBytes = int64_t{64} << 20;

// Reads and parses the file at `path`; the reason names a read error as well.
bool LoadMidiFile(const std::string& path, MidiSequence& out, std::string& reason);
