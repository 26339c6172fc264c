// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A short MIDI message stamped with the sample offset (from the start of the
// next block) at which it takes effect, and the offset-ordered queue that holds
// such messages between delivery and processing.

#include <cstddef>
#include <cstdint>
#include <memory>

struct MidiMessage {
  enum Kind : int {
    KindNone = 0,
    KindNoteOff = 8,
    KindNoteOn = 9,
    KindPolyAftertouch = 10,
    KindControlChange = 11,
    KindProgramChange = 12,
    KindChannelAftertouch = 13,
    KindPitchWheel = 14,
  };

  int32_t offset = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  static MidiMessage MakeNoteOn(int note, int velocity, int offset, int channel);
  static MidiMessage MakeNoteOff(int note, int offset, int channel);
  // The length in bytes of a channel message with this status byte (3, or 2
  // for program change and channel pressure); 0 for any other byte.
  static int ChannelMessageSize(uint8_t status);
  // One whole channel message from a host's raw bytes (a status byte and its
  // data bytes; more bytes are ignored).  False, leaving `message` as it was,
  // for anything else: a message shorter than its kind needs, a data byte
  // with the top bit set, system messages.
  static bool FromBytes(const uint8_t* bytes, std::size_t size, int32_t offset, MidiMessage* message);

  int GetKind() const;                  // high nibble for 0x80..0xEF, else 0
  int Channel() const { return status & 0x0F; }
  int NoteVelocity() const;             // data 2 for note-on/off, else -1
  int ChannelPressure() const;          // data 1 for channel aftertouch, else -1
  // All notes off (controller 123) or all sound off (120): both release every note.
  bool IsAllNotesOff() const;
  static const char* KindName(int kind);  // "noteon", ..., "none", "unknown"
};

// What the note messages a full queue had to drop would have done, so that
// the processor can still account for them and keep its count of held notes
// exact: the note-ons, the note-offs (a note-on of velocity 0 is one), and
// whether an all-notes-off came among them, which forgets those before it.
struct DroppedNotes {
  int32_t ons = 0;
  int32_t offs = 0;
  bool allOff = false;
  uint8_t velocity = 0;  // of the first note-on counted

  void Count(const MidiMessage& message);
  bool Any() const { return ons != 0 || offs != 0 || allOff; }
};

class MidiQueue {
public:
  MidiQueue(int capacity, int growthStep);
  MidiQueue(const MidiQueue&) = delete;
  MidiQueue& operator=(const MidiQueue&) = delete;

  // Queues behind every pending message with the same or a smaller offset.
  // False when the message had to be dropped (full, no growth).  A full queue
  // doubles its capacity (in whole growth steps).  A push costs constant time
  // in any order: a message due before the last one pending only marks the
  // queue, and the next read puts the pending messages in order with one sort
  // by offset and arrival (which allocates nothing), so a burst of n messages
  // costs n log n at worst, never n squared.
  bool Push(const MidiMessage& message);
  bool IsEmpty() const { return mFront == mEnd; }
  const MidiMessage& Front() const { return Pending(0); }
  void PopFront() {
    Settle();
    ++mFront;
  }
  void EndBlock(int frames) {
    if (mEnd > 0) ShiftOffsets(frames);  // an empty queue has nothing to shift
  }
  void Clear() {
    mFront = mEnd = 0;
    mUnsorted = false;
  }
  void SetBlockCapacity(int blockSize);

  int Capacity() const { return mCapacity; }
  int GrowthStep() const { return mGrowthStep; }
  int PendingCount() const { return mEnd - mFront; }
  const MidiMessage& Pending(int i) const {
    Settle();
    return mStorage[mFront + i].message;
  }

  // The capacity the next growth gives: twice the present one rounded up to a
  // whole number of growth steps (at least one step more).  0 when the queue
  // may not grow or the next size does not fit an int.
  int NextCapacity() const;

  // Replaces the pending messages with a copy of `other`'s in one block copy.
  // False, changing nothing, when they do not fit in this queue's capacity.
  bool CopyPendingFrom(const MidiQueue& other);

private:
  // A message with its place in the order of arrival, which settles ties.
  struct Slot {
    MidiMessage message;
    uint64_t arrival = 0;
  };

  bool Reallocate(int capacity);
  // The end of a block of `frames` frames: the pending messages move to the
  // front of the storage and their offsets count from the next block.
  void ShiftOffsets(int frames);
  // Sorts the pending messages when a push left them out of order.  The
  // order is part of what the queue holds, so readers that only look may
  // settle it.
  void Settle() const;

  std::unique_ptr<Slot[]> mStorage;
  int mCapacity = 0;
  int mGrowthStep = 0;
  int mFront = 0;
  int mEnd = 0;
  uint64_t mNextArrival = 0;
  mutable bool mUnsorted = false;  // a pending message is due before one pushed earlier
};
