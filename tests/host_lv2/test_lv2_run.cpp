// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// LV2 run() against what a careless or hostile host hands it: frame counts
// near 2^32, event sequences whose events run past the declared size,
// truncated MIDI and floods larger than the MIDI queue.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include "DirectInstance.h"

using lv2test::DirectInstance;

namespace {

using Spans = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(LV2Run, BlocksOfARunNearTwoToThe32CoverItOnceAndEnd) {
  // The position must not wrap round: it would start the run again for ever.
  Spans spans;
  PluginLV2::ForEachBlock(UINT32_MAX, 1u << 31, [&](uint32_t begin, uint32_t length) {
    spans.emplace_back(begin, length);
  });
  EXPECT_EQ(spans, (Spans{{0u, 1u << 31}, {1u << 31, (1u << 31) - 1}}));

  uint64_t covered = 0;
  uint64_t calls = 0;
  uint32_t last = 0;
  PluginLV2::ForEachBlock(UINT32_MAX, 1024, [&](uint32_t begin, uint32_t length) {
    EXPECT_EQ(begin, covered);
    covered += length;
    last = length;
    ++calls;
  });
  EXPECT_EQ(covered, uint64_t{UINT32_MAX});
  EXPECT_EQ(calls, (uint64_t{UINT32_MAX} + 1023) / 1024);
  EXPECT_EQ(last, 1023u);

  spans.clear();
  PluginLV2::ForEachBlock(0, 1024, [&](uint32_t begin, uint32_t length) { spans.emplace_back(begin, length); });
  EXPECT_TRUE(spans.empty());
}

// A sequence in a heap block of exactly its declared size plus `tail` bytes
// of what the host left behind it, so AddressSanitizer sees any read past the
// declared end when tail is 0.
class RawSequence {
public:
  RawSequence(LV2_URID sequenceType, uint32_t declaredSize, const std::vector<uint8_t>& body, std::size_t tail)
      : mBytes(new uint8_t[sizeof(LV2_Atom) + declaredSize + tail]()) {
    const LV2_Atom atom{declaredSize, sequenceType};
    std::memcpy(mBytes.get(), &atom, sizeof atom);
    std::memcpy(mBytes.get() + sizeof atom, body.data(), std::min<std::size_t>(body.size(), declaredSize + tail));
  }
  void* Data() { return mBytes.get(); }

private:
  std::unique_ptr<uint8_t[]> mBytes;
};

// The sequence body: the frame-time header, then each event padded to 8 bytes.
std::vector<uint8_t> Body(const std::vector<std::pair<LV2_Atom_Event, std::vector<uint8_t>>>& events) {
  std::vector<uint8_t> body(sizeof(LV2_Atom_Sequence_Body), 0);
  for (const auto& [header, bytes] : events) {
    const auto* h = reinterpret_cast<const uint8_t*>(&header);
    body.insert(body.end(), h, h + sizeof header);
    body.insert(body.end(), bytes.begin(), bytes.end());
    body.resize((body.size() + 7) / 8 * 8, 0);
  }
  return body;
}

TEST(LV2Run, EventsThatRunPastTheDeclaredSizeAreDroppedAndNeverRead) {
  UridTable urids;
  const LV2_URID midi = urids.Map(LV2_MIDI__MidiEvent);
  const LV2_Atom_Event noteOn{{10}, {3, midi}};
  const std::vector<uint8_t> noteOnBytes = {0x90, 60, 100};
  const uint32_t header = sizeof(LV2_Atom_Sequence_Body);
  const uint32_t event = sizeof(LV2_Atom_Event);

  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    uint32_t declared;  // atom.size
    std::size_t tail;   // readable bytes after the declared end
    int heldAfter;      // notes the processor holds after the run
  } cases[] = {
      {"a whole note-on", Body({{noteOn, noteOnBytes}}), header + event + 3, 0, 1},
      {"the event header only half inside", Body({{noteOn, noteOnBytes}}), header + event / 2, 0, 0},
      {"the body one byte inside", Body({{noteOn, noteOnBytes}}), header + event + 1, 0, 0},
      {"the body partly inside, a note-on behind the end", Body({{noteOn, noteOnBytes}}), header + event + 2, 16,
       0},
      {"a body size near 2^32", Body({{LV2_Atom_Event{{10}, {0xFFFFFFF8u, midi}}, noteOnBytes}}),
       header + event + 8, 0, 0},
      {"a whole event, then one cut off", Body({{noteOn, noteOnBytes}, {noteOn, noteOnBytes}}),
       header + 2 * event + 8 + 2, 0, 1},
      {"the declared size shorter than the sequence header", std::vector<uint8_t>(4, 0), 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectInstance lv2(512);
    ASSERT_NE(lv2.plug, nullptr);
    // The instance maps the same URIs in the same order as the table above.
    ASSERT_EQ(lv2.midiType, midi);
    RawSequence sequence(lv2.urids.Map(LV2_ATOM__Sequence), c.declared, c.body, c.tail);
    lv2.plug->ConnectPort(lv2.plug->EventPort(), sequence.Data());
    lv2.plug->Run(512);
    EXPECT_EQ(lv2.Processor().HeldNotes(), c.heldAfter);
  }
}

TEST(LV2Run, TruncatedChannelMessagesAreIgnoredNeverReadAsNoteOffs) {
  DirectInstance lv2(512);
  ASSERT_NE(lv2.plug, nullptr);
  lv2.Append(0, {0x90, 60, 100});
  lv2.Append(100, {0x90});
  lv2.Append(200, {0x90, 0x3C});
  lv2.Append(300, {0x80, 0x3C});
  lv2.Append(400, {0xB0, 123});
  lv2.plug->Run(512);
  EXPECT_EQ(lv2.Processor().HeldNotes(), 1);
  EXPECT_EQ(lv2.Processor().Envelope().Stage(), EnvelopeGenerator::Attack);
}

// More notes in one block than the queue holds: whatever is dropped, the
// count of held notes stays exact, so the note-offs close the gate.
TEST(LV2Run, AFloodBeyondTheQueueNeverLeavesTheGateOpen) {
  DirectInstance lv2(1024);
  ASSERT_NE(lv2.plug, nullptr);
  ASSERT_LT(lv2.Processor().Queue().Capacity(), 4000);
  for (int k = 0; k < 2000; ++k) ASSERT_TRUE(lv2.Append(k / 4, {0x90, uint8_t(k % 128), 100}));
  for (int k = 0; k < 2000; ++k) ASSERT_TRUE(lv2.Append(500 + k / 4, {0x80, uint8_t(k % 128), 0}));
  lv2.plug->Run(1024);
  EXPECT_EQ(lv2.Processor().HeldNotes(), 0);
  EXPECT_EQ(lv2.Processor().Envelope().Stage(), EnvelopeGenerator::Release);

  // Note-offs first, then note-ons, with only the note-ons beyond the queue:
  // the gate is open, for as many notes as were sent.
  lv2_atom_sequence_clear(lv2.sequence);
  for (int k = 0; k < 1000; ++k) ASSERT_TRUE(lv2.Append(0, {0x80, 60, 0}));
  for (int k = 0; k < 3000; ++k) ASSERT_TRUE(lv2.Append(1, {0x90, 60, 100}));
  lv2.plug->Run(1024);
  EXPECT_EQ(lv2.Processor().HeldNotes(), 3000);
  EXPECT_NE(lv2.Processor().Envelope().Stage(), EnvelopeGenerator::Release);
}

// The "enabled" port is the base's bypass, the one the Audio Unit's
// BypassEffect property sets; a NaN leaves it as it was.
TEST(LV2Run, TheEnabledPortSetsTheBypass) {
  DirectInstance lv2(64);
  ASSERT_NE(lv2.plug, nullptr);
  float enabled = 1.0f;
  lv2.plug->ConnectPort(lv2.plug->EnabledPort(), &enabled);
  for (const auto& [value, bypassed] : {std::pair{1.0f, false}, std::pair{0.0f, true}, std::pair{NAN, true},
                                        std::pair{0.7f, false}, std::pair{0.2f, true}}) {
    enabled = value;
    lv2.plug->Run(64);
    EXPECT_EQ(lv2.plug->IsBypassed(), bypassed) << value;
  }
}

// A run applies a control port only when its value differs from what was
// applied last; the ports are compared with the last run in one pass, so the
// cases that matter are a port that moves, one that comes back, a NaN, a
// port disconnected, and a state restored under ports that did not move
// (they apply again at the next run, as the parameters no longer match them).
TEST(LV2Run, ControlPortsApplyWhenTheyDifferFromWhatWasLastApplied) {
  DirectInstance lv2(64);
  ASSERT_NE(lv2.plug, nullptr);
  const int sustain = Quillon::kSustainLevel;
  auto value = [&] { return lv2.plug->GetParam(sustain)->Value(); };
  struct Step {
    const char* what;
    float port;
    double expected;
  } steps[] = {{"moved", 40.0f, 40.0}, {"unchanged", 40.0f, 40.0}, {"moved again", 55.0f, 55.0},
               {"NaN keeps the value", NAN, 55.0}, {"back from NaN to the same", 55.0f, 55.0},
               {"negative zero", -0.0f, 0.0}};
  for (const Step& step : steps) {
    lv2.controls[sustain] = step.port;
    lv2.Run(64);
    EXPECT_EQ(value(), step.expected) << step.what;
  }

  // Set apart from the port (as a restore does) and re-activated: the port's
  // unchanged value applies again.
  lv2.controls[sustain] = 30.0f;
  lv2.Run(64);
  lv2.plug->GetParam(sustain)->SetValue(80.0);
  lv2.plug->ActivatePorts();
  lv2.Run(64);
  EXPECT_EQ(value(), 30.0);

  // Disconnected, the port changes nothing.
  lv2.plug->ConnectPort(lv2.plug->ControlPort(sustain), nullptr);
  lv2.Run(64);
  EXPECT_EQ(value(), 30.0);
}

}  // namespace

namespace {

// A run with no event at a held gain takes the short way straight between the
// host's buffers; a run whose sequence holds an event of another type goes
// the whole way.  Both must give the same samples, meter and notifications,
// in sustain at a gain that is no float, through a release and idle at the
// bottom level, for runs of one frame, a few, a block and more than a block.
TEST(LV2Run, HeldRunsWithoutEventsGiveWhatTheWholePathGives) {
  constexpr uint32_t kFrames = 2000;
  DirectInstance shortWay(kFrames), wholeWay(kFrames);
  ASSERT_NE(shortWay.plug, nullptr);
  ASSERT_NE(wholeWay.plug, nullptr);
  for (DirectInstance* lv2 : {&shortWay, &wholeWay}) {
    for (uint32_t i = 0; i < kFrames; ++i) lv2->in[i] = static_cast<float>(0.7 * std::sin(0.013 * i));
    lv2->controls[Quillon::kAttackTime] = lv2->controls[Quillon::kDecayTime] = 0.0f;
    lv2->controls[Quillon::kSustainLevel] = 90.0f;
    lv2->controls[Quillon::kReleaseTime] = 5.0f;
  }
  const LV2_URID otherType = wholeWay.urids.Map(LV2_ATOM__Int);
  auto run = [&](uint32_t frames, int status) {
    for (DirectInstance* lv2 : {&shortWay, &wholeWay}) {
      lv2_atom_sequence_clear(lv2->sequence);
      if (status) {
        ASSERT_TRUE(lv2->Append(0, static_cast<uint8_t>(status)));
      }
    }
    struct {
      LV2_Atom_Event event;
      int32_t value;
    } other{{{0}, {sizeof(int32_t), otherType}}, 7};
    ASSERT_NE(lv2_atom_sequence_append_event(wholeWay.sequence, wholeWay.capacity, &other.event), nullptr);
    shortWay.Run(frames);
    wholeWay.Run(frames);
    ASSERT_EQ(std::memcmp(shortWay.outL.data(), wholeWay.outL.data(), frames * sizeof(float)), 0) << frames;
    ASSERT_EQ(std::memcmp(shortWay.outR.data(), wholeWay.outR.data(), frames * sizeof(float)), 0) << frames;
    ASSERT_EQ(std::memcmp(&shortWay.gain, &wholeWay.gain, sizeof(float)), 0) << frames;
    ASSERT_EQ(shortWay.notify->atom.size, wholeWay.notify->atom.size) << frames;
    ASSERT_EQ(std::memcmp(shortWay.notify, wholeWay.notify, sizeof(LV2_Atom) + shortWay.notify->atom.size), 0);
  };
  const uint32_t lengths[] = {1, 7, 64, 1024, 2000, 333};
  run(64, 0x90);  // note on: sustain from the first frame
  ASSERT_TRUE(shortWay.Processor().Envelope().IsHolding());
  for (int round = 0; round < 20; ++round)
    for (const uint32_t frames : lengths) run(frames, 0);
  run(64, 0x80);  // note off: the release moves, then idle holds
  for (int round = 0; round < 20; ++round)
    for (const uint32_t frames : lengths) run(frames, 0);
  EXPECT_EQ(shortWay.Processor().Envelope().Stage(), EnvelopeGenerator::Idle);
}

}  // namespace
