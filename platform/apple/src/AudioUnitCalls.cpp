// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Audio Unit and music-device calls: each is one dispatch of its
// selector through the instance's entry, with the call's parameters (not the
// unit) in order in the parameter slots.

#include <AudioUnit/AudioUnit.h>

#include "ComponentInternal.h"

namespace {
// Turns typed C calls into the uniform selector form that a component's entry takes. Callers write
// their arguments as a braced list, from which the compiler deduces N, so the slot count cannot
// drift from the list; calls without parameters go straight to DispatchSelector. SlotOf,
// SlotOfFunction and SlotOfFloat make an argument fit a long, chosen by its type. Nothing is
// checked or stored here: null pointers go on as given and the status of the dispatch comes back
// unchanged. Slot order is the contract with the receiving side, so reordering a list can break a
// call without a compile error.
template <size_t N>
OSStatus Dispatch(AudioUnit unit, SInt16 what, const long (&slots)[N]) {
  return DispatchSelector(unit, what, slots);
}
}  // namespace

OSStatus AudioUnitInitialize(AudioUnit inUnit) {
  // An empty braced list would give N nothing to be deduced from, so a call without parameters
  // cannot use Dispatch and passes just the unit and the selector.
  return DispatchSelector(inUnit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit) {
  return DispatchSelector(inUnit, kAudioUnitUninitializeSelect);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable) {
  return Dispatch(inUnit, kAudioUnitGetPropertyInfoSelect,
                  {SlotOf(inID), SlotOf(inScope), SlotOf(inElement), SlotOf(outDataSize), SlotOf(outWritable)});
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
  // The size goes as a pointer here, whereas AudioUnitSetProperty puts the size itself in the same
  // fifth slot; the receiver has to read that slot according to the selector.
  return Dispatch(inUnit, kAudioUnitGetPropertySelect,
                  {SlotOf(inID), SlotOf(inScope), SlotOf(inElement), SlotOf(outData), SlotOf(ioDataSize)});
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
  return Dispatch(inUnit, kAudioUnitSetPropertySelect,
                  {SlotOf(inID), SlotOf(inScope), SlotOf(inElement), SlotOf(inData), SlotOf(inDataSize)});
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
  // Callbacks need SlotOfFunction because C++ keeps function pointers apart from object pointers
  // and does not convert them to void* implicitly.
  return Dispatch(inUnit, kAudioUnitAddPropertyListenerSelect,
                  {SlotOf(inID), SlotOfFunction(inProc), SlotOf(inProcUserData)});
}

OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                         AudioUnitPropertyListenerProc inProc) {
  // With two slots filled, the receiver learns the property and the callback but not the user
  // data. A caller that registered one callback with several user data values needs the
  // WithUserData call to name one of them.
  return Dispatch(inUnit, kAudioUnitRemovePropertyListenerSelect, {SlotOf(inID), SlotOfFunction(inProc)});
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
  return Dispatch(inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect,
                  {SlotOf(inID), SlotOfFunction(inProc), SlotOf(inProcUserData)});
}

OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
  return Dispatch(inUnit, kAudioUnitAddRenderNotifySelect, {SlotOfFunction(inProc), SlotOf(inProcUserData)});
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
  return Dispatch(inUnit, kAudioUnitRemoveRenderNotifySelect, {SlotOfFunction(inProc), SlotOf(inProcUserData)});
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
  return Dispatch(inUnit, kAudioUnitGetParameterSelect,
                  {SlotOf(inID), SlotOf(inScope), SlotOf(inElement), SlotOf(outValue)});
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames) {
  // The value needs SlotOfFloat because an ordinary conversion to an integer slot would drop the
  // fraction: 0.5 would arrive as 0.
  return Dispatch(inUnit, kAudioUnitSetParameterSelect,
                  {SlotOf(inID), SlotOf(inScope), SlotOf(inElement), SlotOfFloat(inValue),
                   SlotOf(inBufferOffsetInFrames)});
}

OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents) {
  // One dispatch covers the whole array. The slots carry its address and its count, so the count
  // must not exceed the events really there.
  return Dispatch(inUnit, kAudioUnitScheduleParametersSelect,
                  {SlotOf(inParameterEvent), SlotOf(inNumParamEvents)});
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData) {
  // Flags and buffer list travel as addresses, so what the receiver writes through them is what
  // the caller finds on return.
  return Dispatch(inUnit, kAudioUnitRenderSelect,
                  {SlotOf(ioActionFlags), SlotOf(inTimeStamp), SlotOf(inOutputBusNumber), SlotOf(inNumberFrames),
                   SlotOf(ioData)});
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement) {
  return Dispatch(inUnit, kAudioUnitResetSelect, {SlotOf(inScope), SlotOf(inElement)});
}

OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame) {
  return Dispatch(inUnit, kMusicDeviceMIDIEventSelect,
                  {SlotOf(inStatus), SlotOf(inData1), SlotOf(inData2), SlotOf(inOffsetSampleFrame)});
}

OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength) {
  return Dispatch(inUnit, kMusicDeviceSysExSelect, {SlotOf(inData), SlotOf(inLength)});
}

OSStatus MusicDeviceStartNote(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument,
                              MusicDeviceGroupID inGroupID, NoteInstanceID* outNoteInstanceID,
                              UInt32 inOffsetSampleFrame, const MusicDeviceNoteParams* inParams) {
  // The third slot is an output: the identifier written there is what MusicDeviceStopNote later
  // takes.
  return Dispatch(inUnit, kMusicDeviceStartNoteSelect,
                  {SlotOf(inInstrument), SlotOf(inGroupID), SlotOf(outNoteInstanceID), SlotOf(inOffsetSampleFrame),
                   SlotOf(inParams)});
}

OSStatus MusicDeviceStopNote(MusicDeviceComponent inUnit, MusicDeviceGroupID inGroupID,
                             NoteInstanceID inNoteInstanceID, UInt32 inOffsetSampleFrame) {
  // No instrument is sent; the group and the note's identifier have to be enough to find the note.
  return Dispatch(inUnit, kMusicDeviceStopNoteSelect,
                  {SlotOf(inGroupID), SlotOf(inNoteInstanceID), SlotOf(inOffsetSampleFrame)});
}
