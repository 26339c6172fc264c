// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Feeds arbitrary bytes to the MIDI file reader.  Besides the sanitizers'
// checks, a file that parses must give a well-formed sequence.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "apps/render/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MidiSequence sequence;
  std::string reason;
  if (!ParseMidiFile(std::span<const uint8_t>(data, size), sequence, reason)) {
    if (reason.empty()) std::abort();  // every refusal has a reason
    return 0;
  }
  double last = 0.0;
  for (const MidiFileEvent& e : sequence.mEvents) {
    if (e.mStatus < 0x80 || e.mStatus >= 0xF0 || e.mData1 >= 0x80 || e.mData2 >= 0x80) std::abort();
    if (!(e.mSeconds >= last) || e.mSeconds > sequence.mEndSeconds) std::abort();  // time order
    last = e.mSeconds;
  }
  return 0;
}
