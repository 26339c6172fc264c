// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Core Foundation subset of the Apple platform stand-in: reference-counted
// objects (strings, numbers, booleans, data, arrays, dictionaries, URLs,
// bundles), XML property lists and the few run-loop names that listener
// calls take.
//
// Ownership follows the usual rule: a function whose name contains Create or
// Copy hands the caller one reference, which the caller releases with
// CFRelease; a Get function returns an object the caller does not own.

#include <stdarg.h>

#include <MacTypes.h>

QSTANDIN_EXTERN_C_BEGIN

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;

typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFData* CFDataRef;
typedef struct __CFData* CFMutableDataRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFError* CFErrorRef;       // never created by the stand-in
typedef struct __CFRunLoop* CFRunLoopRef;   // a token; no run loop runs
typedef CFTypeRef CFPropertyListRef;

typedef struct CFRange {
  CFIndex location;
  CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
  CFRange r;
  r.location = location;
  r.length = length;
  return r;
}

typedef CFIndex CFComparisonResult;
enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

enum { kCFNotFound = -1 };

// ---------------------------------------------------------------- allocators
// kCFAllocatorDefault is null; the others are objects that live forever.
QSTANDIN_EXPORT extern const CFAllocatorRef kCFAllocatorDefault;
QSTANDIN_EXPORT extern const CFAllocatorRef kCFAllocatorSystemDefault;
QSTANDIN_EXPORT extern const CFAllocatorRef kCFAllocatorMalloc;
QSTANDIN_EXPORT extern const CFAllocatorRef kCFAllocatorNull;  // allocates nothing

QSTANDIN_EXPORT CFTypeID CFAllocatorGetTypeID(void);
QSTANDIN_EXPORT CFAllocatorRef CFAllocatorGetDefault(void);
// Null for a size <= 0 or from kCFAllocatorNull.  The hint is ignored.
QSTANDIN_EXPORT void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint);
QSTANDIN_EXPORT void CFAllocatorDeallocate(CFAllocatorRef allocator, void* ptr);

// ------------------------------------------------------------------ any type
QSTANDIN_EXPORT CFTypeRef CFRetain(CFTypeRef cf);
QSTANDIN_EXPORT void CFRelease(CFTypeRef cf);
// Objects that live forever (constant strings, booleans, allocators) report
// a large constant count.
QSTANDIN_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);
QSTANDIN_EXPORT CFTypeID CFGetTypeID(CFTypeRef cf);
QSTANDIN_EXPORT CFAllocatorRef CFGetAllocator(CFTypeRef cf);
QSTANDIN_EXPORT Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
QSTANDIN_EXPORT CFHashCode CFHash(CFTypeRef cf);
QSTANDIN_EXPORT CFStringRef CFCopyDescription(CFTypeRef cf);
QSTANDIN_EXPORT CFStringRef CFCopyTypeIDDescription(CFTypeID typeID);
// Writes the description to standard error.
QSTANDIN_EXPORT void CFShow(CFTypeRef obj);

// -------------------------------------------------------------------- strings
typedef UInt32 CFStringEncoding;
enum {
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingASCII = 0x0600,      // 7-bit only
  kCFStringEncodingISOLatin1 = 0x0201   // one byte per code point up to U+00FF
};

typedef CFOptionFlags CFStringCompareFlags;
enum { kCFCompareCaseInsensitive = 1 };  // ASCII letters only

QSTANDIN_EXPORT CFTypeID CFStringGetTypeID(void);
// Null when the bytes are not valid in the encoding.
QSTANDIN_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                                      CFStringEncoding encoding);
QSTANDIN_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes,
                                                    CFIndex numBytes, CFStringEncoding encoding,
                                                    Boolean isExternalRepresentation);
QSTANDIN_EXPORT CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                                         CFIndex numChars);
QSTANDIN_EXPORT CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
// Format with printf conversions plus %@, which inserts CFCopyDescription of
// an object argument (a string inserts itself).  formatOptions is ignored.
QSTANDIN_EXPORT CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                     CFStringRef format, ...);
QSTANDIN_EXPORT CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc,
                                                                 CFDictionaryRef formatOptions,
                                                                 CFStringRef format, va_list arguments);
// Length in UTF-16 code units.
QSTANDIN_EXPORT CFIndex CFStringGetLength(CFStringRef str);
QSTANDIN_EXPORT UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx);
// Copies the text with a terminating zero.  False (and an empty buffer when
// bufferSize > 0) when it does not fit or cannot be expressed in encoding.
QSTANDIN_EXPORT Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                                           CFStringEncoding encoding);
// The string's own zero-terminated bytes when they are already in encoding, else null.
QSTANDIN_EXPORT const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding);
QSTANDIN_EXPORT CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
QSTANDIN_EXPORT CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b,
                                                   CFStringCompareFlags options);
// Backs CFSTR: one string per distinct text, living forever.
QSTANDIN_EXPORT CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")

// -------------------------------------------------------------------- numbers
typedef CFIndex CFNumberType;
enum {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14
};

QSTANDIN_EXPORT CFTypeID CFNumberGetTypeID(void);
// Null for an unknown type or a null value pointer.
QSTANDIN_EXPORT CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void* valuePtr);
// The stored type, one of the sized types 1-6.
QSTANDIN_EXPORT CFNumberType CFNumberGetType(CFNumberRef number);
QSTANDIN_EXPORT CFIndex CFNumberGetByteSize(CFNumberRef number);
QSTANDIN_EXPORT Boolean CFNumberIsFloatType(CFNumberRef number);
// Converts to theType and writes it; true when the value came over exactly.
// Floating to integer truncates towards zero and saturates at the type's
// limits (NaN gives 0); integer to a narrower integer keeps the low bits;
// Float64 to Float32 rounds.
QSTANDIN_EXPORT Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
QSTANDIN_EXPORT CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void* context);

// ------------------------------------------------------------------- booleans
QSTANDIN_EXPORT extern const CFBooleanRef kCFBooleanTrue;
QSTANDIN_EXPORT extern const CFBooleanRef kCFBooleanFalse;
QSTANDIN_EXPORT CFTypeID CFBooleanGetTypeID(void);
QSTANDIN_EXPORT Boolean CFBooleanGetValue(CFBooleanRef boolean);

// ----------------------------------------------------------------------- data
QSTANDIN_EXPORT CFTypeID CFDataGetTypeID(void);
// Null for a negative length, or for null bytes with a positive length.
QSTANDIN_EXPORT CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
QSTANDIN_EXPORT CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity);
QSTANDIN_EXPORT CFIndex CFDataGetLength(CFDataRef data);
// Never null for a data object, also when it is empty.
QSTANDIN_EXPORT const UInt8* CFDataGetBytePtr(CFDataRef data);
QSTANDIN_EXPORT UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data);
// Copies the part of range that lies inside the data.
QSTANDIN_EXPORT void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer);
QSTANDIN_EXPORT void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length);
QSTANDIN_EXPORT void CFDataSetLength(CFMutableDataRef data, CFIndex length);

// --------------------------------------------------------------------- arrays
typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);

typedef struct CFArrayCallBacks {
  CFIndex version;  // 0
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;  // null: values compare by address
} CFArrayCallBacks;

QSTANDIN_EXPORT extern const CFArrayCallBacks kCFTypeArrayCallBacks;

QSTANDIN_EXPORT CFTypeID CFArrayGetTypeID(void);
// callBacks null: the values are plain pointers, neither retained nor released.
QSTANDIN_EXPORT CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                                         const CFArrayCallBacks* callBacks);
// capacity is a hint only.
QSTANDIN_EXPORT CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                       const CFArrayCallBacks* callBacks);
QSTANDIN_EXPORT CFIndex CFArrayGetCount(CFArrayRef theArray);
// Null for an index outside the array.
QSTANDIN_EXPORT const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
QSTANDIN_EXPORT void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value);
QSTANDIN_EXPORT void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
QSTANDIN_EXPORT void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
QSTANDIN_EXPORT void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
QSTANDIN_EXPORT void CFArrayRemoveAllValues(CFMutableArrayRef theArray);
QSTANDIN_EXPORT CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value);

// --------------------------------------------------------------- dictionaries
typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);

typedef struct CFDictionaryKeyCallBacks {
  CFIndex version;  // 0
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;  // null: keys compare by address
  CFDictionaryHashCallBack hash;    // null: the address is the hash
} CFDictionaryKeyCallBacks;

typedef struct CFDictionaryValueCallBacks {
  CFIndex version;  // 0
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;

QSTANDIN_EXPORT extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
QSTANDIN_EXPORT extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

typedef void (*CFDictionaryApplierFunction)(const void* key, const void* value, void* context);

QSTANDIN_EXPORT CFTypeID CFDictionaryGetTypeID(void);
QSTANDIN_EXPORT CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values,
                                                   CFIndex numValues,
                                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                                   const CFDictionaryValueCallBacks* valueCallBacks);
// capacity is a hint only.
QSTANDIN_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                                 const CFDictionaryValueCallBacks* valueCallBacks);
QSTANDIN_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                                                     CFDictionaryRef theDict);
QSTANDIN_EXPORT CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
QSTANDIN_EXPORT const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);
QSTANDIN_EXPORT Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key,
                                                      const void** value);
QSTANDIN_EXPORT Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key);
// Adds the pair, or replaces the value of an existing key.
QSTANDIN_EXPORT void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
// Adds only when the key is absent.
QSTANDIN_EXPORT void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
// Replaces only when the key is present.
QSTANDIN_EXPORT void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key,
                                              const void* value);
QSTANDIN_EXPORT void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key);
QSTANDIN_EXPORT void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict);
// keys and values may be null; each non-null one receives GetCount entries.
QSTANDIN_EXPORT void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys,
                                                  const void** values);
QSTANDIN_EXPORT void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier,
                                               void* context);

// ----------------------------------------------------------------------- URLs
// File URLs only.  A relative path is taken against the working directory
// at creation.
typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0 };

QSTANDIN_EXPORT CFTypeID CFURLGetTypeID(void);
QSTANDIN_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer,
                                                                 CFIndex bufLen, Boolean isDirectory);
QSTANDIN_EXPORT CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                                       CFURLPathStyle pathStyle, Boolean isDirectory);
QSTANDIN_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                                               CFStringRef pathComponent, Boolean isDirectory);
// Writes the path (absolute when resolveAgainstBase) with a terminating
// zero; false when it does not fit in maxBufLen bytes.
QSTANDIN_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase,
                                                         UInt8* buffer, CFIndex maxBufLen);
QSTANDIN_EXPORT CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
QSTANDIN_EXPORT CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
QSTANDIN_EXPORT Boolean CFURLHasDirectoryPath(CFURLRef anURL);
// "file://" and the absolute path, percent-encoded; owned by the URL.
QSTANDIN_EXPORT CFStringRef CFURLGetString(CFURLRef anURL);

// ------------------------------------------------------------ property lists
typedef CFIndex CFPropertyListFormat;
enum { kCFPropertyListXMLFormat_v1_0 = 100 };
enum { kCFPropertyListImmutable = 0 };

// Reads an XML property list (dict, key, string, integer, real, true, false,
// array, data).  Integers become SInt64 numbers, reals Float64 numbers.  Null
// for anything malformed; *error, when given, is set to null.
QSTANDIN_EXPORT CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                                               CFOptionFlags options,
                                                               CFPropertyListFormat* format,
                                                               CFErrorRef* error);

// -------------------------------------------------------------------- bundles
// A bundle is a directory holding Contents/Info.plist (an XML property list
// whose top level is a dictionary), the executable
// Contents/MacOS/<CFBundleExecutable> and resources in Contents/Resources.
// Bundles created in this process are kept for its lifetime: creating one
// for the same directory again gives the same object, retained.
QSTANDIN_EXPORT CFTypeID CFBundleGetTypeID(void);
// Null when the directory or its Info.plist is missing or malformed.
QSTANDIN_EXPORT CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// The running program: its identifier is the program's name.
QSTANDIN_EXPORT CFBundleRef CFBundleGetMainBundle(void);
// Among the bundles created in this process and the main bundle.
QSTANDIN_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
QSTANDIN_EXPORT CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
QSTANDIN_EXPORT CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
QSTANDIN_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
QSTANDIN_EXPORT CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
QSTANDIN_EXPORT CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
QSTANDIN_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// Contents/Resources/[subDirName/]resourceName[.resourceType], when the file exists.
QSTANDIN_EXPORT CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                                 CFStringRef resourceType, CFStringRef subDirName);
// Loads the executable with dlopen; true when it is loaded.
QSTANDIN_EXPORT Boolean CFBundleLoadExecutable(CFBundleRef bundle);
QSTANDIN_EXPORT Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
QSTANDIN_EXPORT void CFBundleUnloadExecutable(CFBundleRef bundle);
// Loads the executable first when needed; null when the symbol is missing.
QSTANDIN_EXPORT void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
// The address of an exported data symbol of the bundle's executable (loading it first), or NULL.
QSTANDIN_EXPORT void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

// ------------------------------------------------------------------ run loops
// Only for the calls that take a run loop and mode; nothing runs.
QSTANDIN_EXPORT CFRunLoopRef CFRunLoopGetCurrent(void);
QSTANDIN_EXPORT CFRunLoopRef CFRunLoopGetMain(void);
QSTANDIN_EXPORT extern const CFStringRef kCFRunLoopDefaultMode;
QSTANDIN_EXPORT extern const CFStringRef kCFRunLoopCommonModes;

QSTANDIN_EXTERN_C_END
