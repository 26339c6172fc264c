// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Basic scalar types of the Apple platform stand-in, with the names the
// Audio Unit and Core Foundation interfaces use.  Everything in the
// stand-in's headers is usable from C and C++.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QSTANDIN_EXTERN_C_BEGIN extern "C" {
#define QSTANDIN_EXTERN_C_END }
#else
#define QSTANDIN_EXTERN_C_BEGIN
#define QSTANDIN_EXTERN_C_END
#endif

// Marks the functions and data the stand-in library exports.
#define QSTANDIN_EXPORT __attribute__((visibility("default")))

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;

typedef unsigned char Boolean;  // 0 false, anything else true
typedef UInt16 UniChar;

typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef UInt32 OSType;
typedef UInt32 FourCharCode;

typedef char* Ptr;
typedef Ptr* Handle;  // made by NewHandle (CoreServices)
typedef long Size;

enum {
  noErr = 0,
  paramErr = -50,   // a null or out-of-range argument
  memFullErr = -108 // an allocation failed
};
