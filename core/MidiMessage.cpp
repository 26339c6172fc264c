// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "core/MidiMessage.h"

#include <algorithm>
#include <climits>
#include <new>

// Just the channel is masked, to 0..15. The note and velocity are merely narrowed to a byte, so
// callers must pass 0..127 for a valid message.
MidiMessage MidiMessage::MakeNoteOn(int note, int velocity, int offset, int channel) {
  MidiMessage message;
  message.offset = offset;
  message.status = static_cast<uint8_t>(0x90 | (channel & 0x0F));
  message.data1 = static_cast<uint8_t>(note);
  message.data2 = static_cast<uint8_t>(velocity);
  return message;
}

MidiMessage MidiMessage::MakeNoteOff(int note, int offset, int channel) {
  MidiMessage message;
  message.offset = offset;
  message.status = static_cast<uint8_t>(0x80 | (channel & 0x0F));
  message.data1 = static_cast<uint8_t>(note);
  message.data2 = 0;
  return message;
}

// Zero means the byte starts no channel message: either a data byte below 0x80 or a system status
// from 0xF0 up. FromBytes relies on that to refuse both.
int MidiMessage::ChannelMessageSize(uint8_t status) {
  if (status < 0x80 || status >= 0xF0) return 0;
  const int kind = status >> 4;
  return kind == KindProgramChange || kind == KindChannelAftertouch ? 2 : 3;
}

// The output is written after every check has passed, so a false return leaves it untouched. Bytes
// beyond the message's own length are ignored.
bool MidiMessage::FromBytes(const uint8_t* bytes, std::size_t size, int32_t offset, MidiMessage* message) {
  if (!bytes || size == 0 || !message) return false;
  const int needed = ChannelMessageSize(bytes[0]);
  if (needed == 0 || size < static_cast<std::size_t>(needed)) return false;
  for (int i = 1; i < needed; ++i)
    if (bytes[i] >= 0x80) return false;
  message->offset = offset;
  message->status = bytes[0];
  message->data1 = bytes[1];
  message->data2 = needed > 2 ? bytes[2] : 0;
  return true;
}

bool MidiMessage::IsAllNotesOff() const {
  return GetKind() == KindControlChange && (data1 == 120 || data1 == 123);
}

// An all-notes-off wipes the earlier tallies, so ons, offs and velocity then describe just what
// was dropped after it.
void DroppedNotes::Count(const MidiMessage& message) {
  if (message.IsAllNotesOff()) {
    *this = DroppedNotes{};
    allOff = true;
    return;
  }
  const int kind = message.GetKind();
  if (kind == MidiMessage::KindNoteOn && message.NoteVelocity() > 0) {
    // Keeps the velocity of the first counted note-on; later ones do not replace it.
    if (ons == 0) velocity = message.data2;
    if (ons < INT32_MAX) ++ons;
  } else if (kind == MidiMessage::KindNoteOn || kind == MidiMessage::KindNoteOff) {
    // A note-on with velocity 0 lands here too, since MIDI treats it as a note-off.
    if (offs < INT32_MAX) ++offs;
  }
}

int MidiMessage::GetKind() const { return status >= 0x80 && status <= 0xEF ? status >> 4 : KindNone; }

int MidiMessage::NoteVelocity() const {
  const int kind = GetKind();
  return kind == KindNoteOn || kind == KindNoteOff ? data2 : -1;
}

int MidiMessage::ChannelPressure() const { return GetKind() == KindChannelAftertouch ? data1 : -1; }

const char* MidiMessage::KindName(int kind) {
  switch (kind) {
    case KindNone: return "none";
    case KindNoteOff: return "noteoff";
    case KindNoteOn: return "noteon";
    case KindPolyAftertouch: return "aftertouch";
    case KindControlChange: return "controlchange";
    case KindProgramChange: return "programchange";
    case KindChannelAftertouch: return "channelaftertouch";
    case KindPitchWheel: return "pitchwheel";
    default: return "unknown";
  }
}

MidiQueue::MidiQueue(int capacity, int growthStep) : mGrowthStep(std::max(growthStep, 0)) {
  Reallocate(std::max(capacity, 0));
}

// The new block is obtained before the old one is released, so a failed allocation leaves the
// queue as it was. Pending slots move to the front with their arrival numbers, which keeps ties in
// order.
bool MidiQueue::Reallocate(int capacity) {
  const int pending = PendingCount();
  if (capacity < pending) return false;  // never drops what is waiting
  std::unique_ptr<Slot[]> storage(new (std::nothrow) Slot[static_cast<std::size_t>(capacity)]);
  if (!storage) return false;
  std::copy(mStorage.get() + mFront, mStorage.get() + mEnd, storage.get());
  mStorage = std::move(storage);
  mCapacity = capacity;
  mFront = 0;
  mEnd = pending;
  return true;
}

// Doubles the capacity, rounded up to a multiple of the step: 700 with step 512 gives 1536. From
// capacity 0 doubling yields 0, so the second candidate guarantees at least one step. Zero means
// the queue may not grow.
int MidiQueue::NextCapacity() const {
  if (mGrowthStep <= 0) return 0;
  const int64_t step = mGrowthStep;
  const int64_t doubled = (2 * static_cast<int64_t>(mCapacity) + step - 1) / step * step;
  const int64_t grown = std::max(doubled, static_cast<int64_t>(mCapacity) + step);
  return grown > INT_MAX ? 0 : static_cast<int>(grown);
}

// Replaces this queue's contents without allocating, and changes nothing if they do not fit.
// Taking over the arrival counter makes later pushes sort behind the copied messages at equal
// offsets.
bool MidiQueue::CopyPendingFrom(const MidiQueue& other) {
  const int pending = other.PendingCount();
  if (pending > mCapacity) return false;
  std::copy(other.mStorage.get() + other.mFront, other.mStorage.get() + other.mEnd, mStorage.get());
  mFront = 0;
  mEnd = pending;
  mNextArrival = other.mNextArrival;
  mUnsorted = other.mUnsorted;
  return true;
}

bool MidiQueue::Push(const MidiMessage& message) {
  if (mEnd >= mCapacity) {
    // Reuses the space of consumed slots before growing: with capacity 4, front 3 and end 4, the
    // one pending slot moves to index 0 and end becomes 1.
    if (mFront > 0) {
      std::copy(mStorage.get() + mFront, mStorage.get() + mEnd, mStorage.get());
      mEnd -= mFront;
      mFront = 0;
    } else {
      const int grown = NextCapacity();
      if (grown == 0 || !Reallocate(grown)) return false;
    }
  }
  // Comparing with the last slot is enough to notice disorder; the sort itself waits for Settle.
  if (mEnd > mFront && message.offset < mStorage[mEnd - 1].message.offset) mUnsorted = true;
  mStorage[mEnd] = Slot{message, mNextArrival++};
  ++mEnd;
  return true;
}

void MidiQueue::Settle() const {
  if (!mUnsorted) return;
  // std::sort is not stable, so the arrival number breaks ties and messages at one offset stay in
  // push order.
  std::sort(mStorage.get() + mFront, mStorage.get() + mEnd, [](const Slot& a, const Slot& b) {
    return a.message.offset != b.message.offset ? a.message.offset < b.message.offset : a.arrival < b.arrival;
  });
  mUnsorted = false;
}

void MidiQueue::ShiftOffsets(int frames) {
  if (mFront > 0) {
    std::copy(mStorage.get() + mFront, mStorage.get() + mEnd, mStorage.get());
    mEnd -= mFront;
    mFront = 0;
  }
  // The same shift for every message keeps their order (saturation only
  // makes ties).
  for (int i = 0; i < mEnd; ++i) {
    // Saturates, so a message left pending for a very long time stays due
    // at frame 0 instead of wrapping round to the far future.
    const int64_t shifted = static_cast<int64_t>(mStorage[i].message.offset) - frames;
    mStorage[i].message.offset = static_cast<int32_t>(std::clamp<int64_t>(shifted, INT32_MIN, INT32_MAX));
  }
}

void MidiQueue::SetBlockCapacity(int blockSize) {
  // Rounds up to whole multiples of 512, so 513 becomes 1024. Zero or less gives 0, which also
  // turns growth off.
  const int64_t rounded = (std::max<int64_t>(blockSize, 0) + 511) / 512 * 512;
  mGrowthStep = static_cast<int>(std::min<int64_t>(rounded, INT_MAX / 512 * 512));
  // This may shrink the storage too. If more messages are pending than would fit, Reallocate
  // refuses and just the growth step changes.
  if (mGrowthStep != mCapacity) Reallocate(mGrowthStep);
}
