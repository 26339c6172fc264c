// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Component manager of the Apple platform stand-in: registering component
// entry functions, opening and closing instances, instance storage and the
// generic selectors.  Registration, open and close are safe from several
// threads.
//
// Every call on an instance is one call of the component's entry with a
// parameter block: the selector in `what` and the selector's parameters in
// order, each in its own long-sized slot (the first in params[0]), with
// paramSize their byte count.  Integer values are widened to long (signed
// ones sign-extended, unsigned ones zero-extended), pointers converted to
// long, and a Float32 travels as its 32 bits in the low half of the slot.

#include <CoreFoundation/CoreFoundation.h>

QSTANDIN_EXTERN_C_BEGIN

typedef SInt32 ComponentResult;

typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;

typedef struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
} ComponentDescription;

typedef struct ComponentParameters {
  UInt8 flags;       // 0
  UInt8 paramSize;   // bytes used in params: count x sizeof(long)
  SInt16 what;       // the selector
  UInt32 padding;
  long params[1];    // as many slots as paramSize says
} ComponentParameters;

// The component's entry: the parameter block and the instance's storage
// (null until SetComponentInstanceStorage).
typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* cp, void* storage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

enum {
  kComponentOpenSelect = -1,     // params[0]: the new ComponentInstance
  kComponentCloseSelect = -2,    // params[0]: the ComponentInstance
  kComponentCanDoSelect = -3,    // params[0]: the selector asked about (sign-extended); result 1 or 0
  kComponentVersionSelect = -4   // no parameters; result the packed version
};

enum {
  invalidComponentID = -3000,       // a null or unknown component
  validInstancesExist = -3001,      // unregistering a component that has open instances
  badComponentInstance = (int)0x80008001,
  badComponentSelector = (int)0x80008002
};

// ---------------------------------------------------------------- handles
// Relocatable blocks.  Handles given to the component manager must come from
// NewHandle.
QSTANDIN_EXPORT Handle NewHandle(Size byteCount);
QSTANDIN_EXPORT Handle NewHandleClear(Size byteCount);
QSTANDIN_EXPORT void DisposeHandle(Handle h);
QSTANDIN_EXPORT Size GetHandleSize(Handle h);
// Keeps the leading bytes; new bytes are zero.
QSTANDIN_EXPORT void SetHandleSize(Handle h, Size newSize);
QSTANDIN_EXPORT OSErr MemError(void);

// ------------------------------------------------------------- components
// name, info and icon may be null; their bytes are copied.  global is kept
// but has no effect.  Null for a null description or entry.
QSTANDIN_EXPORT Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint,
                                            SInt16 global, Handle componentName, Handle componentInfo,
                                            Handle componentIcon);
// validInstancesExist while instances are open.
QSTANDIN_EXPORT OSErr UnregisterComponent(Component aComponent);
// Searches in registration order after aComponent (null: from the start).  A
// zero type, subtype or manufacturer in looking matches anything; flags
// match where componentFlagsMask has bits set.
QSTANDIN_EXPORT Component FindNextComponent(Component aComponent, ComponentDescription* looking);
QSTANDIN_EXPORT long CountComponents(ComponentDescription* looking);

// Calls the entry with kComponentOpenSelect; a non-zero result is returned
// and no instance is made.
QSTANDIN_EXPORT OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
QSTANDIN_EXPORT ComponentInstance OpenComponent(Component aComponent);
// Calls the entry with kComponentCloseSelect and frees the instance.
QSTANDIN_EXPORT OSErr CloseComponent(ComponentInstance aComponentInstance);

// Accepts a Component or a ComponentInstance (for an instance, its
// component's registration).  Each non-null handle is resized to the
// registered bytes and receives them (empty when none were registered).
QSTANDIN_EXPORT OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                                       Handle componentInfo, Handle componentIcon);
QSTANDIN_EXPORT void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage);
QSTANDIN_EXPORT Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance);
// The component an instance was opened from.
QSTANDIN_EXPORT Component GetComponentFromInstance(ComponentInstance aComponentInstance);

// Hands a prepared parameter block to the instance's entry.
QSTANDIN_EXPORT ComponentResult CallComponent(ComponentInstance ci, ComponentParameters* cp);
QSTANDIN_EXPORT ComponentResult CallComponentCanDo(ComponentInstance ci, SInt16 ftnNumber);
QSTANDIN_EXPORT ComponentResult CallComponentVersion(ComponentInstance ci);

// ---- System version ----
// Gestalt answers the system-version selectors; the AppKit stand-in library
// (platform/apple/appkit/) implements it, for the Cocoa layer only.
enum {
  gestaltSystemVersion = 0x73797376,        // 'sysv': 0xMMmb, one hexadecimal digit each for
                                            // minor and bug-fix release (each at most 9)
  gestaltSystemVersionMajor = 0x73797331,   // 'sys1'
  gestaltSystemVersionMinor = 0x73797332,   // 'sys2'
  gestaltSystemVersionBugFix = 0x73797333   // 'sys3'
};
enum { gestaltUndefSelectorErr = -5551 };
// The answer for a selector; gestaltUndefSelectorErr for one it does not
// know, paramErr for a null response.
OSErr Gestalt(OSType selector, SInt32* response);

QSTANDIN_EXTERN_C_END
