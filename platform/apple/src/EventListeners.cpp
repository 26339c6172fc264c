// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Audio Unit event listeners with synchronous delivery.
//
// The registry lock is held only to look listeners up, never while a
// listener's function runs: a listener may then call back into a unit
// (whose own lock the notifying thread may hold) or into these functions.
// Deliveries to one listener from different threads run side by side: were
// they to wait for each other, a thread inside the listener waiting for a
// unit's lock and the thread holding that lock while it notifies would block
// each other.  Each listener counts the deliveries in progress, and
// AUListenerDispose waits, after unregistering, until none is left except
// those on its own thread, so once it returns no call of the listener is
// running elsewhere or will start (a listener disposing itself from its own
// function is allowed).

#include <AudioToolbox/AudioUnitUtilities.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct AUListenerBase {
  struct Registration {
    void* mObject;
    AudioUnitEvent mEvent;
  };

  AUEventListenerProc mProc;
  void* mRefCon;
  std::vector<Registration> mRegistrations;  // guarded by the registry lock

  std::mutex mStateMutex;  // guards the two members below
  std::condition_variable mIdle;
  bool mDisposed = false;
  int mDeliveries = 0;  // calls of mProc in progress, on any thread
};

namespace {

struct ListenerRegistry {
  std::mutex mMutex;
  std::vector<std::shared_ptr<AUListenerBase>> mListeners;
};

ListenerRegistry& Listeners() {
  static ListenerRegistry* registry = new ListenerRegistry;
  return *registry;
}

bool IsParameterEvent(AudioUnitEventType type) {
  return type == kAudioUnitEvent_ParameterValueChange || type == kAudioUnitEvent_BeginParameterChangeGesture ||
         type == kAudioUnitEvent_EndParameterChangeGesture;
}

// The same event type and target.  For a registration, a parameter id of
// kAUParameterListener_AnyParameter matches every parameter of the unit.
bool SameEvent(const AudioUnitEvent& registered, const AudioUnitEvent& event, bool wildcard) {
  if (registered.mEventType != event.mEventType) return false;
  if (IsParameterEvent(event.mEventType)) {
    const AudioUnitParameter& a = registered.mArgument.mParameter;
    const AudioUnitParameter& b = event.mArgument.mParameter;
    bool anyParameter = wildcard && a.mParameterID == kAUParameterListener_AnyParameter;
    return a.mAudioUnit == b.mAudioUnit && (anyParameter || a.mParameterID == b.mParameterID) &&
           a.mScope == b.mScope && a.mElement == b.mElement;
  }
  const AudioUnitProperty& a = registered.mArgument.mProperty;
  const AudioUnitProperty& b = event.mArgument.mProperty;
  return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID && a.mScope == b.mScope &&
         a.mElement == b.mElement;
}

std::shared_ptr<AUListenerBase> FindLocked(ListenerRegistry& registry, AUListenerBase* listener) {
  for (const auto& entry : registry.mListeners)
    if (entry.get() == listener) return entry;
  return nullptr;
}

// The listeners whose function runs on this thread, innermost last.
thread_local std::vector<const AUListenerBase*> tDelivering;

UInt64 HostTimeNow() {
  return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

}  // namespace

OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inCallbackRefCon, CFRunLoopRef, CFStringRef,
                               Float32, Float32, AUEventListenerRef* outListener) {
  if (!inProc || !outListener) return paramErr;
  auto listener = std::make_shared<AUListenerBase>();
  listener->mProc = inProc;
  listener->mRefCon = inCallbackRefCon;
  ListenerRegistry& registry = Listeners();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  registry.mListeners.push_back(listener);
  *outListener = listener.get();
  return noErr;
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent) {
  if (!inEvent) return paramErr;
  ListenerRegistry& registry = Listeners();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  std::shared_ptr<AUListenerBase> listener = FindLocked(registry, inListener);
  if (!listener) return paramErr;
  for (const auto& registration : listener->mRegistrations)
    if (registration.mObject == inObject && SameEvent(registration.mEvent, *inEvent, false)) return noErr;
  listener->mRegistrations.push_back({inObject, *inEvent});
  return noErr;
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                        const AudioUnitEvent* inEvent) {
  if (!inEvent) return paramErr;
  ListenerRegistry& registry = Listeners();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  std::shared_ptr<AUListenerBase> listener = FindLocked(registry, inListener);
  if (!listener) return paramErr;
  auto& list = listener->mRegistrations;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const AUListenerBase::Registration& registration) {
                              return registration.mObject == inObject &&
                                     SameEvent(registration.mEvent, *inEvent, false);
                            }),
             list.end());
  return noErr;
}

OSStatus AUListenerDispose(AUParameterListenerRef inListener) {
  std::shared_ptr<AUListenerBase> listener;
  {
    ListenerRegistry& registry = Listeners();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    auto found = std::find_if(registry.mListeners.begin(), registry.mListeners.end(),
                              [&](const auto& entry) { return entry.get() == inListener; });
    if (found == registry.mListeners.end()) return paramErr;
    listener = *found;
    registry.mListeners.erase(found);
  }
  std::unique_lock<std::mutex> lock(listener->mStateMutex);
  listener->mDisposed = true;
  // Waits for deliveries in progress on other threads.
  const auto own = static_cast<int>(std::count(tDelivering.begin(), tDelivering.end(), listener.get()));
  listener->mIdle.wait(lock, [&] { return listener->mDeliveries == own; });
  return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent) {
  if (!inEvent) return paramErr;
  struct Delivery {
    std::shared_ptr<AUListenerBase> mListener;
    void* mObject;
  };
  std::vector<Delivery> deliveries;
  {
    ListenerRegistry& registry = Listeners();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    for (const auto& listener : registry.mListeners) {
      if (listener.get() == inSendingListener) continue;
      for (const auto& registration : listener->mRegistrations) {
        if (inSendingObject && registration.mObject == inSendingObject) continue;
        if (SameEvent(registration.mEvent, *inEvent, true)) deliveries.push_back({listener, registration.mObject});
      }
    }
  }
  if (deliveries.empty()) return noErr;

  AudioUnitParameterValue value = 0;
  if (IsParameterEvent(inEvent->mEventType)) {
    const AudioUnitParameter& p = inEvent->mArgument.mParameter;
    if (AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value) != noErr) value = 0;
  }
  UInt64 hostTime = HostTimeNow();
  for (const Delivery& delivery : deliveries) {
    AUListenerBase& listener = *delivery.mListener;
    {
      std::lock_guard<std::mutex> lock(listener.mStateMutex);
      if (listener.mDisposed) continue;
      ++listener.mDeliveries;
    }
    tDelivering.push_back(&listener);
    listener.mProc(listener.mRefCon, delivery.mObject, inEvent, hostTime, value);
    tDelivering.pop_back();
    std::lock_guard<std::mutex> lock(listener.mStateMutex);
    --listener.mDeliveries;
    if (listener.mDisposed) listener.mIdle.notify_all();  // only a disposal waits
  }
  return noErr;
}
