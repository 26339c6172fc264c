// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Audio Unit event listeners: synchronous delivery of matching events with
// the parameter's current value, exclusions, wildcards and disposal.
#include <AudioToolbox/AudioUnitUtilities.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A unit whose entry answers AudioUnitGetParameter with id / 10.
ComponentResult ParameterEntry(ComponentParameters* cp, void*) {
  // Any other selector falls through and returns 0, so opening and closing the unit succeed
  // without code of their own.
  if (cp->what == kAudioUnitGetParameterSelect) {
    // The id arrives in params[0] and the address for the result in params[3]. Id 3 thus gives 0.3
    // and id 7 gives 0.7, the values the first test compares with.
    auto* out = reinterpret_cast<Float32*>(cp->params[3]);
    *out = static_cast<Float32>(cp->params[0]) / 10.0f;
  }
  return 0;
}

// The event is held by value, so a test can inspect it after the notifying call has returned. The
// object serves only for comparing addresses.
struct Received {
  void* object;
  AudioUnitEvent event;
  Float32 value;
};

struct Log {
  std::vector<Received> events;
  AUEventListenerRef self = nullptr;
  bool disposeSelf = false;
};

// The event is logged before the listener disposes itself, so the call in which it does so still
// counts.
void Record(void* refCon, void* object, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value) {
  auto* log = static_cast<Log*>(refCon);
  log->events.push_back({object, *event, value});
  if (log->disposeSelf) {
    EXPECT_EQ(AUListenerDispose(log->self), noErr);
  }
}

AudioUnitEvent ParameterEvent(AudioUnitEventType type, AudioUnit unit, AudioUnitParameterID id) {
  AudioUnitEvent event;
  // Clears padding and union bytes too, so that no indeterminate byte is copied along with the
  // event.
  std::memset(&event, 0, sizeof event);
  event.mEventType = type;
  event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
  return event;
}

class ListenerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ComponentDescription cd{kAudioUnitType_MusicEffect, 0x4C69736E /* 'Lisn' */, 0x4B736E64, 0, 0};
    mComponent = RegisterComponent(&cd, ParameterEntry, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(OpenAComponent(mComponent, &mUnit), noErr);
    ASSERT_EQ(AUEventListenerCreate(Record, &mLog, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.05f, 0.05f,
                                    &mListener),
              noErr);
    // The reference is known only once the listener exists, and Record needs it to dispose the
    // listener from inside a call.
    mLog.self = mListener;
  }
  void TearDown() override {
    // Undoes SetUp in reverse, the listener before the unit its registrations name. A test that
    // has already disposed the listener sets mListener to null, which prevents a second disposal
    // here.
    if (mListener) AUListenerDispose(mListener);
    CloseComponent(mUnit);
    UnregisterComponent(mComponent);
  }
  Component mComponent = nullptr;
  AudioUnit mUnit = nullptr;
  AUEventListenerRef mListener = nullptr;
  Log mLog;
};

}  // namespace

TEST_F(ListenerTest, DeliversMatchingEventsAtOnceWithTheValue) {
  int object = 0;
  AudioUnitEvent change3 = ParameterEvent(kAudioUnitEvent_ParameterValueChange, mUnit, 3);
  ASSERT_EQ(AUEventListenerAddEventType(mListener, &object, &change3), noErr);
  ASSERT_EQ(AUEventListenerAddEventType(mListener, &object, &change3), noErr);  // kept once

  // As the adapter sends it: no listener, no object.
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &change3), noErr);
  // The run loop has not run since the notification, so delivery put off to it would leave the log
  // empty here. Two entries would mean that the repeated registration was kept.
  ASSERT_EQ(mLog.events.size(), 1u);
  EXPECT_EQ(mLog.events[0].object, &object);
  EXPECT_EQ(mLog.events[0].value, 0.3f);
  EXPECT_EQ(mLog.events[0].event.mArgument.mParameter.mParameterID, 3u);

  // Another parameter, another event type or another unit: not registered.
  AudioUnitEvent change4 = ParameterEvent(kAudioUnitEvent_ParameterValueChange, mUnit, 4);
  AudioUnitEvent begin3 = ParameterEvent(kAudioUnitEvent_BeginParameterChangeGesture, mUnit, 3);
  // Differs from change3 in the unit alone.
  AudioUnitEvent otherUnit = ParameterEvent(kAudioUnitEvent_ParameterValueChange, nullptr, 3);
  AUEventListenerNotify(nullptr, nullptr, &change4);
  AUEventListenerNotify(nullptr, nullptr, &begin3);
  AUEventListenerNotify(nullptr, nullptr, &otherUnit);
  EXPECT_EQ(mLog.events.size(), 1u);

  // The sending listener and registrations of the sending object are skipped.
  AUEventListenerNotify(mListener, nullptr, &change3);
  // The registration for change3 was made with &object, so naming that object as the sender
  // silences it.
  AUEventListenerNotify(nullptr, &object, &change3);
  EXPECT_EQ(mLog.events.size(), 1u);

  // Gestures and a wildcard registration for every parameter of the unit.
  AudioUnitEvent anyEnd = ParameterEvent(kAudioUnitEvent_EndParameterChangeGesture, mUnit,
                                         kAUParameterListener_AnyParameter);
  // Registered under a null object, so this registration stands apart from the one for &object and
  // outlives its removal below.
  AUEventListenerAddEventType(mListener, nullptr, &anyEnd);
  AudioUnitEvent end7 = ParameterEvent(kAudioUnitEvent_EndParameterChangeGesture, mUnit, 7);
  AUEventListenerNotify(nullptr, nullptr, &end7);
  ASSERT_EQ(mLog.events.size(), 2u);
  EXPECT_EQ(mLog.events[1].event.mEventType, kAudioUnitEvent_EndParameterChangeGesture);
  // The value belongs to id 7 of the event sent, not to the wildcard id of the registration.
  EXPECT_EQ(mLog.events[1].value, 0.7f);

  // Removed registrations are no longer served.
  AUEventListenerRemoveEventType(mListener, &object, &change3);
  AUEventListenerNotify(nullptr, nullptr, &change3);
  EXPECT_EQ(mLog.events.size(), 2u);
}

TEST_F(ListenerTest, PropertyEventsAndDisposal) {
  AudioUnitEvent property;
  std::memset(&property, 0, sizeof property);
  property.mEventType = kAudioUnitEvent_PropertyChange;
  property.mArgument.mProperty = {mUnit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0};
  AUEventListenerAddEventType(mListener, nullptr, &property);
  AUEventListenerNotify(nullptr, nullptr, &property);
  ASSERT_EQ(mLog.events.size(), 1u);
  // A property event has no parameter whose value could be read, so the callback gets 0.
  EXPECT_EQ(mLog.events[0].value, 0.0f);

  // A listener may dispose itself while being called; then it hears nothing.
  mLog.disposeSelf = true;
  AUEventListenerNotify(nullptr, nullptr, &property);
  EXPECT_EQ(mLog.events.size(), 2u);
  // Keeps TearDown from disposing the listener again.
  mListener = nullptr;
  AUEventListenerNotify(nullptr, nullptr, &property);
  EXPECT_EQ(mLog.events.size(), 2u);
  // mLog.self still holds the disposed reference, and both calls must answer it with an error.
  EXPECT_EQ(AUListenerDispose(mLog.self), paramErr);
  EXPECT_EQ(AUEventListenerAddEventType(mLog.self, nullptr, &property), paramErr);

  AUEventListenerRef none = nullptr;
  EXPECT_EQ(AUEventListenerCreate(nullptr, nullptr, nullptr, nullptr, 0, 0, &none), paramErr);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, nullptr), paramErr);
}
