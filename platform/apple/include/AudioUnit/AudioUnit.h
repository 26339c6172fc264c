// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Audio Unit (version 2) interface of the Apple platform stand-in: types,
// property ids, scopes, selectors, status codes, the records with their
// 64-bit layouts, and the Audio Unit and music-device calls.
//
// Each call is one dispatch through the instance's component entry (see
// CoreServices.h for the parameter block).  The unit itself is not a slot:
// the entry already receives the instance storage.  Slots, in order:
//
//   AudioUnitInitialize / Uninitialize          (none)
//   AudioUnitGetPropertyInfo    id, scope, element, UInt32* outDataSize, Boolean* outWritable
//   AudioUnitGetProperty        id, scope, element, void* outData, UInt32* ioDataSize
//   AudioUnitSetProperty        id, scope, element, const void* inData, UInt32 inDataSize
//   AudioUnitAddPropertyListener                 id, proc, void* userData
//   AudioUnitRemovePropertyListener              id, proc
//   AudioUnitRemovePropertyListenerWithUserData  id, proc, void* userData
//   AudioUnitAddRenderNotify / RemoveRenderNotify  proc, void* userData
//   AudioUnitGetParameter       id, scope, element, Float32* outValue
//   AudioUnitSetParameter       id, scope, element, Float32 value (bits), UInt32 bufferOffsetInFrames
//   AudioUnitScheduleParameters const AudioUnitParameterEvent* events, UInt32 numEvents
//   AudioUnitRender             flags*, const AudioTimeStamp*, UInt32 bus, UInt32 frames, AudioBufferList*
//   AudioUnitReset              scope, element
//   MusicDeviceMIDIEvent        UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame
//   MusicDeviceSysEx            const UInt8* data, UInt32 length
//   MusicDeviceStartNote        instrument, group, NoteInstanceID* outNoteID, UInt32 offsetSampleFrame,
//                               const MusicDeviceNoteParams*
//   MusicDeviceStopNote         group, NoteInstanceID, UInt32 offsetSampleFrame
//
// A null or closed unit gives badComponentInstance without calling anything.

#include <CoreServices/CoreServices.h>

QSTANDIN_EXTERN_C_BEGIN

typedef ComponentInstance AudioUnit;
// An alias and not a distinct type, so the compiler accepts any unit in the MusicDevice calls;
// whether the unit takes notes is known only at run time, from the status it returns.
typedef AudioUnit MusicDeviceComponent;

// The ids, scopes and elements below are plain UInt32 under different names, so swapped arguments
// compile without a warning. The parameter and property calls take id, scope, element;
// AudioUnitParameterEvent stores scope, element, parameter instead.
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
// Single precision holds whole numbers exactly only up to 16777216, which matters for a parameter
// that carries a large index or count.
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitRenderActionFlags;
typedef UInt32 AudioUnitParameterUnit;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;
typedef UInt32 AudioChannelLayoutTag;
typedef UInt32 AUParameterEventType;
typedef UInt32 MusicDeviceInstrumentID;
typedef UInt32 MusicDeviceGroupID;
typedef UInt32 NoteInstanceID;

// ------------------------------------------------------------ component codes
enum {
  // Four-character codes put the first letter in the highest byte: 0x61 'a', 0x75 'u', 0x6D 'm',
  // 0x66 'f'. They are compared as numbers, so the case of a letter counts.
  kAudioUnitType_MusicEffect = 0x61756D66,          // 'aumf': an effect that receives MIDI
  kAudioUnitCarbonViewComponentType = 0x61757677    // 'auvw'
};

// ------------------------------------------------------------------ selectors
enum {
  // These numbers are the contract between a separately built host and plug-in: the calls below
  // send them and the component entry switches on them. They have gaps (8, 12 and 13 are not
  // named), so a selector needs its value written out and must never be renumbered.
  kAudioUnitInitializeSelect = 1,
  kAudioUnitUninitializeSelect = 2,
  kAudioUnitGetPropertyInfoSelect = 3,
  kAudioUnitGetPropertySelect = 4,
  kAudioUnitSetPropertySelect = 5,
  kAudioUnitGetParameterSelect = 6,
  kAudioUnitSetParameterSelect = 7,
  kAudioUnitResetSelect = 9,
  kAudioUnitAddPropertyListenerSelect = 10,
  kAudioUnitRemovePropertyListenerSelect = 11,
  kAudioUnitRenderSelect = 14,
  kAudioUnitAddRenderNotifySelect = 15,
  kAudioUnitRemoveRenderNotifySelect = 16,
  kAudioUnitScheduleParametersSelect = 17,
  kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,

  // Note and MIDI selectors start at 0x101, clear of the unit selectors that end at 18, so one
  // entry function can handle both groups in a single switch.
  kMusicDeviceMIDIEventSelect = 0x101,
  kMusicDeviceSysExSelect = 0x102,
  kMusicDevicePrepareInstrumentSelect = 0x103,
  kMusicDeviceReleaseInstrumentSelect = 0x104,
  kMusicDeviceStartNoteSelect = 0x105,
  kMusicDeviceStopNoteSelect = 0x106,

  kAudioUnitCarbonViewCreateSelect = 0x301
};

// --------------------------------------------------------------- status codes
enum {
  // Failures are negative and success is 0, so a caller tests for nonzero. The values cross the
  // binary boundary and must keep their numbers.
  kAudioUnitErr_InvalidProperty = -10879,
  kAudioUnitErr_InvalidParameter = -10878,
  kAudioUnitErr_InvalidElement = -10877,
  kAudioUnitErr_FormatNotSupported = -10868,
  kAudioUnitErr_Uninitialized = -10867,
  kAudioUnitErr_InvalidScope = -10866,
  kAudioUnitErr_CannotDoInCurrentContext = -10863,
  kAudioUnitErr_InvalidPropertyValue = -10851,
  kAudioUnitErr_PropertyNotInUse = -10850,
  coreFoundationUnknownErr = -4960
};

// --------------------------------------------------------------------- scopes
enum {
  // The scope says what an element number counts: in the input and output scopes it is a bus
  // index, so element 1 of the input scope is the second input bus. Global scope describes the
  // unit as a whole and is used with element 0.
  kAudioUnitScope_Global = 0,
  kAudioUnitScope_Input = 1,
  kAudioUnitScope_Output = 2
};

// ----------------------------------------------------------------- properties
enum {
  // The id decides which record the untyped data pointer of AudioUnitGetProperty and
  // AudioUnitSetProperty refers to: StreamFormat goes with AudioStreamBasicDescription,
  // SetRenderCallback with AURenderCallbackStruct, MakeConnection with AudioUnitConnection.
  // Nothing checks the pairing at compile time; only the byte size travels along. For
  // ParameterInfo the element argument carries the parameter id instead of a bus.
  kAudioUnitProperty_ClassInfo = 0,
  kAudioUnitProperty_MakeConnection = 1,
  kAudioUnitProperty_SampleRate = 2,
  kAudioUnitProperty_ParameterList = 3,
  kAudioUnitProperty_ParameterInfo = 4,
  kAudioUnitProperty_FastDispatch = 5,
  kAudioUnitProperty_StreamFormat = 8,
  kAudioUnitProperty_ElementCount = 11,
  kAudioUnitProperty_Latency = 12,
  kAudioUnitProperty_SupportedNumChannels = 13,
  kAudioUnitProperty_MaximumFramesPerSlice = 14,
  kAudioUnitProperty_ParameterValueStrings = 16,
  kAudioUnitProperty_GetUIComponentList = 18,
  kAudioUnitProperty_AudioChannelLayout = 19,
  kAudioUnitProperty_TailTime = 20,
  kAudioUnitProperty_BypassEffect = 21,
  kAudioUnitProperty_LastRenderError = 22,
  kAudioUnitProperty_SetRenderCallback = 23,
  kAudioUnitProperty_FactoryPresets = 24,
  kAudioUnitProperty_HostCallbacks = 27,
  kAudioUnitProperty_CurrentPreset = 28,
  kAudioUnitProperty_ElementName = 30,
  kAudioUnitProperty_CocoaUI = 31,
  kAudioUnitProperty_SupportedChannelLayoutTags = 32,
  kAudioUnitProperty_ParameterStringFromValue = 33,
  kAudioUnitProperty_ParameterIDName = 34,
  kAudioUnitProperty_ParameterClumpName = 35,
  kAudioUnitProperty_PresentPreset = 36,
  kAudioUnitProperty_OfflineRender = 37,
  kAudioUnitProperty_ParameterValueFromString = 38,
  kAudioUnitProperty_AUHostIdentifier = 46,
  kMusicDeviceProperty_InstrumentCount = 1000
};

// FastDispatch elements are the selectors of the functions handed out.
typedef OSStatus (*AudioUnitGetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue* outValue);
// Same arguments as AudioUnitSetParameter except the first, which is the instance storage and not
// the AudioUnit handle. Both are pointers, so passing the wrong one may compile. The value arrives
// here as a real Float32, with no packing into a slot.
typedef OSStatus (*AudioUnitSetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames);

// ------------------------------------------------------------ parameter info
enum {
  // The unit tells a host how to show the value: Indexed means whole-number choices, Boolean means
  // off at 0 and on otherwise, and CustomUnit means the label is in unitName of
  // AudioUnitParameterInfo.
  kAudioUnitParameterUnit_Generic = 0,
  kAudioUnitParameterUnit_Indexed = 1,
  kAudioUnitParameterUnit_Boolean = 2,
  kAudioUnitParameterUnit_CustomUnit = 26
};

// These are cast macros because an enumerator in C before C23 must fit in an int, and 0x80000000
// (2147483648) is one past the largest 32-bit int. With CFNameRelease set, whoever reads the
// parameter info owns cfNameString and has to release it.
#define kAudioUnitParameterFlag_CFNameRelease ((AudioUnitParameterOptions)0x00000010U)
// Tells the reader that clumpID holds a group number; without it the field has no meaning.
#define kAudioUnitParameterFlag_HasClump ((AudioUnitParameterOptions)0x00100000U)
// Tells the reader that cfNameString is filled in; without it the name to use is the char array.
#define kAudioUnitParameterFlag_HasCFNameString ((AudioUnitParameterOptions)0x08000000U)
#define kAudioUnitParameterFlag_IsElementMeta ((AudioUnitParameterOptions)0x20000000U)
#define kAudioUnitParameterFlag_IsReadable ((AudioUnitParameterOptions)0x40000000U)
#define kAudioUnitParameterFlag_IsWritable ((AudioUnitParameterOptions)0x80000000U)

// Field order and natural alignment make the layout: name ends at 52 and is padded to 56 for
// unitName, clumpID at 64 is padded to 72 for cfNameString, the five 4-byte fields from unit run
// from 80 to 100, and tail padding gives 104. Reordering or inserting a field breaks hosts and
// plug-ins built against this layout.
typedef struct AudioUnitParameterInfo {
  // The terminating zero counts, which leaves 51 bytes for the text; a longer name has to be cut
  // when it is copied in.
  char name[52];
  CFStringRef unitName;
  UInt32 clumpID;
  CFStringRef cfNameString;
  AudioUnitParameterUnit unit;
  AudioUnitParameterValue minValue;
  AudioUnitParameterValue maxValue;
  AudioUnitParameterValue defaultValue;
  AudioUnitParameterOptions flags;
} AudioUnitParameterInfo;

// One buffer serves as input and output: the caller fills inParamID and inString before asking for
// the property, and the answer comes back in outValue. A zeroed buffer would therefore ask about
// parameter 0 with no text.
typedef struct AudioUnitParameterValueFromString {
  AudioUnitParameterID inParamID;
  CFStringRef inString;
  AudioUnitParameterValue outValue;
} AudioUnitParameterValueFromString;

typedef struct AudioUnitParameterStringFromValue {
  AudioUnitParameterID inParamID;
  // A pointer and not a value, so the float it refers to must stay alive until the property call
  // returns.
  const AudioUnitParameterValue* inValue;
  CFStringRef outString;
} AudioUnitParameterStringFromValue;

// For ParameterIDName (inID a parameter id) and ParameterClumpName (a clump id).
enum { kAudioUnitParameterName_Full = -1 };
// Also filled in by the caller before the get. inDesiredLength is signed so that it can hold
// kAudioUnitParameterName_Full (-1) for a name of any length.
typedef struct AudioUnitParameterNameInfo {
  UInt32 inID;
  SInt32 inDesiredLength;
  CFStringRef outName;
} AudioUnitParameterNameInfo;

// The event type selects the union member of AudioUnitParameterEvent: Immediate goes with
// eventValues.immediate, Ramped with eventValues.ramp.
enum { kParameterEvent_Immediate = 1, kParameterEvent_Ramped = 2 };

// Sixteen bytes of header, then a union as large as its ramp member, also sixteen. An immediate
// event uses only the first eight bytes of the union, so the rest must not be read.
typedef struct AudioUnitParameterEvent {
  AudioUnitScope scope;
  AudioUnitElement element;
  AudioUnitParameterID parameter;
  AUParameterEventType eventType;
  union {
    struct {
      // Signed because a ramp may have begun in an earlier buffer. With 512-frame buffers, a
      // 1024-frame ramp starting at frame 0 has offset 0 in the first buffer and -512 in the
      // second, where frame 0 is already halfway from startValue to endValue.
      SInt32 startBufferOffset;
      UInt32 durationInFrames;
      AudioUnitParameterValue startValue;
      AudioUnitParameterValue endValue;
    } ramp;
    struct {
      UInt32 bufferOffset;
      AudioUnitParameterValue value;
    } immediate;
  } eventValues;
} AudioUnitParameterEvent;

// -------------------------------------------------------------- audio formats
enum { kAudioFormatLinearPCM = 0x6C70636D };  // 'lpcm'

// Bits to be combined. Packed native float is 1 | 8 = 9, and adding the non-interleaved bit gives
// 41. The big-endian bit is clear in the native constant, so it describes the samples correctly
// only on a little-endian machine.
enum {
  kAudioFormatFlagIsFloat = 1,
  kAudioFormatFlagIsBigEndian = 2,
  kAudioFormatFlagIsSignedInteger = 4,
  kAudioFormatFlagIsPacked = 8,
  kAudioFormatFlagIsAlignedHigh = 16,
  kAudioFormatFlagIsNonInterleaved = 32,
  kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked
};

// The byte counts depend on interleaving. Stereo 32-bit float has 8 bytes per frame when
// interleaved; when non-interleaved it has 4, since the count then covers one channel, while
// mChannelsPerFrame stays 2. For linear PCM a packet is one frame, so mBytesPerPacket equals
// mBytesPerFrame.
typedef struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  AudioFormatID mFormatID;
  AudioFormatFlags mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  // Names the four bytes that alignment to the leading Float64 would add anyway (36 rounded up to
  // 40).
  UInt32 mReserved;
} AudioStreamBasicDescription;

// Its 24 bytes have no padding: two 2-byte fields, three of 4 bytes, then four of 2. That is what
// puts mFlags of AudioTimeStamp at offset 56.
typedef struct SMPTETime {
  SInt16 mSubframes;
  SInt16 mSubframeDivisor;
  UInt32 mCounter;
  UInt32 mType;
  UInt32 mFlags;
  SInt16 mHours;
  SInt16 mMinutes;
  SInt16 mSeconds;
  SInt16 mFrames;
} SMPTETime;

// One bit per time field of AudioTimeStamp. mFlags of 3 means that the sample time and host time
// may be read and the other fields hold nothing usable, even if they are not zero.
enum {
  kAudioTimeStampSampleTimeValid = 1,
  kAudioTimeStampHostTimeValid = 2,
  kAudioTimeStampRateScalarValid = 4,
  kAudioTimeStampWordClockTimeValid = 8,
  kAudioTimeStampSMPTETimeValid = 16
};

// Check mFlags before using a field. Four 8-byte fields fill 32 bytes, the SMPTE record brings
// that to 56, and the two final words end at 64.
typedef struct AudioTimeStamp {
  Float64 mSampleTime;
  UInt64 mHostTime;
  Float64 mRateScalar;
  UInt64 mWordClockTime;
  SMPTETime mSMPTETime;
  UInt32 mFlags;
  UInt32 mReserved;
} AudioTimeStamp;

// mNumberChannels counts the channels interleaved within this one buffer, not those of the stream.
// For 512 frames of 32-bit float, a single-channel buffer has mDataByteSize 2048 and an
// interleaved stereo one 4096.
typedef struct AudioBuffer {
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
} AudioBuffer;

// mNumberBuffers buffers follow; allocate room for them beyond the first.
typedef struct AudioBufferList {
  UInt32 mNumberBuffers;
  // The size to allocate is offsetof(AudioBufferList, mBuffers) plus the count times
  // sizeof(AudioBuffer): two buffers need 8 + 2 * 16 = 40 bytes, while sizeof(AudioBufferList) is
  // 24 and covers only one. Copying a list by plain assignment loses the buffers after the first.
  AudioBuffer mBuffers[1];
} AudioBufferList;

// The high 16 bits identify the layout and the low 16 hold the channel count, so tag & 0xFFFF
// gives 2 for stereo (6619138 in full).
enum {
  kAudioChannelLayoutTag_Mono = (100 << 16) | 1,
  kAudioChannelLayoutTag_Stereo = (101 << 16) | 2
};
// Its channel count is 0; the real count is ORed in, as in 0xFFFF0006 for six channels. The value
// does not fit in an int, hence the cast macro.
#define kAudioChannelLayoutTag_Unknown ((AudioChannelLayoutTag)0xFFFF0000U)

// ------------------------------------------------------- rendering and hosts
enum {
  // A render notification runs before and after the render with one of these bits set. Test with &
  // and not with ==, because other flags may be set in the same word.
  kAudioUnitRenderAction_PreRender = 4,
  kAudioUnitRenderAction_PostRender = 8
};

// One signature serves two roles: as the inputProc of AURenderCallbackStruct it fills ioData with
// input for the given bus, and as a render notification it is told of a render through
// ioActionFlags. It runs on the rendering thread, so it must not block.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList* ioData);

// The render function handed out by FastDispatch (element kAudioUnitRenderSelect).
typedef OSStatus (*AudioUnitRenderProc)(void* inComponentStorage, AudioUnitRenderActionFlags* ioActionFlags,
                                        const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                        UInt32 inNumberFrames, AudioBufferList* ioData);

// The listener learns which property changed but not its new value; it has to read that back from
// inUnit.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);

// The function and its context travel together; inputProcRefCon comes back as inRefCon, so the
// object behind it must live as long as the callback is installed.
typedef struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
} AURenderCallbackStruct;

// Set on the destination unit, whose input destInputNumber then pulls from bus sourceOutputNumber
// of the source. The source must outlive the connection.
typedef struct AudioUnitConnection {
  AudioUnit sourceAudioUnit;
  UInt32 sourceOutputNumber;
  UInt32 destInputNumber;
} AudioUnitConnection;

typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
// The offset is in samples from the start of the current buffer. At 48000 Hz and 120 beats a
// minute a beat lasts 24000 samples, so at beat 2.25 the next one is 18000 away. The down beat is
// the position of the current bar's start: in 4/4, beat 6.5 gives 4.
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData,
                                                        UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator,
                                                        UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat, Float64* outCycleEndBeat);
// outIsRecording comes third, which shifts the later arguments by one against
// HostCallback_GetTransportState. A function of one type must therefore not be cast to the other.
typedef OSStatus (*HostCallback_GetTransportState2)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording, Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

// A host may leave out functions it does not offer, so a plug-in checks a pointer before calling
// it and passes hostUserData as the first argument. The first four members take 32 bytes;
// transportStateProc2 is covered only if the data size reaches 40.
typedef struct HostCallbackInfo {
  void* hostUserData;
  HostCallback_GetBeatAndTempo beatAndTempoProc;
  HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
  HostCallback_GetTransportState transportStateProc;
  HostCallback_GetTransportState2 transportStateProc2;
} HostCallbackInfo;

// ------------------------------------------------------- further property data
typedef struct AUChannelInfo {
  // Signed because negative counts are wildcards: {1, 2} means mono in and stereo out, {-1, -1}
  // any count as long as both sides match, and {-1, -2} any combination.
  SInt16 inChannels;
  SInt16 outChannels;
} AUChannelInfo;

// Factory presets have numbers from 0 up; a negative number marks a user preset, which is known by
// its name.
typedef struct AUPreset {
  SInt32 presetNumber;
  CFStringRef presetName;
} AUPreset;

typedef struct AudioUnitCocoaViewInfo {
  CFURLRef mCocoaAUViewBundleLocation;
  // Declared with one entry but can be longer. The count follows from the property size: (16 - 8)
  // / 8 = 1 class, and 24 bytes would mean two.
  CFStringRef mCocoaAUViewClass[1];
} AudioUnitCocoaViewInfo;

// Version bytes in memory order; minorAndBugRev holds the minor revision in
// its high four bits and the patch revision in its low four bits.
typedef struct AUNumVersion {
  UInt8 nonRelRev;
  UInt8 stage;
  // Version 7.2.1 gives majorRev 7 and 0x21 here. Four bits hold at most 15, so a minor or patch
  // revision of 16 or more would spill or be cut off.
  UInt8 minorAndBugRev;
  UInt8 majorRev;
} AUNumVersion;

typedef struct AUHostIdentifier {
  CFStringRef hostName;
  AUNumVersion hostVersion;
} AUHostIdentifier;

// ------------------------------------------------------------------ music device
typedef struct NoteParamsControlValue {
  AudioUnitParameterID mID;
  AudioUnitParameterValue mValue;
} NoteParamsControlValue;

typedef struct MusicDeviceNoteParams {
  // Gives the number of valid entries in mControls as argCount - 2; with argCount 2 the array must
  // not be read, although the type declares one element.
  UInt32 argCount;  // 2 plus the number of controls
  // On the MIDI note scale but fractional: 60 is middle C and 60.5 a quarter tone above it.
  Float32 mPitch;
  Float32 mVelocity;
  // Room for n controls is 12 + n * 8 bytes: two controls need 28 bytes and an argCount of 4.
  NoteParamsControlValue mControls[1];
} MusicDeviceNoteParams;

// -------------------------------------------------------------------- calls
QSTANDIN_EXPORT OSStatus AudioUnitInitialize(AudioUnit inUnit);
// Ends the state that AudioUnitInitialize began. Stream formats and the maximum frames per slice
// are normally changed while the unit is uninitialized, since resources for rendering are sized
// from them.
QSTANDIN_EXPORT OSStatus AudioUnitUninitialize(AudioUnit inUnit);
// Call this first for properties of variable size. A ParameterList of 40 bytes holds ten 4-byte
// ids.
QSTANDIN_EXPORT OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                  AudioUnitScope inScope, AudioUnitElement inElement,
                                                  UInt32* outDataSize, Boolean* outWritable);
// ioDataSize goes both ways: on entry the capacity of outData, on return the bytes written. Set it
// again before reusing it in another call.
QSTANDIN_EXPORT OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
QSTANDIN_EXPORT OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
// Registration names only the property id, so a listener for StreamFormat may hear of input and
// output buses alike and has to filter by the scope and element it receives.
QSTANDIN_EXPORT OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData);
QSTANDIN_EXPORT OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                         AudioUnitPropertyListenerProc inProc);
// The user data tells apart two registrations of the same function, for example two views sharing
// one listener; AudioUnitRemovePropertyListener has no way to name just one of them.
QSTANDIN_EXPORT OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                                     AudioUnitPropertyListenerProc inProc,
                                                                     void* inProcUserData);
QSTANDIN_EXPORT OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc,
                                                  void* inProcUserData);
// Pass the same function and user data as when adding, since the pair identifies the registration.
QSTANDIN_EXPORT OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc,
                                                     void* inProcUserData);
QSTANDIN_EXPORT OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
// The value travels as its bit pattern: 1.0 is sent as 0x3F800000, not as the integer 1. An entry
// that converts the slot numerically would read a huge number. The offset is in frames within the
// next buffer, 0 for its start.
QSTANDIN_EXPORT OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                               UInt32 inBufferOffsetInFrames);
QSTANDIN_EXPORT OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                                     UInt32 inNumParamEvents);
// Renders one output bus. A host that needs several buses of the same slice calls once for each
// with the same time stamp, which lets the unit recognise the slice. inNumberFrames must not
// exceed the MaximumFramesPerSlice property.
QSTANDIN_EXPORT OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                         UInt32 inNumberFrames, AudioBufferList* ioData);
// Clears signal history such as delay lines and filter state; parameter values stay as they are.
QSTANDIN_EXPORT OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);

// The status byte includes the channel in its low four bits: a note-on for the third channel is
// 0x92, with the note number in inData1 and the velocity in inData2.
QSTANDIN_EXPORT OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1,
                                              UInt32 inData2, UInt32 inOffsetSampleFrame);
QSTANDIN_EXPORT OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength);
// Keep the id written to outNoteInstanceID together with the group: MusicDeviceStopNote needs both
// to find the note.
QSTANDIN_EXPORT OSStatus MusicDeviceStartNote(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument,
                                              MusicDeviceGroupID inGroupID, NoteInstanceID* outNoteInstanceID,
                                              UInt32 inOffsetSampleFrame, const MusicDeviceNoteParams* inParams);
QSTANDIN_EXPORT OSStatus MusicDeviceStopNote(MusicDeviceComponent inUnit, MusicDeviceGroupID inGroupID,
                                             NoteInstanceID inNoteInstanceID, UInt32 inOffsetSampleFrame);

QSTANDIN_EXTERN_C_END

// ------------------------------------------------------------- record layouts
#ifdef __cplusplus
#define QSTANDIN_ASSERT_LAYOUT(cond) static_assert(cond, #cond)
#else
#define QSTANDIN_ASSERT_LAYOUT(cond) _Static_assert(cond, #cond)
#endif

QSTANDIN_ASSERT_LAYOUT(sizeof(ComponentDescription) == 20);
// Records pass between separately compiled modules as raw pointers, so a shifted field would be
// misread silently; these checks stop the build instead. Many of the numbers count on 8-byte
// pointers, so a 32-bit build fails here.
QSTANDIN_ASSERT_LAYOUT(offsetof(ComponentDescription, componentFlagsMask) == 16);
QSTANDIN_ASSERT_LAYOUT(offsetof(ComponentParameters, what) == 2);
QSTANDIN_ASSERT_LAYOUT(offsetof(ComponentParameters, params) == 8);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioStreamBasicDescription) == 40);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioStreamBasicDescription, mFormatID) == 8);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioStreamBasicDescription, mReserved) == 36);
QSTANDIN_ASSERT_LAYOUT(sizeof(SMPTETime) == 24);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioTimeStamp) == 64);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioTimeStamp, mHostTime) == 8);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioTimeStamp, mSMPTETime) == 32);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioTimeStamp, mFlags) == 56);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioBuffer) == 16);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioBuffer, mData) == 8);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioBufferList, mBuffers) == 8);
QSTANDIN_ASSERT_LAYOUT(sizeof(AURenderCallbackStruct) == 16);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitConnection) == 16);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitConnection, destInputNumber) == 12);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitParameterInfo) == 104);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterInfo, unitName) == 56);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterInfo, clumpID) == 64);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterInfo, cfNameString) == 72);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterInfo, unit) == 80);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterInfo, defaultValue) == 92);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterInfo, flags) == 96);
QSTANDIN_ASSERT_LAYOUT(sizeof(AUPreset) == 16);
QSTANDIN_ASSERT_LAYOUT(offsetof(AUPreset, presetName) == 8);
QSTANDIN_ASSERT_LAYOUT(sizeof(HostCallbackInfo) == 40);
QSTANDIN_ASSERT_LAYOUT(offsetof(HostCallbackInfo, transportStateProc2) == 32);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitCocoaViewInfo) == 16);
QSTANDIN_ASSERT_LAYOUT(sizeof(AUChannelInfo) == 4);
QSTANDIN_ASSERT_LAYOUT(sizeof(AUHostIdentifier) == 16);
QSTANDIN_ASSERT_LAYOUT(offsetof(AUHostIdentifier, hostVersion) == 8);
// Offsets 8 + 2 and 8 + 3 fix the order of the version bytes, which the total size of 16 would not
// reveal if two were swapped.
QSTANDIN_ASSERT_LAYOUT(offsetof(AUHostIdentifier, hostVersion.minorAndBugRev) == 10);
QSTANDIN_ASSERT_LAYOUT(offsetof(AUHostIdentifier, hostVersion.majorRev) == 11);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitParameterValueFromString) == 24);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterValueFromString, inString) == 8);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterValueFromString, outValue) == 16);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitParameterStringFromValue) == 24);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterStringFromValue, inValue) == 8);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterStringFromValue, outString) == 16);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitParameterNameInfo) == 16);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterNameInfo, outName) == 8);
QSTANDIN_ASSERT_LAYOUT(sizeof(AudioUnitParameterEvent) == 32);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterEvent, eventType) == 12);
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterEvent, eventValues) == 16);
// 16 + 4: these bytes are shared with durationInFrames of a ramp, so reading the member that does
// not match eventType turns a frame count into a meaningless float.
QSTANDIN_ASSERT_LAYOUT(offsetof(AudioUnitParameterEvent, eventValues.immediate.value) == 20);
// 12 bytes of fixed fields plus one 8-byte control, without padding; the size formula for longer
// control lists rests on this.
QSTANDIN_ASSERT_LAYOUT(sizeof(MusicDeviceNoteParams) == 20);
