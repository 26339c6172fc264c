// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The component manager and the Audio Unit calls, seen from a component's
// entry: every call arrives as one parameter block with its selector and its
// parameters in long-sized slots.
#include <AudioUnit/AudioUnit.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Registers components whose entry functions are written here and checks what reaches them through
// the component manager and the Audio Unit calls. RecordingEntry copies every parameter block into
// gCalls, and the tests compare selector, size, slots and storage with what the call should have
// sent. FailingOpenEntry covers an open that reports an error after the instance has already been
// used. The fixture registers a component and opens one unit before each of its tests; the entries
// share global state, so it has to be reset before a test counts calls. The remaining tests cover
// registration, lookup and handles.
struct Call {
  SInt16 what;
  UInt8 paramSize;
  std::vector<long> params;
  void* storage;
};

std::vector<Call> gCalls;
// Returned for every selector except can-do, the open included, so it must be 0 whenever a unit is
// opened.
ComponentResult gNextResult = 0;
// Only its address matters: it stands for the object a component keeps as its instance storage.
int gStorageObject = 0;

// The call is recorded before the storage is set, so the record of an open shows the storage as it
// was on arrival, null for a new instance.
ComponentResult RecordingEntry(ComponentParameters* cp, void* storage) {
  Call call{cp->what, cp->paramSize, {}, storage};
  const long* slots = cp->params;
  // paramSize counts bytes: with 8-byte longs, a call of five parameters has size 40 and yields
  // five slots.
  for (size_t i = 0; i < cp->paramSize / sizeof(long); ++i) call.params.push_back(slots[i]);
  gCalls.push_back(call);
  if (cp->what == kComponentOpenSelect) {
    // As a real component does: keep its object as the instance storage.
    auto instance = reinterpret_cast<ComponentInstance>(cp->params[0]);
    SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(&gStorageObject));
  }
  // The answer depends only on the selector asked about, render giving 1 and others 0; gNextResult
  // plays no part.
  if (cp->what == kComponentCanDoSelect) return cp->params[0] == kAudioUnitRenderSelect ? 1 : 0;
  return gNextResult;
}

// Fails its open, after calling its own instance (as an adapter asking
// itself something while it opens); counts the calls that reach it.
int gFailingEntryCalls = 0;
// Kept beyond the failed open so that the test can call the dead instance afterwards.
ComponentInstance gFailedInstance = nullptr;
// The open counts one call, and the reset it makes on its own instance re-enters this function and
// counts a second, returning 0 at the selector check. Only then does the open fail with -10851.
ComponentResult FailingOpenEntry(ComponentParameters* cp, void*) {
  ++gFailingEntryCalls;
  if (cp->what != kComponentOpenSelect) return 0;
  gFailedInstance = reinterpret_cast<ComponentInstance>(cp->params[0]);
  SetComponentInstanceStorage(gFailedInstance, reinterpret_cast<Handle>(&gFailingEntryCalls));
  AudioUnitReset(gFailedInstance, 0, 0);
  return -10851;
}

ComponentDescription Description(OSType subtype) {
  return ComponentDescription{kAudioUnitType_MusicEffect, subtype, 0x4B736E64 /* 'Ksnd' */, 0, 0};
}

// P and Fn turn object and function pointers into the long values expected in the slots.
long P(const void* p) { return reinterpret_cast<long>(p); }
template <typename F>
long Fn(F f) {
  return reinterpret_cast<long>(f);
}

// This callback and the listener below serve only as addresses to pass through; RecordingEntry
// stores them and never calls them.
OSStatus RenderCallback(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                        AudioBufferList*) {
  return 0;
}
void PropertyListener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}

class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ComponentDescription cd = Description(0x54657374 /* 'Test' */);
    mComponent = RegisterComponent(&cd, RecordingEntry, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(mComponent, nullptr);
    // Cleared before the open, so each test starts with exactly one recorded call, the open
    // itself. gNextResult is zeroed here too, because a leftover error would be returned from that
    // open.
    gCalls.clear();
    gNextResult = 0;
    ASSERT_EQ(OpenAComponent(mComponent, &mUnit), noErr);
  }
  void TearDown() override {
    // A component with open instances cannot be unregistered, so the unit is closed first. A test
    // that closes mUnit itself sets it to null to prevent a second close.
    if (mUnit) CloseComponent(mUnit);
    UnregisterComponent(mComponent);
  }
  Component mComponent = nullptr;
  AudioUnit mUnit = nullptr;
};

}  // namespace

TEST_F(ComponentTest, OpenCloseAndInstanceStorage) {
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].what, kComponentOpenSelect);
  EXPECT_EQ(gCalls[0].paramSize, sizeof(long));
  EXPECT_EQ(gCalls[0].params[0], P(mUnit));
  EXPECT_EQ(gCalls[0].storage, nullptr);
  EXPECT_EQ(GetComponentInstanceStorage(mUnit), reinterpret_cast<Handle>(&gStorageObject));
  EXPECT_EQ(GetComponentFromInstance(mUnit), mComponent);

  // Later calls get the storage set at open.
  EXPECT_EQ(AudioUnitInitialize(mUnit), noErr);
  EXPECT_EQ(gCalls.back().storage, &gStorageObject);

  // The entry's status comes back unchanged.
  gNextResult = badComponentSelector;
  EXPECT_EQ(AudioUnitReset(mUnit, 0, 0), badComponentSelector);
  // Back to 0, so the later calls and the close succeed.
  gNextResult = 0;

  EXPECT_EQ(CallComponentCanDo(mUnit, kAudioUnitRenderSelect), 1);
  EXPECT_EQ(CallComponentCanDo(mUnit, kComponentCloseSelect), 0);
  // The close selector is a negative 16-bit number; it must arrive as -2 in the long slot, not as
  // 65534.
  EXPECT_EQ(gCalls.back().params[0], -2);  // sign-extended
  CallComponentVersion(mUnit);
  EXPECT_EQ(gCalls.back().what, kComponentVersionSelect);
  EXPECT_EQ(gCalls.back().paramSize, 0);

  AudioUnit closed = mUnit;
  mUnit = nullptr;
  EXPECT_EQ(CloseComponent(closed), noErr);
  EXPECT_EQ(gCalls.back().what, kComponentCloseSelect);
  EXPECT_EQ(gCalls.back().params[0], P(closed));
  EXPECT_EQ(gCalls.back().storage, &gStorageObject);

  // A closed or null unit reaches no entry.
  size_t before = gCalls.size();
  // A stale unit gives badComponentInstance when called but invalidComponentID when closed again.
  // The unchanged call count proves that the entry saw none of these attempts.
  EXPECT_EQ(AudioUnitInitialize(closed), badComponentInstance);
  EXPECT_EQ(AudioUnitInitialize(nullptr), badComponentInstance);
  EXPECT_EQ(CloseComponent(closed), invalidComponentID);
  EXPECT_EQ(GetComponentInstanceStorage(closed), nullptr);
  EXPECT_EQ(gCalls.size(), before);
}

// Calls on the same units are answered from what the calling thread found
// before; every change of that answer reaches the next call: a new storage,
// a close (also after many calls), a new unit wherever it is placed, and more
// units than a thread keeps in mind.
TEST_F(ComponentTest, RepeatedCallsSeeEveryChangeOfTheirUnit) {
  // The repetition gives any remembered answer time to settle before the storage is changed under
  // it.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(MusicDeviceMIDIEvent(mUnit, 0x90, 60, 100, 0), noErr);
  EXPECT_EQ(gCalls.back().storage, &gStorageObject);

  int otherObject = 0;
  SetComponentInstanceStorage(mUnit, reinterpret_cast<Handle>(&otherObject));
  ASSERT_EQ(MusicDeviceMIDIEvent(mUnit, 0x80, 60, 0, 0), noErr);
  EXPECT_EQ(gCalls.back().storage, &otherObject);
  SetComponentInstanceStorage(mUnit, reinterpret_cast<Handle>(&gStorageObject));

  // Closed after many calls: refused, and the entry is not reached.  A unit
  // opened next (the allocator may well give it the closed one's address)
  // is a unit of its own.
  AudioUnit closed = mUnit;
  mUnit = nullptr;
  ASSERT_EQ(CloseComponent(closed), noErr);
  // Taken after the close, which is itself a recorded call, so that any increase would come from
  // the refused calls below.
  const size_t before = gCalls.size();
  EXPECT_EQ(MusicDeviceMIDIEvent(closed, 0x90, 60, 100, 0), badComponentInstance);
  EXPECT_EQ(AudioUnitRender(closed, nullptr, nullptr, 0, 64, nullptr), badComponentInstance);
  EXPECT_EQ(gCalls.size(), before);
  ASSERT_EQ(OpenAComponent(mComponent, &mUnit), noErr);
  SetComponentInstanceStorage(mUnit, reinterpret_cast<Handle>(&otherObject));
  ASSERT_EQ(MusicDeviceMIDIEvent(mUnit, 0x90, 61, 100, 0), noErr);
  EXPECT_EQ(gCalls.back().storage, &otherObject);
  // When the new unit has taken over the old address, closed names a live unit and the call would
  // rightly succeed, so refusal is checked only if the addresses differ.
  if (closed != mUnit) {
    EXPECT_EQ(MusicDeviceMIDIEvent(closed, 0x90, 60, 100, 0), badComponentInstance);
  }

  // Eight units called in turn, each with its own storage.
  constexpr int kUnits = 8;
  AudioUnit units[kUnits] = {};
  int objects[kUnits] = {};
  for (int u = 0; u < kUnits; ++u) {
    ASSERT_EQ(OpenAComponent(mComponent, &units[u]), noErr);
    // RecordingEntry has just set the shared object as storage during the open; this replaces it
    // with one object per unit, so an answer mixed up between units shows.
    SetComponentInstanceStorage(units[u], reinterpret_cast<Handle>(&objects[u]));
  }
  // In each later round a unit is called again after seven others, so an answer remembered for one
  // of them must not be used for another.
  for (int round = 0; round < 3; ++round)
    for (int u = 0; u < kUnits; ++u) {
      ASSERT_EQ(MusicDeviceMIDIEvent(units[u], 0x90, 60, 100, 0), noErr);
      EXPECT_EQ(gCalls.back().storage, &objects[u]) << "unit " << u;
    }
  for (AudioUnit unit : units) {
    // Each unit is refused straight after its own close, while those later in the list are still
    // open.
    ASSERT_EQ(CloseComponent(unit), noErr);
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 60, 100, 0), badComponentInstance);
  }
}

TEST_F(ComponentTest, EveryAudioUnitCallDispatchesItsSlotsInOrder) {
  UInt32 size = 0;
  Boolean writable = 0;
  char data[16];
  Float32 value = 0;
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp stamp{};
  AudioBufferList list{};
  AudioUnitParameterEvent events[2]{};
  NoteInstanceID note = 0;
  MusicDeviceNoteParams noteParams{2, 60.f, 100.f, {}};
  const UInt8 sysex[] = {0xF0, 0xF7};
  Float32 half = 0.5f;
  UInt32 halfBits;
  // The slot must carry the float's bit pattern, not its value converted to an integer: 0.5f is
  // 0x3F000000, whereas a conversion would give 0.
  std::memcpy(&halfBits, &half, 4);

  // One row per call: the function to run, the selector it must send and its slots in order. The
  // unit is not among the slots, since the entry identifies it by its storage.
  struct Case {
    const char* name;
    std::function<OSStatus()> call;
    SInt16 what;
    std::vector<long> slots;
  };
  const Case cases[] = {
      {"Initialize", [&] { return AudioUnitInitialize(mUnit); }, kAudioUnitInitializeSelect, {}},
      {"Uninitialize", [&] { return AudioUnitUninitialize(mUnit); }, kAudioUnitUninitializeSelect, {}},
      {"GetPropertyInfo", [&] { return AudioUnitGetPropertyInfo(mUnit, 8, 1, 2, &size, &writable); },
       kAudioUnitGetPropertyInfoSelect, {8, 1, 2, P(&size), P(&writable)}},
      {"GetProperty", [&] { return AudioUnitGetProperty(mUnit, 4, 0, 7, data, &size); },
       kAudioUnitGetPropertySelect, {4, 0, 7, P(data), P(&size)}},
      {"SetProperty", [&] { return AudioUnitSetProperty(mUnit, 0xFFFFFFFF, 2, 3, data, 16); },
       kAudioUnitSetPropertySelect, {0xFFFFFFFFL, 2, 3, P(data), 16}},  // unsigned values zero-extend
      {"AddPropertyListener", [&] { return AudioUnitAddPropertyListener(mUnit, 36, PropertyListener, data); },
       kAudioUnitAddPropertyListenerSelect, {36, Fn(PropertyListener), P(data)}},
      {"RemovePropertyListener", [&] { return AudioUnitRemovePropertyListener(mUnit, 36, PropertyListener); },
       kAudioUnitRemovePropertyListenerSelect, {36, Fn(PropertyListener)}},
      {"RemovePropertyListenerWithUserData",
       [&] { return AudioUnitRemovePropertyListenerWithUserData(mUnit, 36, PropertyListener, data); },
       kAudioUnitRemovePropertyListenerWithUserDataSelect, {36, Fn(PropertyListener), P(data)}},
      {"AddRenderNotify", [&] { return AudioUnitAddRenderNotify(mUnit, RenderCallback, data); },
       kAudioUnitAddRenderNotifySelect, {Fn(RenderCallback), P(data)}},
      {"RemoveRenderNotify", [&] { return AudioUnitRemoveRenderNotify(mUnit, RenderCallback, data); },
       kAudioUnitRemoveRenderNotifySelect, {Fn(RenderCallback), P(data)}},
      {"GetParameter", [&] { return AudioUnitGetParameter(mUnit, 5, 0, 0, &value); }, kAudioUnitGetParameterSelect,
       {5, 0, 0, P(&value)}},
      {"SetParameter", [&] { return AudioUnitSetParameter(mUnit, 5, 0, 1, half, 64); }, kAudioUnitSetParameterSelect,
       {5, 0, 1, static_cast<long>(halfBits), 64}},
      {"ScheduleParameters", [&] { return AudioUnitScheduleParameters(mUnit, events, 2); },
       kAudioUnitScheduleParametersSelect, {P(events), 2}},
      {"Render", [&] { return AudioUnitRender(mUnit, &flags, &stamp, 0, 512, &list); }, kAudioUnitRenderSelect,
       {P(&flags), P(&stamp), 0, 512, P(&list)}},
      {"Reset", [&] { return AudioUnitReset(mUnit, 0, 0); }, kAudioUnitResetSelect, {0, 0}},
      {"MIDIEvent", [&] { return MusicDeviceMIDIEvent(mUnit, 0x90, 60, 100, 100); }, kMusicDeviceMIDIEventSelect,
       {0x90, 60, 100, 100}},
      {"SysEx", [&] { return MusicDeviceSysEx(mUnit, sysex, 2); }, kMusicDeviceSysExSelect, {P(sysex), 2}},
      {"StartNote", [&] { return MusicDeviceStartNote(mUnit, 0xFFFFFFFF, 0, &note, 10, &noteParams); },
       kMusicDeviceStartNoteSelect, {0xFFFFFFFFL, 0, P(&note), 10, P(&noteParams)}},
      {"StopNote", [&] { return MusicDeviceStopNote(mUnit, 0, 60, 20); }, kMusicDeviceStopNoteSelect, {0, 60, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row, so exactly one entry call must result and gCalls[0] belongs to this
    // row.
    gCalls.clear();
    EXPECT_EQ(c.call(), noErr);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].what, c.what);
    // The size follows from the expected slots: Render has five, 40 bytes with 8-byte longs, and
    // Initialize has none, so 0.
    EXPECT_EQ(gCalls[0].paramSize, c.slots.size() * sizeof(long));
    EXPECT_EQ(gCalls[0].params, c.slots);
    EXPECT_EQ(gCalls[0].storage, &gStorageObject);
  }

  // The Float32 in its slot reads back from the slot's first four bytes.
  AudioUnitSetParameter(mUnit, 1, 0, 0, -0.25f, 0);
  Float32 decoded;
  // Slot 3 is the value, after parameter, scope and element. -0.25 has an exact binary form, so
  // plain equality is right, and its sign bit must survive the trip.
  std::memcpy(&decoded, &gCalls.back().params[3], sizeof decoded);
  EXPECT_EQ(decoded, -0.25f);
}

TEST(Components, RegistrationLookupAndInfo) {
  Handle name = NewHandle(8);
  // A Pascal string: the length byte 7 and then the seven letters, 8 bytes in all with no
  // terminator.
  std::memcpy(*name, "\x07Quillon", 8);
  ComponentDescription cd = Description(0x4C6F6F6B /* 'Look' */);
  cd.componentFlags = 0x5;
  Component c = RegisterComponent(&cd, RecordingEntry, 0, name, nullptr, nullptr);
  DisposeHandle(name);  // the name was copied
  ASSERT_NE(c, nullptr);
  // A null description or a null entry is refused with a null component.
  EXPECT_EQ(RegisterComponent(nullptr, RecordingEntry, 0, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(RegisterComponent(&cd, nullptr, 0, nullptr, nullptr, nullptr), nullptr);

  // Zero fields match anything, so only the subtype selects here. It is used by no other component
  // in these tests, hence the single match and nothing after c.
  ComponentDescription looking{0, 0x4C6F6F6B, 0, 0, 0};
  EXPECT_EQ(FindNextComponent(nullptr, &looking), c);
  EXPECT_EQ(FindNextComponent(c, &looking), nullptr);
  EXPECT_EQ(CountComponents(&looking), 1);
  // Only bits in the mask are compared: the component has 0x5, and 0x5 & 0x4 is 4, which differs
  // from 0 here but equals the 0x4 asked for next. Bit 0 is never looked at.
  looking.componentFlagsMask = 0x4;
  looking.componentFlags = 0x0;
  EXPECT_EQ(CountComponents(&looking), 0);  // flag 4 is set in the component
  looking.componentFlags = 0x4;
  EXPECT_EQ(CountComponents(&looking), 1);

  AudioUnit unit = nullptr;
  ASSERT_EQ(OpenAComponent(c, &unit), noErr);
  ComponentDescription got{};
  // Starts empty; the call has to grow it to the 8 bytes of the name.
  Handle gotName = NewHandle(0);
  // Works with the instance, as the adapter calls it.
  EXPECT_EQ(GetComponentInfo(reinterpret_cast<Component>(unit), &got, gotName, nullptr, nullptr), noErr);
  EXPECT_EQ(got.componentSubType, 0x4C6F6F6Bu);
  EXPECT_EQ(got.componentFlags, 0x5u);
  ASSERT_EQ(GetHandleSize(gotName), 8);
  EXPECT_EQ(std::memcmp(*gotName, "\x07Quillon", 8), 0);
  DisposeHandle(gotName);
  EXPECT_EQ(GetComponentInfo(c, &got, nullptr, nullptr, nullptr), noErr);
  // The address of a plain int is neither a component nor an instance and must be recognised as
  // such.
  int bogus = 0;
  EXPECT_EQ(GetComponentInfo(reinterpret_cast<Component>(&bogus), &got, nullptr, nullptr, nullptr),
            invalidComponentID);

  // The order matters: unregistering is refused while unit is open and works once it is closed.
  // After that c can no longer be found, opened or unregistered again.
  EXPECT_EQ(UnregisterComponent(c), validInstancesExist);
  EXPECT_EQ(CloseComponent(unit), noErr);
  EXPECT_EQ(UnregisterComponent(c), noErr);
  EXPECT_EQ(FindNextComponent(nullptr, &looking), nullptr);
  EXPECT_EQ(OpenAComponent(c, &unit), invalidComponentID);
  EXPECT_EQ(unit, nullptr);
  EXPECT_EQ(UnregisterComponent(c), invalidComponentID);
}

TEST(Components, FailedOpenLeavesNoInstance) {
  ComponentDescription cd = Description(0x4661696C /* 'Fail' */);
  Component c = RegisterComponent(&cd, FailingOpenEntry, 0, nullptr, nullptr, nullptr);
  // Starts as a non-null address, so the null check after the failed open proves that the call
  // cleared it.
  AudioUnit unit = reinterpret_cast<AudioUnit>(&cd);
  EXPECT_EQ(OpenAComponent(c, &unit), -10851);
  EXPECT_EQ(unit, nullptr);
  EXPECT_EQ(gFailingEntryCalls, 2);  // the open and the reset it made
  // The instance it reached while opening is gone.
  EXPECT_EQ(AudioUnitReset(gFailedInstance, 0, 0), badComponentInstance);
  // Still 2, so the refused reset did not reach the entry. This has to be checked before
  // OpenComponent below, which runs the failing open again.
  EXPECT_EQ(gFailingEntryCalls, 2);
  EXPECT_EQ(OpenComponent(c), nullptr);
  EXPECT_EQ(UnregisterComponent(c), noErr);  // nothing is left open
  // c is already unregistered, which alone would give invalidComponentID; the null output pointer
  // is reported first, as paramErr.
  EXPECT_EQ(OpenAComponent(c, nullptr), paramErr);
}

TEST(Components, Handles) {
  Handle h = NewHandleClear(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 4);
  std::memcpy(*h, "abcd", 4);
  // Growing keeps the four old bytes, and the comparison expects the two new ones to be zero. It
  // reads *h again because resizing may move the block.
  SetHandleSize(h, 6);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(std::memcmp(*h, "abcd\0\0", 6), 0);
  // A negative size is refused with paramErr and the handle keeps its 6 bytes.
  SetHandleSize(h, -1);
  EXPECT_EQ(MemError(), paramErr);
  EXPECT_EQ(GetHandleSize(h), 6);
  DisposeHandle(h);
  // Creating with a negative size gives null and sets memFullErr, not the paramErr that resizing
  // gives.
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}
