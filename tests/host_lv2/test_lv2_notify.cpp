// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The notification port: what the processor writes for its user interface
// each run, bounded whatever the run's length or the host's buffer, and what
// the user interface's reader accepts.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>

#include "DirectInstance.h"
#include "host_lv2/LV2Notify.h"

namespace {

using lv2test::DirectInstance;

struct Recorder : EditorFeed {
  std::vector<double> trace;
  std::vector<std::pair<int, bool>> lights;
  void TraceValue(double value) override { trace.push_back(value); }
  void Light(int index, bool on) override { lights.emplace_back(index, on); }
};

// Everything in the port's sequence, read as the user interface reads it.
int ReadPort(DirectInstance& lv2, Recorder* out) {
  LV2NotifyReader reader;
  reader.Map(lv2.urids.UridMap(), Quillon::kURI);
  int events = 0;
  LV2_ATOM_SEQUENCE_FOREACH(lv2.notify, event) {
    EXPECT_TRUE(reader.Read(&event->body, sizeof(LV2_Atom) + event->body.size, *out));
    ++events;
  }
  return events;
}

}  // namespace

// One message a run at most, of at most the declared size, holding every
// trace value of the run (the newest when there are more than the bound), the
// same values however the audio is cut into runs.
TEST(LV2Notify, OneBoundedMessageARunWhateverItsLength) {
  constexpr uint32_t kTotal = 3 * 65536 + 1000;  // more trace values than one message holds
  Recorder small;
  {
    DirectInstance lv2(512);
    lv2.Append(0, 0x90);
    for (uint32_t done = 0; done < kTotal; done += 512) {
      lv2.Run(std::min<uint32_t>(512, kTotal - done));
      lv2_atom_sequence_clear(lv2.sequence);
      EXPECT_LE(ReadPort(lv2, &small), 1);
    }
  }
  ASSERT_GT(small.trace.size(), std::size_t(LV2NotifyWriter::kMaxTraceValues));

  for (uint32_t run : {1u, 64u, 4096u, 65536u, kTotal}) {
    SCOPED_TRACE(run);
    DirectInstance lv2(run);
    lv2.Append(0, 0x90);
    Recorder recorder;
    uint32_t done = 0;
    for (; done + run <= kTotal && done < 70000; done += run) {
      lv2.Run(run);
      lv2_atom_sequence_clear(lv2.sequence);
      EXPECT_LE(sizeof(LV2_Atom) + lv2.notify->atom.size, std::size_t(LV2NotifyWriter::kMaxMessageSize));
      EXPECT_LE(ReadPort(lv2, &recorder), 1);
    }
    const std::size_t kept = std::min<std::size_t>(recorder.trace.size(), LV2NotifyWriter::kMaxTraceValues);
    ASSERT_GT(kept, 0u);
    // The values received so far are the small runs' values up to the same frame.
    const std::size_t upTo = static_cast<std::size_t>(done * 128.0 / 48000.0);
    ASSERT_GE(small.trace.size(), upTo);
    if (run < kTotal) {
      ASSERT_EQ(recorder.trace.size(), upTo);
      EXPECT_TRUE(std::equal(recorder.trace.begin(), recorder.trace.end(), small.trace.begin()));
    } else {
      ASSERT_EQ(recorder.trace.size(), std::size_t(LV2NotifyWriter::kMaxTraceValues));
      EXPECT_TRUE(std::equal(recorder.trace.begin(), recorder.trace.end(), small.trace.end() - LV2NotifyWriter::kMaxTraceValues));
    }
    ASSERT_FALSE(recorder.lights.empty());
    EXPECT_EQ(recorder.lights.back(), std::make_pair(0, true));
  }
}

// A host buffer smaller than the message gets fewer values (the newest), a
// buffer too small for any message an empty sequence, and nothing is ever
// written past the capacity.
TEST(LV2Notify, ASmallHostBufferGetsFewerValuesAndNoOverrun) {
  for (uint32_t capacity : {0u, 4u, 8u, 64u, 120u, 200u, 1000u}) {
    SCOPED_TRACE(capacity);
    DirectInstance lv2(48000);
    lv2.Append(0, 0x90);
    std::fill(lv2.notifyStorage.begin(), lv2.notifyStorage.end(), 0xA5A5A5A5A5A5A5A5u);
    lv2.notifyCapacity = capacity;
    lv2.Run(48000);  // 128 trace values
    EXPECT_LE(lv2.notify->atom.size, capacity);
    const auto* bytes = reinterpret_cast<const uint8_t*>(lv2.notifyStorage.data());
    for (std::size_t i = sizeof(LV2_Atom) + capacity; i < lv2.notifyStorage.size() * 8; ++i)
      ASSERT_EQ(bytes[i], 0xA5) << "written past the capacity at byte " << i;
    Recorder recorder;
    if (lv2.notify->atom.size >= sizeof(LV2_Atom_Sequence_Body)) ReadPort(lv2, &recorder);
    EXPECT_LE(recorder.trace.size(), 128u);
    if (capacity >= 200) {
      EXPECT_GT(recorder.trace.size(), 0u);
    }
    if (capacity == 1000) {
      EXPECT_EQ(recorder.trace.size(), 114u);  // 1000 bytes less 88 of headers and the light, 8 a value
    }
  }
}

// A reader and a forge on one URID table, and room for one message.
class LV2NotifyReading : public testing::Test {
protected:
  LV2NotifyReading() {
    reader.Map(urids.UridMap(), "urn:test");
    lv2_atom_forge_init(&forge, &urids.UridMap());
  }
  UridTable urids;
  LV2NotifyReader reader;
  LV2_Atom_Forge forge{};
  std::vector<uint64_t> storage = std::vector<uint64_t>(64);
};

// What the reader takes: only the feed's own object, with vectors of the
// right element types; anything else feeds nothing.
TEST_F(LV2NotifyReading, TheReaderFeedsOnlyWellFormedMessages) {
  auto write = [&](LV2_URID otype, LV2_URID traceType, uint32_t traceSize) {
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(storage.data()), storage.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, otype);
    lv2_atom_forge_key(&forge, urids.Map("urn:test#trace"));
    const double values[2] = {0.25, 0.5};
    lv2_atom_forge_vector(&forge, traceSize, traceType, 2, values);
    lv2_atom_forge_pop(&forge, &frame);
    return reinterpret_cast<const LV2_Atom*>(storage.data());
  };
  const LV2_URID feed = urids.Map("urn:test#EditorFeed"), other = urids.Map("urn:test#Other");
  const LV2_URID atomDouble = urids.Map(LV2_ATOM__Double), atomFloat = urids.Map(LV2_ATOM__Float);
  struct Case {
    const char* what;
    LV2_URID otype, traceType;
    uint32_t traceSize;
    int sizeCut;  // bytes taken off the size the host reports
    bool fed;
  } cases[] = {
      {"the feed's message", feed, atomDouble, 8, 0, true},
      {"another object type", other, atomDouble, 8, 0, false},
      {"floats for the trace", feed, atomFloat, 4, 0, false},
      {"a size shorter than the atom", feed, atomDouble, 8, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LV2_Atom* atom = write(c.otype, c.traceType, c.traceSize);
    Recorder recorder;
    const bool read = reader.Read(atom, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size) - c.sizeCut, recorder);
    EXPECT_EQ(read, c.fed);
    EXPECT_EQ(recorder.trace, c.fed ? (std::vector<double>{0.25, 0.5}) : std::vector<double>{});
  }
}

// A hostile host's event: every header and value must lie inside the bytes
// the host passed, else nothing is fed.  Each message is copied into a buffer
// of exactly the event's size, so a read past it is caught by AddressSanitizer.
TEST_F(LV2NotifyReading, TheReaderStaysInsideTheHostsBuffer) {
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(storage.data()), storage.size() * 8);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, urids.Map("urn:test#EditorFeed"));
  lv2_atom_forge_key(&forge, urids.Map("urn:test#trace"));
  const double values[2] = {0.25, 0.5};
  lv2_atom_forge_vector(&forge, sizeof(double), urids.Map(LV2_ATOM__Double), 2, values);
  lv2_atom_forge_key(&forge, urids.Map("urn:test#lights"));
  const int32_t states[1] = {1};
  lv2_atom_forge_vector(&forge, sizeof(int32_t), urids.Map(LV2_ATOM__Bool), 1, states);
  lv2_atom_forge_pop(&forge, &frame);
  const auto* whole = reinterpret_cast<const LV2_Atom_Object*>(storage.data());
  // Offsets in the object's body: the trace's property header, the lights' header.
  const uint32_t traceAt = sizeof(LV2_Atom_Object_Body);
  const uint32_t lightsAt = traceAt + sizeof(LV2_Atom_Property_Body) + sizeof(LV2_Atom_Vector_Body) + 16;
  struct Case {
    const char* what;
    uint32_t bodySize;       // the object's atom.size and the bytes the host passes after its header
    uint32_t traceValueSize; // the trace property's own size claim (0: as written)
    bool fed;
  } cases[] = {
      {"the message as written", whole->atom.size, 0, true},
      {"a trace vector claiming nearly 2 GB", whole->atom.size, 0x7FFFFFF0u, false},
      {"a trace vector one byte longer than the object", whole->atom.size,
       whole->atom.size - traceAt - static_cast<uint32_t>(sizeof(LV2_Atom_Property_Body)) + 1, false},
      {"an object ending inside the lights' header", lightsAt + 8, 0, false},
      {"an object ending inside the trace's header", traceAt + 4, 0, false},
      {"an object shorter than its own body", 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t size = static_cast<uint32_t>(sizeof(LV2_Atom)) + c.bodySize;
    std::vector<uint8_t> event(reinterpret_cast<const uint8_t*>(whole),
                               reinterpret_cast<const uint8_t*>(whole) + size);
    auto* object = reinterpret_cast<LV2_Atom_Object*>(event.data());
    object->atom.size = c.bodySize;
    if (c.traceValueSize != 0) {
      auto* trace = reinterpret_cast<LV2_Atom_Property_Body*>(event.data() + sizeof(LV2_Atom) + traceAt);
      trace->value.size = c.traceValueSize;
    }
    Recorder recorder;
    EXPECT_EQ(reader.Read(&object->atom, size, recorder), c.fed);
    EXPECT_EQ(recorder.trace, c.fed ? (std::vector<double>{0.25, 0.5}) : std::vector<double>{});
    EXPECT_EQ(recorder.lights.size(), c.fed ? 1u : 0u);
  }
}

// The lights go with the message that follows their change, and again every
// kLightsRefresh messages, so a user interface opened while a note is held
// lights its trigger within a fraction of a second.
TEST(LV2Notify, TheLightsComeWithTheirChangeAndAgainNowAndThen) {
  DirectInstance lv2(512);
  lv2.Append(0, 0x90);
  std::vector<int> withLights;  // messages that held the lights, by message number
  int messages = 0;
  for (int run = 0; run < 200; ++run) {
    lv2.Run(512);
    lv2_atom_sequence_clear(lv2.sequence);
    Recorder recorder;
    if (ReadPort(lv2, &recorder) == 0) continue;
    if (!recorder.lights.empty()) {
      EXPECT_EQ(recorder.lights.back(), std::make_pair(0, true));
      withLights.push_back(messages);
    }
    ++messages;
  }
  ASSERT_GT(messages, 100);
  ASSERT_FALSE(withLights.empty());
  EXPECT_EQ(withLights.front(), 0) << "the first message after the note lit the trigger";
  for (std::size_t i = 1; i < withLights.size(); ++i)
    EXPECT_EQ(withLights[i] - withLights[i - 1], LV2NotifyWriter::kLightsRefresh);
}
