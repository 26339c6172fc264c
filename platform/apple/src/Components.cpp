// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The component manager: a registry of component entries and of the open
// instances, handles, and the dispatch of a parameter block to an
// instance's entry.
//
// Registration records are never freed, so a stale Component handle is
// recognised instead of read after freeing.  Open instances sit in a set;
// every call checks its instance there under a short lock and then calls
// the entry without holding it, so entries may call the component manager
// again (and render calls never wait for an open or close in progress).
//
// A host sends millions of calls to the same few instances (one MIDI event
// each), so every thread remembers what it last found for a few instances.
// What it remembers holds while the registry's generation is unchanged:
// marking an instance closing and setting an instance's storage move the
// generation (under the lock), so a remembered answer is never older than
// the last such change, and a call on a closed instance, or on a new
// instance at a closed one's address, is checked under the lock again.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "ComponentInternal.h"

struct ComponentRecord {
  ComponentDescription mDescription;
  ComponentRoutineUPP mEntry;
  SInt16 mGlobal;
  std::vector<char> mName, mInfo, mIcon;
  bool mRegistered = true;
  int mOpenInstances = 0;
};

struct ComponentInstanceRecord {
  ComponentRecord* mComponent;
  Handle mStorage = nullptr;
  bool mClosing = false;
};

namespace {

struct Registry {
  std::mutex mMutex;
  std::vector<ComponentRecord*> mComponents;  // registration order, never freed
  std::unordered_set<const ComponentRecord*> mKnownComponents;
  std::unordered_set<const ComponentInstanceRecord*> mInstances;
  // Moved, with the lock held, whenever a call's answer for an open instance
  // may change; 0 is never a generation.
  std::atomic<uint64_t> mGeneration{1};
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// ------------------------------------------------------------------ handles

struct HandleRecord {
  char* mData;  // first, so that a Handle is the record's address
  Size mSize;
  uint32_t mMagic;
};
constexpr uint32_t kHandleMagic = 0x48444C45;  // "HDLE"

thread_local OSErr gMemError = noErr;

HandleRecord* AsHandle(Handle h) {
  auto* record = reinterpret_cast<HandleRecord*>(h);
  return record && record->mMagic == kHandleMagic ? record : nullptr;
}

std::vector<char> HandleBytes(Handle h) {
  HandleRecord* record = AsHandle(h);
  if (!record || record->mSize <= 0) return {};
  return std::vector<char>(record->mData, record->mData + record->mSize);
}

void FillHandle(Handle h, const std::vector<char>& bytes) {
  HandleRecord* record = AsHandle(h);
  if (!record) return;
  SetHandleSize(h, static_cast<Size>(bytes.size()));
  if (record->mSize == static_cast<Size>(bytes.size()) && !bytes.empty())
    std::memcpy(record->mData, bytes.data(), bytes.size());
}

bool Matches(const ComponentDescription& have, const ComponentDescription& want) {
  if (want.componentType && want.componentType != have.componentType) return false;
  if (want.componentSubType && want.componentSubType != have.componentSubType) return false;
  if (want.componentManufacturer && want.componentManufacturer != have.componentManufacturer) return false;
  return (have.componentFlags & want.componentFlagsMask) == (want.componentFlags & want.componentFlagsMask);
}

// An OSErr for a component's 32-bit result; results that do not fit are
// reported as invalidComponentID rather than cut to a different code.
OSErr ToOSErr(ComponentResult result) {
  return result >= INT16_MIN && result <= INT16_MAX ? static_cast<OSErr>(result)
                                                    : static_cast<OSErr>(invalidComponentID);
}

// The component record behind a Component or a ComponentInstance; call
// with the registry locked.
ComponentRecord* ResolveLocked(Registry& registry, const void* handle) {
  auto* instance = static_cast<const ComponentInstanceRecord*>(handle);
  if (registry.mInstances.count(instance)) return instance->mComponent;
  auto* component = static_cast<const ComponentRecord*>(handle);
  if (registry.mKnownComponents.count(component)) return const_cast<ComponentRecord*>(component);
  return nullptr;
}

// What a call needs of an open instance, as one thread last found it.
struct InstanceTarget {
  const ComponentInstanceRecord* mInstance = nullptr;
  ComponentRoutineUPP mEntry = nullptr;
  Handle mStorage = nullptr;
  uint64_t mGeneration = 0;
};

constexpr int kRememberedInstances = 4;
thread_local InstanceTarget tRemembered[kRememberedInstances];
thread_local int tNextToReplace = 0;

// Call with the registry locked: after this the registry's answers for
// open instances are found under the lock again.
void MoveGenerationLocked(Registry& registry) { registry.mGeneration.fetch_add(1, std::memory_order_acq_rel); }

const InstanceTarget* RememberedTarget(ComponentInstance ci, uint64_t generation) {
  for (const InstanceTarget& target : tRemembered)
    if (target.mInstance == ci && target.mGeneration == generation) return &target;
  return nullptr;
}

// The target of a call on `ci`, found under the lock and remembered; false
// for an unknown or closing instance.
bool LookUpTarget(Registry& registry, ComponentInstance ci, InstanceTarget& found) {
  std::lock_guard<std::mutex> lock(registry.mMutex);
  if (!registry.mInstances.count(ci) || ci->mClosing) return false;
  found = {ci, ci->mComponent->mEntry, ci->mStorage, registry.mGeneration.load(std::memory_order_relaxed)};
  tRemembered[tNextToReplace] = found;
  tNextToReplace = (tNextToReplace + 1) % kRememberedInstances;
  return true;
}

}  // namespace

ComponentResult CallInstance(ComponentInstance ci, ComponentParameters* cp) {
  if (!ci) return badComponentInstance;
  Registry& registry = TheRegistry();
  InstanceTarget target;
  if (const InstanceTarget* remembered = RememberedTarget(ci, registry.mGeneration.load(std::memory_order_acquire)))
    target = *remembered;
  else if (!LookUpTarget(registry, ci, target))
    return badComponentInstance;
  return target.mEntry(cp, target.mStorage);
}

// ==================================================================== handles

Handle NewHandle(Size byteCount) {
  if (byteCount < 0) {
    gMemError = memFullErr;
    return nullptr;
  }
  auto* record = static_cast<HandleRecord*>(std::malloc(sizeof(HandleRecord)));
  char* data = static_cast<char*>(std::malloc(byteCount > 0 ? static_cast<size_t>(byteCount) : 1));
  if (!record || !data) {
    std::free(record);
    std::free(data);
    gMemError = memFullErr;
    return nullptr;
  }
  record->mData = data;
  record->mSize = byteCount;
  record->mMagic = kHandleMagic;
  gMemError = noErr;
  return reinterpret_cast<Handle>(record);
}

Handle NewHandleClear(Size byteCount) {
  Handle h = NewHandle(byteCount);
  if (h && byteCount > 0) std::memset(*h, 0, static_cast<size_t>(byteCount));
  return h;
}

void DisposeHandle(Handle h) {
  HandleRecord* record = AsHandle(h);
  if (!record) return;
  record->mMagic = 0;
  std::free(record->mData);
  std::free(record);
}

Size GetHandleSize(Handle h) {
  HandleRecord* record = AsHandle(h);
  return record ? record->mSize : 0;
}

void SetHandleSize(Handle h, Size newSize) {
  HandleRecord* record = AsHandle(h);
  if (!record || newSize < 0) {
    gMemError = paramErr;
    return;
  }
  auto* data = static_cast<char*>(std::realloc(record->mData, newSize > 0 ? static_cast<size_t>(newSize) : 1));
  if (!data) {
    gMemError = memFullErr;
    return;
  }
  if (newSize > record->mSize) std::memset(data + record->mSize, 0, static_cast<size_t>(newSize - record->mSize));
  record->mData = data;
  record->mSize = newSize;
  gMemError = noErr;
}

OSErr MemError(void) { return gMemError; }

// ================================================================= components

Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16 global,
                            Handle componentName, Handle componentInfo, Handle componentIcon) {
  if (!cd || !componentEntryPoint) return nullptr;
  auto* component = new ComponentRecord{*cd, componentEntryPoint, global, HandleBytes(componentName),
                                        HandleBytes(componentInfo), HandleBytes(componentIcon)};
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  registry.mComponents.push_back(component);
  registry.mKnownComponents.insert(component);
  return component;
}

OSErr UnregisterComponent(Component aComponent) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  if (!registry.mKnownComponents.count(aComponent) || !aComponent->mRegistered) return invalidComponentID;
  if (aComponent->mOpenInstances > 0) return validInstancesExist;
  aComponent->mRegistered = false;
  return noErr;
}

Component FindNextComponent(Component aComponent, ComponentDescription* looking) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  size_t start = 0;
  if (aComponent) {
    while (start < registry.mComponents.size() && registry.mComponents[start] != aComponent) ++start;
    ++start;
  }
  for (size_t i = start; i < registry.mComponents.size(); ++i) {
    ComponentRecord* component = registry.mComponents[i];
    if (component->mRegistered && (!looking || Matches(component->mDescription, *looking))) return component;
  }
  return nullptr;
}

long CountComponents(ComponentDescription* looking) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  long count = 0;
  for (ComponentRecord* component : registry.mComponents)
    if (component->mRegistered && (!looking || Matches(component->mDescription, *looking))) ++count;
  return count;
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci) {
  if (!ci) return paramErr;
  *ci = nullptr;
  Registry& registry = TheRegistry();
  auto* instance = new ComponentInstanceRecord{aComponent};
  {
    std::lock_guard<std::mutex> lock(registry.mMutex);
    if (!registry.mKnownComponents.count(aComponent) || !aComponent->mRegistered) {
      delete instance;
      return invalidComponentID;
    }
    registry.mInstances.insert(instance);
    ++aComponent->mOpenInstances;
  }
  ParameterBlock block;
  FillBlock(block, kComponentOpenSelect, {reinterpret_cast<long>(instance)});
  ComponentResult result = aComponent->mEntry(&block.mParameters, nullptr);
  if (result != noErr) {
    {
      std::lock_guard<std::mutex> lock(registry.mMutex);
      registry.mInstances.erase(instance);
      --aComponent->mOpenInstances;
      MoveGenerationLocked(registry);  // the entry may have called the instance while opening
    }
    delete instance;
    return ToOSErr(result);
  }
  *ci = instance;
  return noErr;
}

ComponentInstance OpenComponent(Component aComponent) {
  ComponentInstance ci = nullptr;
  OpenAComponent(aComponent, &ci);
  return ci;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
  Registry& registry = TheRegistry();
  ComponentRoutineUPP entry;
  Handle storage;
  {
    std::lock_guard<std::mutex> lock(registry.mMutex);
    if (!registry.mInstances.count(aComponentInstance) || aComponentInstance->mClosing) return invalidComponentID;
    // From here on other calls on the instance are refused; the entry's own
    // close may still read and set the storage.
    aComponentInstance->mClosing = true;
    MoveGenerationLocked(registry);
    entry = aComponentInstance->mComponent->mEntry;
    storage = aComponentInstance->mStorage;
  }
  ParameterBlock block;
  FillBlock(block, kComponentCloseSelect, {reinterpret_cast<long>(aComponentInstance)});
  ComponentResult result = entry(&block.mParameters, storage);
  {
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mInstances.erase(aComponentInstance);
    --aComponentInstance->mComponent->mOpenInstances;
  }
  delete aComponentInstance;
  return ToOSErr(result);
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon) {
  Registry& registry = TheRegistry();
  std::vector<char> name, info, icon;
  {
    std::lock_guard<std::mutex> lock(registry.mMutex);
    ComponentRecord* component = ResolveLocked(registry, aComponent);
    if (!component) return invalidComponentID;
    if (cd) *cd = component->mDescription;
    name = component->mName;
    info = component->mInfo;
    icon = component->mIcon;
  }
  FillHandle(componentName, name);
  FillHandle(componentInfo, info);
  FillHandle(componentIcon, icon);
  return noErr;
}

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  if (!registry.mInstances.count(aComponentInstance)) return;
  aComponentInstance->mStorage = theStorage;
  MoveGenerationLocked(registry);
}

Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  return registry.mInstances.count(aComponentInstance) ? aComponentInstance->mStorage : nullptr;
}

Component GetComponentFromInstance(ComponentInstance aComponentInstance) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  return registry.mInstances.count(aComponentInstance) ? aComponentInstance->mComponent : nullptr;
}

ComponentResult CallComponent(ComponentInstance ci, ComponentParameters* cp) {
  if (!cp) return paramErr;
  return CallInstance(ci, cp);
}

ComponentResult CallComponentCanDo(ComponentInstance ci, SInt16 ftnNumber) {
  return DispatchSelector(ci, kComponentCanDoSelect, {static_cast<long>(ftnNumber)});
}

ComponentResult CallComponentVersion(ComponentInstance ci) {
  return DispatchSelector(ci, kComponentVersionSelect);
}
