// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Audio Unit event listeners of the Apple platform stand-in.  A listener
// registers the events it wants; AUEventListenerNotify delivers a matching
// event at once, on the notifying thread (run loop, mode and intervals given
// at creation are ignored).  Creating, registering, disposing and notifying
// are safe from several threads; events notified on different threads may
// reach one listener at the same time.  After AUListenerDispose returns, the
// listener's function is not called again.

#include <AudioUnit/AudioUnit.h>

QSTANDIN_EXTERN_C_BEGIN

typedef UInt32 AudioUnitEventType;
enum {
  kAudioUnitEvent_ParameterValueChange = 0,
  kAudioUnitEvent_BeginParameterChangeGesture = 1,
  kAudioUnitEvent_EndParameterChangeGesture = 2,
  kAudioUnitEvent_PropertyChange = 3
};

// A parameter id that matches every parameter of the unit when registered.
#define kAUParameterListener_AnyParameter ((AudioUnitParameterID)0xFFFFFFFFU)

typedef struct AudioUnitParameter {
  AudioUnit mAudioUnit;
  AudioUnitParameterID mParameterID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
} AudioUnitParameter;

typedef struct AudioUnitProperty {
  AudioUnit mAudioUnit;
  AudioUnitPropertyID mPropertyID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
} AudioUnitProperty;

typedef struct AudioUnitEvent {
  AudioUnitEventType mEventType;
  union {
    AudioUnitParameter mParameter;  // parameter events
    AudioUnitProperty mProperty;    // kAudioUnitEvent_PropertyChange
  } mArgument;
} AudioUnitEvent;

typedef struct AUListenerBase* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

// inObject is the object given when the event type was added.  For parameter
// events inParameterValue is the parameter's value read from the unit when
// the event is delivered (0 when it cannot be read); for property events 0.
// inEventHostTime is a monotonic clock in nanoseconds.
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject, const AudioUnitEvent* inEvent,
                                    UInt64 inEventHostTime, AudioUnitParameterValue inParameterValue);

// paramErr for a null function or output.
QSTANDIN_EXPORT OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inCallbackRefCon,
                                               CFRunLoopRef inRunLoop, CFStringRef inRunLoopMode,
                                               Float32 inNotificationInterval, Float32 inValueChangeGranularity,
                                               AUEventListenerRef* outListener);
// Adding the same object and event twice keeps one registration.
QSTANDIN_EXPORT OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                                     const AudioUnitEvent* inEvent);
QSTANDIN_EXPORT OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                                        const AudioUnitEvent* inEvent);
QSTANDIN_EXPORT OSStatus AUListenerDispose(AUParameterListenerRef inListener);
// Delivers inEvent to every listener registered for it, except
// inSendingListener and registrations made with inSendingObject (when not null).
QSTANDIN_EXPORT OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                                               const AudioUnitEvent* inEvent);

QSTANDIN_EXTERN_C_END

QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitParameter) == 24);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitEvent) == 32);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitEvent, mArgument) == 8);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitEvent, mArgument.mParameter.mParameterID) == 16);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitEvent, mArgument.mParameter.mElement) == 24);
