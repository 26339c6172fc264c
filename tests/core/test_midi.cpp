// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/MidiMessage.h"

namespace {

// Checks how MIDI messages are built and read, and how a queue orders, grows, compacts and shifts
// them. The queue tests push messages in chosen orders and compare what is still pending, front
// first, with the expected list. The tag passed here becomes the note number, so a message can
// still be recognised after sorting. A processing block is played out as a fixed sequence: handle
// and pop the messages that are due, then call EndBlock so the remaining offsets count from the
// next block's start.
MidiMessage At(int offset, int tag) { return MidiMessage::MakeNoteOn(tag, 100, offset, 0); }

// (offset, note) of every pending message, front first.
std::vector<std::pair<int, int>> Pending(const MidiQueue& queue) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < queue.PendingCount(); ++i)
    out.emplace_back(queue.Pending(i).offset, queue.Pending(i).data1);
  return out;
}

using List = std::vector<std::pair<int, int>>;

}  // namespace

TEST(MidiMessage, KindsChannelsAndNames) {
  struct Case {
    uint8_t status;
    int kind;
    const char* name;
  };
  // The kind is the status byte's high nibble, so 0x93 gives 9. A system byte such as 0xF8 and a
  // data byte such as 0x45 both give 0, named "none".
  const Case cases[] = {
      {0x93, 9, "noteon"},          {0x80, 8, "noteoff"},      {0xA2, 10, "aftertouch"},
      {0xB0, 11, "controlchange"},  {0xC0, 12, "programchange"}, {0xDF, 13, "channelaftertouch"},
      {0xEF, 14, "pitchwheel"},     {0xF8, 0, "none"},         {0x45, 0, "none"},
  };
  for (const Case& c : cases) {
    MidiMessage m;
    m.status = c.status;
    EXPECT_EQ(m.GetKind(), c.kind) << int(c.status);
    EXPECT_STREQ(MidiMessage::KindName(m.GetKind()), c.name);
  }
  MidiMessage m;
  m.status = 0x93;
  EXPECT_EQ(m.Channel(), 3);
  // 3 and 15 are not kinds from the table above, and they get a different name from kind 0.
  EXPECT_STREQ(MidiMessage::KindName(3), "unknown");
  EXPECT_STREQ(MidiMessage::KindName(15), "unknown");
}

TEST(MidiMessage, MakersAndDataAccessors) {
  // The makers order their arguments differently: note, offset, channel here, but note, velocity,
  // offset, channel for a note-on.
  const MidiMessage off = MidiMessage::MakeNoteOff(60, 10, 2);
  EXPECT_EQ(off.offset, 10);
  EXPECT_EQ(off.status, 0x82);
  EXPECT_EQ(off.data1, 60);
  EXPECT_EQ(off.data2, 0);
  EXPECT_EQ(off.NoteVelocity(), 0);

  const MidiMessage on = MidiMessage::MakeNoteOn(64, 0, 5, 1);
  EXPECT_EQ(on.status, 0x91);
  EXPECT_EQ(on.NoteVelocity(), 0);  // a note-on with velocity 0 still reports it
  // -1 means the message is of another kind, which keeps it distinct from a real value of 0.
  EXPECT_EQ(on.ChannelPressure(), -1);

  MidiMessage cc;
  cc.status = 0xB0;
  // A nonzero data byte shows that the velocity accessor looks at the kind and does not just
  // return data2.
  cc.data2 = 7;
  EXPECT_EQ(cc.NoteVelocity(), -1);
  MidiMessage pressure;
  pressure.status = 0xD0;
  pressure.data1 = 77;
  EXPECT_EQ(pressure.ChannelPressure(), 77);
  // A channel beyond 15 cannot change the kind.
  EXPECT_EQ(MidiMessage::MakeNoteOn(60, 1, 0, 0x13).status, 0x93);
}

TEST(MidiQueue, KeepsOffsetOrderAndArrivalOrderForEqualOffsets) {
  MidiQueue queue(16, 16);
  queue.Push(At(5, 1));
  queue.Push(At(3, 2));
  queue.Push(At(3, 3));
  queue.Push(At(7, 4));
  queue.Push(At(-2, 5));
  EXPECT_EQ(Pending(queue), (List{{-2, 5}, {3, 2}, {3, 3}, {5, 1}, {7, 4}}));
}

// Pushes in any order, interleaved with reads, pops and block ends, come out
// as a stable sort by offset would give them.
TEST(MidiQueue, AnyArrivalOrderComesOutSortedByOffsetThenArrival) {
  MidiQueue queue(8, 8);
  std::vector<std::pair<int, int>> expected;  // (offset, arrival), arrival in data1 and data2
  unsigned seed = 12345;
  // The fixed seed gives the same sequence on each run. The high bits are used because the low
  // bits of such a generator repeat after short periods.
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Rebuilds the arrival number from two data bytes: arrival 300 is stored as 44 and 2, and 44 + 2
  // * 128 is 300 again.
  const auto tagOf = [](const MidiMessage& m) { return m.data1 | (m.data2 << 7); };
  for (int arrival = 0; arrival < 3000; ++arrival) {
    const int offset = static_cast<int>(next() % 40);
    MidiMessage message = At(offset, arrival & 0x7F);
    message.data2 = static_cast<uint8_t>(arrival >> 7);
    ASSERT_TRUE(queue.Push(message));
    expected.emplace_back(offset, arrival);
    if (arrival % 97 == 0) {
      // A block of 10 frames: what falls due is handled, the rest shifts.
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      // The stable sort keeps ties in arrival order, because leftovers stand before newer entries
      // in the model and were all shifted by the same amount.
      while (!queue.IsEmpty() && queue.Front().offset < 10) {
        ASSERT_EQ(std::make_pair(queue.Front().offset, tagOf(queue.Front())), expected.front());
        queue.PopFront();
        expected.erase(expected.begin());
      }
      queue.EndBlock(10);
      // Mirrors EndBlock in the model; without it, older entries would be compared with new
      // offsets on a different time base.
      for (auto& e : expected) e.first -= 10;
    }
  }
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Equal counts must be established first, since the loop below indexes the model by queue
  // position.
  ASSERT_EQ(queue.PendingCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < queue.PendingCount(); ++i)
    ASSERT_EQ(std::make_pair(queue.Pending(i).offset, tagOf(queue.Pending(i))), expected[i]) << i;
}

TEST(MidiQueue, GrowsByWholeStepsWhenFull) {
  MidiQueue queue(4, 4);
  // Offsets run down from 10 to 6, so every push goes in at the front, and the fifth finds all
  // four slots taken.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(queue.Push(At(10 - i, i)));
  EXPECT_EQ(queue.Capacity(), 8);
  EXPECT_EQ(Pending(queue), (List{{6, 4}, {7, 3}, {8, 2}, {9, 1}, {10, 0}}));
}

// A full queue doubles (in whole steps), so a burst of n messages before a
// block reallocates about log2(n) times, not n / step times.
TEST(MidiQueue, GrowsGeometricallyInWholeSteps) {
  MidiQueue queue(4, 3);
  std::vector<int> capacities = {queue.Capacity()};
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(queue.Push(At(0, i & 0x7F)));
    if (queue.Capacity() != capacities.back()) capacities.push_back(queue.Capacity());
  }
  // Doubling 4 gives 8, which rounds up to 9, the next multiple of the step 3. From there doubling
  // stays on multiples of 3.
  EXPECT_EQ(std::vector<int>(capacities.begin(), capacities.begin() + 5), (std::vector<int>{4, 9, 18, 36, 72}));
  // After 4 come 9 * 2^k for k = 0 to 14, ending at 147456, the first to hold 100000 messages: 16
  // capacities in all.
  EXPECT_LE(capacities.size(), 16u);
  for (int c : capacities) EXPECT_EQ(c == 4 || c % 3 == 0, true) << c;
  ASSERT_EQ(queue.PendingCount(), 100000);
  EXPECT_EQ(queue.Pending(99999).data1, 99999 & 0x7F);

  EXPECT_EQ(MidiQueue(8, 0).NextCapacity(), 0);  // growth forbidden
  // Doubling 0 would stay at 0, so an empty queue grows by one step.
  EXPECT_EQ(MidiQueue(0, 512).NextCapacity(), 512);

  // The grown copy keeps the pending messages in order, handled ones dropped.
  queue.PopFront();
  MidiQueue bigger(queue.NextCapacity(), 3);
  ASSERT_TRUE(bigger.CopyPendingFrom(queue));
  EXPECT_EQ(bigger.PendingCount(), 99999);
  EXPECT_EQ(bigger.Front().data1, 1);
  MidiQueue small(4, 4);
  // A target that is too small refuses the whole copy and stays empty, rather than taking the
  // first few messages.
  EXPECT_FALSE(small.CopyPendingFrom(queue));
  EXPECT_TRUE(small.IsEmpty());
}

TEST(MidiQueue, CompactsHandledMessagesBeforeGrowing) {
  MidiQueue queue(4, 4);
  for (int i = 0; i < 4; ++i) queue.Push(At(i, i));
  queue.PopFront();
  queue.PopFront();
  // The two popped slots are reclaimed, so this fits without growth and still sorts ahead of
  // offset 2.
  EXPECT_TRUE(queue.Push(At(1, 9)));
  EXPECT_EQ(queue.Capacity(), 4);
  EXPECT_EQ(Pending(queue), (List{{1, 9}, {2, 2}, {3, 3}}));
}

TEST(MidiQueue, DropsWhenFullAndGrowthIsForbidden) {
  MidiQueue queue(2, 0);
  EXPECT_TRUE(queue.Push(At(0, 1)));
  EXPECT_TRUE(queue.Push(At(0, 2)));
  EXPECT_FALSE(queue.Push(At(0, 3)));
  EXPECT_EQ(Pending(queue), (List{{0, 1}, {0, 2}}));
}

TEST(MidiQueue, EndBlockDropsHandledMessagesAndShiftsTheRest) {
  MidiQueue queue(8, 8);
  queue.Push(At(100, 1));
  queue.Push(At(700, 2));
  queue.Push(At(INT_MIN + 5, 3));  // left pending for very long: stays due at once
  queue.PopFront();                 // handled: the INT_MIN one
  queue.PopFront();                 // handled: the one at 100
  queue.EndBlock(512);
  // 700 - 512 = 188.
  EXPECT_EQ(Pending(queue), (List{{188, 2}}));

  MidiQueue stale(4, 4);
  stale.Push(At(INT_MIN + 5, 1));
  stale.EndBlock(512);
  // Subtracting 512 from INT_MIN + 5 would overflow, so the offset stops at INT_MIN.
  EXPECT_EQ(stale.Front().offset, INT_MIN);

  queue.Clear();
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(MidiQueue, SetBlockCapacityRoundsToWholeBlocksOf512) {
  const int cases[][2] = {{100, 512}, {513, 1024}, {1024, 1024}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    MidiQueue queue(1024, 1024);
    queue.SetBlockCapacity(c[0]);
    EXPECT_EQ(queue.GrowthStep(), c[1]) << c[0];
    // The capacity is set to the rounded size too, even when that is below the initial 1024.
    EXPECT_EQ(queue.Capacity(), c[1]) << c[0];
  }
  // Capacity 0 with growth 0 takes nothing, and a later size makes room again.
  MidiQueue queue(4, 4);
  queue.SetBlockCapacity(0);
  EXPECT_FALSE(queue.Push(At(0, 1)));
  // A request for 1 rounds up to 512 and restores the growth step as well.
  queue.SetBlockCapacity(1);
  EXPECT_TRUE(queue.Push(At(0, 1)));
}

TEST(MidiMessage, FromBytesTakesOnlyWholeChannelMessages) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool taken;
    uint8_t status, data1, data2;
  } cases[] = {
      {{0x90, 60, 100}, true, 0x90, 60, 100},
      {{0x9F, 60, 100, 7}, true, 0x9F, 60, 100},  // extra bytes are ignored
      {{0xC3, 5}, true, 0xC3, 5, 0},
      {{0xD0, 90}, true, 0xD0, 90, 0},
      {{0xE0, 0, 64}, true, 0xE0, 0, 64},
      {{0x90}, false, 0, 0, 0},  // truncated note-ons are not note-offs
      {{0x90, 60}, false, 0, 0, 0},
      {{0x80, 60}, false, 0, 0, 0},
      {{0xB0, 123}, false, 0, 0, 0},
      {{0xC0}, false, 0, 0, 0},
      {{0x90, 60, 0x80}, false, 0, 0, 0},  // a status byte where data belongs
      {{0x40, 0x40}, false, 0, 0, 0},
      {{0xF0, 0x7E, 0xF7}, false, 0, 0, 0},
      {{0xF8}, false, 0, 0, 0},
      {{}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // An empty case is traced as -1, since it has no first byte to read.
    SCOPED_TRACE(c.bytes.empty() ? -1 : int(c.bytes[0]));
    MidiMessage m;
    EXPECT_EQ(MidiMessage::FromBytes(c.bytes.data(), c.bytes.size(), 17, &m), c.taken);
    // For refused input the expected fields are 0: the output message must keep its initial
    // values.
    EXPECT_EQ(m.status, c.status);
    EXPECT_EQ(m.data1, c.data1);
    EXPECT_EQ(m.data2, c.data2);
    EXPECT_EQ(m.offset, c.taken ? 17 : 0);
  }
}

TEST(MidiMessage, AllNotesOffAndDroppedNoteCounts) {
  MidiMessage cc = MidiMessage::MakeNoteOn(0, 0, 0, 0);
  // Turns the note-on into a control change on channel 5, leaving data1 to select the controller.
  cc.status = 0xB5;
  for (int controller : {120, 123}) {
    cc.data1 = static_cast<uint8_t>(controller);
    EXPECT_TRUE(cc.IsAllNotesOff()) << controller;
  }
  cc.data1 = 121;
  EXPECT_FALSE(cc.IsAllNotesOff());
  // Note number 123 equals a controller number from above, but the status makes it a note.
  EXPECT_FALSE(MidiMessage::MakeNoteOn(123, 1, 0, 0).IsAllNotesOff());

  DroppedNotes dropped;
  EXPECT_FALSE(dropped.Any());
  dropped.Count(MidiMessage::MakeNoteOn(60, 30, 0, 0));
  dropped.Count(MidiMessage::MakeNoteOn(61, 90, 0, 0));
  dropped.Count(MidiMessage::MakeNoteOn(62, 0, 0, 0));  // velocity 0: a note-off
  dropped.Count(MidiMessage::MakeNoteOff(60, 0, 0));
  cc.data1 = 1;
  dropped.Count(cc);  // neither
  EXPECT_EQ(dropped.ons, 2);
  EXPECT_EQ(dropped.offs, 2);
  EXPECT_EQ(dropped.velocity, 30);
  EXPECT_FALSE(dropped.allOff);
  cc.data1 = 123;
  dropped.Count(cc);  // forgets what came before
  dropped.Count(MidiMessage::MakeNoteOn(64, 70, 0, 0));
  EXPECT_TRUE(dropped.allOff);
  EXPECT_EQ(dropped.ons, 1);
  EXPECT_EQ(dropped.offs, 0);
  // The reset covers the velocity too: 70 comes from the note after it, not the earlier 30.
  EXPECT_EQ(dropped.velocity, 70);
}
