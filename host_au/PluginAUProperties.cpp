// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The property protocol, the parameter functions and the stored state.
//
// Host buffers are checked before anything is written: a Get whose buffer is
// missing or smaller than the property's size, and a Set whose data is
// missing or shorter than the property's record, are refused with
// kAudioUnitErr_InvalidPropertyValue and touch nothing.  Records are copied
// in and out with memcpy, so host buffers need no particular alignment.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "host_au/AUCustomProperties.h"
#include "host_au/CFHelpers.h"
#include "host_au/PluginAU.h"
#include "host_au/PropertyAnswer.h"

namespace {

// The first system version whose hosts take the editor as a Cocoa view.
constexpr int kCocoaViewOSVersion = 0x1050;

// Data longer than T is accepted and only its first sizeof(T) bytes are read. On false, the
// caller's variable keeps what it held, so a caller must return before using it.
template <typename T>
bool Take(const void* data, UInt32 size, T* value) {
  if (!data || size < sizeof(T)) return false;
  std::memcpy(value, data, sizeof(T));
  return true;
}

// The text, cut to at most limit bytes.
std::string Cut(const char* text, std::size_t limit) { return std::string(text, strnlen(text, limit)); }

// ---- FactoryPresets: counted presets in an array with callbacks ----

struct CountedPreset {
  AUPreset preset;  // first, so the host reads the array's values as AUPreset
  // Kept in the record because ReleasePreset frees the memory with it and ignores the allocator
  // passed to the callback.
  CFAllocatorRef allocator;
  // Starts at 1 for the creator. The name string gains and loses a reference together with this
  // count.
  std::atomic<CFIndex> retainCount;
};

// The name is retained along with the record, so each holder of the record also accounts for one
// reference to the name; ReleasePreset gives both back.
const void* RetainPreset(CFAllocatorRef, const void* value) {
  auto* counted = static_cast<CountedPreset*>(const_cast<void*>(value));
  counted->retainCount.fetch_add(1, std::memory_order_relaxed);
  if (counted->preset.presetName) CFRetain(counted->preset.presetName);
  return value;
}

// The name is released before the count drops: once this call has given up its share, another
// thread may free the record, and reading presetName from it would no longer be allowed.
void ReleasePreset(CFAllocatorRef, const void* value) {
  auto* counted = static_cast<CountedPreset*>(const_cast<void*>(value));
  if (counted->preset.presetName) CFRelease(counted->preset.presetName);
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The acquire-release order makes the other threads' use of the record finish before it is
  // destroyed.
  if (counted->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Copied out first, because the destructor and the memset below end the record's own copy
    // before the deallocation needs it.
    CFAllocatorRef allocator = counted->allocator;
    counted->~CountedPreset();
    std::memset(static_cast<void*>(counted), 0, sizeof(CountedPreset));
    CFAllocatorDeallocate(allocator, counted);
  }
}

// As CFArray expects of a description callback, the returned string is new and belongs to the
// caller.
CFStringRef DescribePreset(const void* value) {
  const auto* counted = static_cast<const CountedPreset*>(value);
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("AUPreset:\npreset number = %d\npreset name = %@"),
                                  static_cast<int>(counted->preset.presetNumber), counted->preset.presetName);
}

// Two records are equal when both number and name agree. CFEqual may not be given null, so a
// missing name is handled first: it equals only another missing name.
Boolean PresetsEqual(const void* a, const void* b) {
  const auto* pa = static_cast<const CountedPreset*>(a);
  const auto* pb = static_cast<const CountedPreset*>(b);
  if (pa->preset.presetNumber != pb->preset.presetNumber) return false;
  if (!pa->preset.presetName || !pb->preset.presetName) return pa->preset.presetName == pb->preset.presetName;
  return CFEqual(pa->preset.presetName, pb->preset.presetName);
}

// With these callbacks the array retains a record when it is appended and releases it when it is
// removed or the array goes away, so the presets live as long as the array the host holds.
const CFArrayCallBacks kPresetCallBacks = {0, RetainPreset, ReleasePreset, DescribePreset, PresetsEqual};

// A counted preset made with the allocator, holding one reference.
CountedPreset* NewCountedPreset(CFAllocatorRef allocator, SInt32 number, const char* name) {
  // Raw memory from the allocator needs the placement new below to construct the atomic count.
  // When there is no memory the result is null, and FactoryPresets leaves that preset out.
  void* memory = CFAllocatorAllocate(allocator, sizeof(CountedPreset), 0);
  if (!memory) return nullptr;
  auto* counted = new (memory) CountedPreset;
  counted->preset.presetNumber = number;
  // MakeString's own reference becomes the one that goes with the initial count of 1, so there is
  // no extra CFRetain or CFRelease here.
  counted->preset.presetName = cfh::MakeString(name);
  counted->allocator = allocator;
  counted->retainCount.store(1, std::memory_order_relaxed);
  return counted;
}

}  // namespace

// ------------------------------------------------------------------- get

// One GetProperty or GetPropertyInfo request, answered by the step for its
// property or group of properties.  The size and writable outputs are
// reported before most checks, as hosts expect, so a refused request may
// still have reported them.
struct PluginAU::PropertyGetter {
  // The getter lives on the stack of GetProperty for one request and owns nothing; the plug-in and
  // the request are both the caller's.
  PluginAU& plug;
  AudioUnitScope scope;
  AudioUnitElement element;
  PropertyRequest& r;

  bool Global() const { return scope == kAudioUnitScope_Global; }
  bool Input() const { return scope == kAudioUnitScope_Input; }
  // Unsigned, so that the host's element can be compared with it directly and no large element
  // turns into a negative index.
  UInt32 NumParams() const { return static_cast<UInt32>(plug.NumParams()); }

  // A plain value of the property's own size.
  template <typename T>
  OSStatus Value(const T& value, bool writable) {
    // When Writes returns false nothing may be written and status already holds the answer to
    // give; the other steps use it the same way.
    OSStatus status = noErr;
    if (au::Writes(r, sizeof(T), writable, &status)) au::Put(r.data, value);
    return status;
  }
  template <typename T>
  OSStatus GlobalValue(const T& value, bool writable) {
    // The scope is tested before Writes, so a request in another scope is refused without any size
    // being reported.
    if (!Global()) return kAudioUnitErr_InvalidProperty;
    return Value(value, writable);
  }
  // A value that is made (a new object for the host) only when the data is wanted.
  template <typename T, typename Make>
  OSStatus Made(bool writable, Make make) {
    // Writes runs before make, so an info request or a refused buffer never creates an object that
    // nobody would release. An object that is made passes to the host with its reference, and a
    // make that fails leaves the host's buffer as it was.
    OSStatus status = noErr;
    if (!au::Writes(r, sizeof(T), writable, &status)) return status;
    T value{};
    status = make(&value);
    if (status == noErr) au::Put(r.data, value);
    return status;
  }
  // A property that is only set: its size and writability, no data.
  OSStatus SetOnly(bool answered, UInt32 size) {
    // GetProperty on such a property also succeeds and leaves the host's buffer untouched.
    if (!answered) return kAudioUnitErr_InvalidProperty;
    au::Report(r, size, true);
    return noErr;
  }

  OSStatus ParameterList() {
    // A parameter's ID is simply its index, which lets other methods use the host's ID for
    // GetParam. With three parameters the global list is 12 bytes holding 0, 1 and 2.
    const UInt32 size = Global() ? UInt32(sizeof(AudioUnitParameterID)) * NumParams() : 0;
    OSStatus status = noErr;
    if (!au::Writes(r, size, false, &status)) return status;
    for (UInt32 i = 0; i < NumParams(); ++i)
      au::Put<AudioUnitParameterID>(static_cast<char*>(r.data) + i * sizeof(AudioUnitParameterID), i);
    return noErr;
  }

  OSStatus ParameterInfo() {
    if (!Global()) return kAudioUnitErr_InvalidProperty;
    // The element carries the parameter ID here. GetParameterInfo uses the result of GetParam
    // without a null test, so this check must stay ahead of it.
    if (element >= NumParams()) return kAudioUnitErr_InvalidElement;
    return Made<AudioUnitParameterInfo>(false, [&](AudioUnitParameterInfo* info) {
      return plug.GetParameterInfo(element, info);
    });
  }

  OSStatus ParameterValueStrings() {
    if (!Global()) return kAudioUnitErr_InvalidProperty;
    if (element >= NumParams()) return kAudioUnitErr_InvalidElement;
    // A parameter without display texts reports size 0 before it is refused, so the host does not
    // see a leftover size. The range check above has to come first because GetParam's result is
    // used at once.
    if (plug.GetParam(static_cast<int>(element))->DisplayTextCount() == 0) {
      au::Report(r, 0, false);
      return kAudioUnitErr_InvalidProperty;
    }
    return Made<CFArrayRef>(false, [&](CFArrayRef* array) { return plug.ValueStrings(element, array); });
  }

  // The four parameter-text properties carry their request in the data: an
  // info request, another scope or no data at all is answered with success
  // and nothing done, as hosts expect.
  OSStatus ParameterText(AudioUnitPropertyID id) {
    // GetProperty sends only the four parameter-text IDs here, so the default case stands for the
    // clump name. Another ID routed to this step would be treated as one too.
    switch (id) {
      case kAudioUnitProperty_ParameterStringFromValue:
        return Exchange<AudioUnitParameterStringFromValue>(
            [&](AudioUnitParameterStringFromValue* q) { return plug.StringFromValue(q); });
      case kAudioUnitProperty_ParameterValueFromString:
        return Exchange<AudioUnitParameterValueFromString>(
            [&](AudioUnitParameterValueFromString* q) { return plug.ValueFromString(q); });
      case kAudioUnitProperty_ParameterIDName:
        return Exchange<AudioUnitParameterNameInfo>(
            [&](AudioUnitParameterNameInfo* q) { return plug.ParameterIDName(q); });
      default:
        return Exchange<AudioUnitParameterNameInfo>(
            [&](AudioUnitParameterNameInfo* q) { return plug.ClumpName(q); });
    }
  }
  // The host's request record is read from its buffer, answered and written back.
  template <typename T, typename Answer>
  OSStatus Exchange(Answer answer) {
    // The capacity is tested here instead of through Writes because a missing buffer counts as
    // success for these properties, while one that is present but too short is still an error.
    au::Report(r, sizeof(T), false);
    if (!Global() || r.info || !r.data) return noErr;
    if (r.capacity < sizeof(T)) return kAudioUnitErr_InvalidPropertyValue;
    // The answer works on an aligned local copy, and the copy goes back only on success, so a
    // failed request leaves the host's record as it was sent. Fields the answer does not set
    // return with the host's own values.
    T request;
    std::memcpy(&request, r.data, sizeof(request));
    const OSStatus status = answer(&request);
    if (status == noErr) au::Put(r.data, request);
    return status;
  }

  OSStatus FastDispatch() {
    // The element is a selector here, not a bus: it names which function the host wants to call
    // directly. SetConnection asks a source unit for its render function through this same
    // property.
    if (element != kAudioUnitRenderSelect && element != kAudioUnitSetParameterSelect &&
        element != kAudioUnitGetParameterSelect)
      return kAudioUnitErr_InvalidElement;
    OSStatus status = noErr;
    // One size serves the three kinds of function pointer, as they are equally large on this
    // platform. The explicit types below make the compiler check that each function has the
    // signature the host will call it with.
    if (!au::Writes(r, sizeof(void*), false, &status)) return status;
    if (element == kAudioUnitRenderSelect) au::Put<AudioUnitRenderProc>(r.data, &PluginAU::RenderProc);
    if (element == kAudioUnitSetParameterSelect) au::Put<AudioUnitSetParameterProc>(r.data, &PluginAU::SetParamProc);
    if (element == kAudioUnitGetParameterSelect) au::Put<AudioUnitGetParameterProc>(r.data, &PluginAU::GetParamProc);
    return noErr;
  }

  OSStatus ElementCount() {
    // A scope other than global, input or output keeps the 0 and is answered with success, not
    // refused.
    UInt32 count = 0;
    if (Global()) count = 1;
    if (Input()) count = static_cast<UInt32>(plug.mInBuses.size());
    if (scope == kAudioUnitScope_Output) count = static_cast<UInt32>(plug.mOutBuses.size());
    return Value(count, false);
  }

  OSStatus SupportedNumChannels() {
    if (!Global()) return kAudioUnitErr_InvalidProperty;
    // Each configuration becomes one record of two 16-bit counts, inputs first. Two configurations
    // make 8 bytes, with the second record at offset 4.
    const auto& configs = plug.ChannelConfigurations();
    OSStatus status = noErr;
    if (!au::Writes(r, UInt32(sizeof(AUChannelInfo) * configs.size()), false, &status)) return status;
    for (std::size_t i = 0; i < configs.size(); ++i) {
      const AUChannelInfo info = {static_cast<SInt16>(configs[i].inputs), static_cast<SInt16>(configs[i].outputs)};
      au::Put(static_cast<char*>(r.data) + i * sizeof(AUChannelInfo), info);
    }
    return noErr;
  }

  OSStatus SupportedChannelLayoutTags() {
    const bool inScope = scope == kAudioUnitScope_Output || (Input() && !plug.mInBuses.empty());
    // An instrument with a single output bus, or a plug-in that is no instrument, has no tags to
    // offer. From here on at least two output buses exist.
    if (!plug.IsInstrument() || plug.mOutBuses.size() < 2 || !inScope) return kAudioUnitErr_InvalidProperty;
    if (element >= plug.mOutBuses.size()) return kAudioUnitErr_InvalidElement;
    // BuildBuses gives an instrument stereo buses and, for an odd channel count, a mono one at the
    // end. Five outputs make buses of 2, 2 and 1 channels, so elements 0 and 1 answer Stereo and
    // element 2 answers Mono.
    const int channels = plug.mOutBuses[element].pluginChannels;
    AudioChannelLayoutTag tag = kAudioChannelLayoutTag_Unknown;
    if (channels == 1) tag = kAudioChannelLayoutTag_Mono;
    if (channels == 2) tag = kAudioChannelLayoutTag_Stereo;
    return Value(tag, true);
  }

  OSStatus UIComponentList() {
    if (!plug.OffersEditor()) return kAudioUnitErr_InvalidProperty;
    // The Carbon view is described by the plug-in's own unique ID as subtype and its manufacturer
    // code; the flag fields stay 0.
    const ComponentDescription view = {kAudioUnitCarbonViewComponentType, static_cast<OSType>(plug.UniqueID()),
                                       static_cast<OSType>(plug.ManufacturerID()), 0, 0};
    return Value(view, false);
  }

  OSStatus CocoaUI() {
    // An editor offered only for older systems is refused here, before any bundle is looked up;
    // UIComponentList has no such version condition.
    if (!plug.OffersEditor() || plug.OfferedEditorOSVersion() < kCocoaViewOSVersion)
      return kAudioUnitErr_InvalidProperty;
    return Made<AudioUnitCocoaViewInfo>(false, [&](AudioUnitCocoaViewInfo* info) { return plug.CocoaUI(info); });
  }

  OSStatus GainTraceFrames() {
    if (!Global()) return kAudioUnitErr_InvalidProperty;
    // The answer is the trace itself, not a number of frames: the host divides the reported size
    // by 4. For 512 frames the size is 2048 bytes. The count is read once, so the reported size
    // and the copied length agree; GainTrace() must point to at least that many floats.
    const UInt32 frames = static_cast<UInt32>(plug.GainTraceFrames());
    OSStatus status = noErr;
    if (au::Writes(r, frames * UInt32(sizeof(Float32)), false, &status))
      std::memcpy(r.data, plug.GainTrace(), frames * sizeof(Float32));
    return status;
  }

  OSStatus CurrentPreset() {
    // Number and name come from the same index. The name is a new string for each request.
    return Made<AUPreset>(true, [&](AUPreset* preset) {
      *preset = {plug.CurrentPresetIndex(), cfh::MakeString(plug.PresetName(plug.CurrentPresetIndex()))};
      return noErr;
    });
  }
};

// Answers both GetPropertyInfo and GetProperty, told apart by r.info, so a property's size and its
// data come from the same step. A new property needs a case here, one in SetPropertyValue if the
// host may set it, and an entry in TouchesRenderPath if rendering reads what it changes.
OSStatus PluginAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               PropertyRequest& r) {
  PropertyGetter get{*this, scope, element, r};
  const bool global = get.Global();
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      // The scope is not looked at for the stored state. BuildClassInfo makes a new dictionary,
      // whose reference goes to the host.
      return get.Made<CFPropertyListRef>(true, [this](CFPropertyListRef* plist) { return BuildClassInfo(plist); });
    case kAudioUnitProperty_MakeConnection:
      return get.SetOnly(global || get.Input(), sizeof(AudioUnitConnection));
    case kAudioUnitProperty_SetRenderCallback:
      return get.SetOnly((global || get.Input()) && element < mInBuses.size(), sizeof(AURenderCallbackStruct));
    case kAudioUnitProperty_HostCallbacks:
      return get.SetOnly(global, sizeof(HostCallbackInfo));
    case kAudioUnitProperty_SampleRate:
      return get.Value<Float64>(SampleRate(), true);
    case kAudioUnitProperty_Latency:
      // The host wants seconds while the base counts samples: 480 samples at 48000 Hz answer 0.01.
      // The sample rate must therefore never be 0.
      return get.GlobalValue<Float64>(Latency() / SampleRate(), false);
    case kAudioUnitProperty_TailTime:
      return get.GlobalValue<Float64>(TailSize() / SampleRate(), TailSize() > 0);
    case kAudioUnitProperty_MaximumFramesPerSlice:
      return get.GlobalValue(static_cast<UInt32>(BlockSize()), true);
    case kAudioUnitProperty_BypassEffect:
      return get.GlobalValue<UInt32>(IsBypassed() ? 1 : 0, true);
    case kAudioUnitProperty_LastRenderError:
      return get.GlobalValue<OSStatus>(noErr, false);
    case kAudioUnitProperty_ParameterList:
      return get.ParameterList();
    case kAudioUnitProperty_ParameterInfo:
      return get.ParameterInfo();
    case kAudioUnitProperty_ParameterValueStrings:
      return get.ParameterValueStrings();
    case kAudioUnitProperty_ParameterStringFromValue:
    case kAudioUnitProperty_ParameterValueFromString:
    case kAudioUnitProperty_ParameterIDName:
    case kAudioUnitProperty_ParameterClumpName:
      return get.ParameterText(id);
    case kAudioUnitProperty_FastDispatch:
      return get.FastDispatch();
    case kAudioUnitProperty_StreamFormat:
      return GetStreamFormat(scope, element, r);
    case kAudioUnitProperty_ElementCount:
      return get.ElementCount();
    case kAudioUnitProperty_SupportedNumChannels:
      return get.SupportedNumChannels();
    case kAudioUnitProperty_ElementName:
      return GetElementName(scope, element, r);
    case kAudioUnitProperty_SupportedChannelLayoutTags:
      return get.SupportedChannelLayoutTags();
    case kAudioUnitProperty_AudioChannelLayout:
      // Listed apart from the default so that the host gets InvalidPropertyValue here and not the
      // InvalidProperty of an unknown ID.
      return kAudioUnitErr_InvalidPropertyValue;
    case kAudioUnitProperty_GetUIComponentList:
      return get.UIComponentList();
    case kAudioUnitProperty_CocoaUI:
      return get.CocoaUI();
    case kAudioUnitProperty_FactoryPresets:
      return get.Made<CFArrayRef>(false, [this](CFArrayRef* array) { return FactoryPresets(array); });
    case kAudioUnitProperty_CurrentPreset:
    // The older and the newer preset property share one answer, as they share one case in
    // SetPropertyValue.
    case kAudioUnitProperty_PresentPreset:
      return get.CurrentPreset();
    case kMusicDeviceProperty_InstrumentCount:
      // The instrument test comes before GlobalValue, so an effect refuses the property without
      // reporting a size.
      if (!IsInstrument()) return kAudioUnitErr_InvalidProperty;
      return get.GlobalValue<UInt32>(1, false);
    case kPluginAUProperty_GainTrace:
      return get.GlobalValue<UInt32>(GainTraceEnabled() ? 1 : 0, true);
    case kPluginAUProperty_GainTraceFrames:
      return get.GainTraceFrames();
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus PluginAU::GetParameterInfo(AudioUnitElement element, AudioUnitParameterInfo* info) {
  const Parameter* param = GetParam(static_cast<int>(element));
  // Clearing the whole record first gives the fields not set below a defined value and supplies
  // the zero that ends the name.
  std::memset(info, 0, sizeof(*info));
  // One byte is kept for the terminating zero: the 52-byte field takes at most 51 bytes of the
  // name. The uncut name goes into cfNameString.
  const std::string name = Cut(param->Name(), sizeof(info->name) - 1);
  std::memcpy(info->name, name.data(), name.size());
  info->cfNameString = cfh::MakeString(param->Name());
  // CFNameRelease tells the host to release cfNameString, which hands over the reference
  // MakeString created. Without that flag the string would leak at each request.
  info->flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_HasCFNameString |
                kAudioUnitParameterFlag_CFNameRelease;
  if (param->CanAutomate()) info->flags |= kAudioUnitParameterFlag_IsWritable;
  if (param->IsMeta()) info->flags |= kAudioUnitParameterFlag_IsElementMeta;
  switch (param->GetType()) {
    case Parameter::TypeInt:
    case Parameter::TypeEnum:
      info->unit = kAudioUnitParameterUnit_Indexed;
      break;
    case Parameter::TypeBool:
      info->unit = kAudioUnitParameterUnit_Boolean;
      break;
    default:
      // A label becomes the unit's name, which hosts read only together with CustomUnit. Without a
      // label the unit is Generic and unitName stays null from the memset.
      if (param->Label()[0] != '\0') {
        info->unit = kAudioUnitParameterUnit_CustomUnit;
        info->unitName = cfh::MakeString(param->Label());
      } else {
        info->unit = kAudioUnitParameterUnit_Generic;
      }
      break;
  }
  info->minValue = static_cast<Float32>(param->Min());
  info->maxValue = static_cast<Float32>(param->Max());
  info->defaultValue = static_cast<Float32>(param->Value());
  if (param->Group()[0] != '\0') {
    // clumpID means something to the host only with this flag. A parameter with an empty group
    // gets neither.
    info->flags |= kAudioUnitParameterFlag_HasClump;
    info->clumpID = static_cast<UInt32>(ClumpIndexFor(param->Group()));
  }
  return noErr;
}

// Returns a number counted from 1, since clump ID 0 is reserved by the Audio Unit interface. With
// the groups Osc and Filter, Filter gives 2, and an unknown Env is appended and gives 3. Names are
// only added at the end, so an ID already given to the host keeps its meaning; ClumpName turns it
// back into the text.
int PluginAU::ClumpIndexFor(const char* group) {
  // The base's groups come first, in their order; names the host meets in
  // parameter info are appended as they come.
  if (mClumpNames.empty()) mClumpNames = ParamGroups();
  for (std::size_t i = 0; i < mClumpNames.size(); ++i)
    if (mClumpNames[i] == group) return static_cast<int>(i) + 1;
  mClumpNames.emplace_back(group);
  return static_cast<int>(mClumpNames.size());
}

OSStatus PluginAU::StringFromValue(AudioUnitParameterStringFromValue* request) {
  // The cap keeps a large unsigned ID from becoming a negative index: 4294967295 would turn into
  // -1 but is looked up as 2147483647, which the null test below can refuse.
  const Parameter* param = GetParam(static_cast<int>(std::min<UInt32>(request->inParamID, INT32_MAX)));
  if (!param) return kAudioUnitErr_InvalidParameter;
  // Without a value the parameter's current value is described.
  const double value = request->inValue ? double(*request->inValue) : param->Value();
  // NaN and infinity are refused before FormatValue sees them. This applies to the host's value
  // and to the parameter's own alike.
  if (!std::isfinite(value)) return kAudioUnitErr_InvalidParameter;
  char text[32];
  param->FormatValue(value, true, text, sizeof(text));
  // A new string whose reference goes to the host with the record that Exchange writes back.
  request->outString = cfh::MakeString(text);
  return noErr;
}

OSStatus PluginAU::ValueFromString(AudioUnitParameterValueFromString* request) {
  const Parameter* param = GetParam(static_cast<int>(std::min<UInt32>(request->inParamID, INT32_MAX)));
  if (!param) return kAudioUnitErr_InvalidParameter;
  // No text is not an error: the record goes back with outValue as the host set it.
  if (!request->inString) return noErr;
  // A text that is neither a display text nor one number leaves the host's
  // value as it gave it; a number is held to the range, so it fits a Float32.
  double value = 0.0;
  if (param->ValueForHostText(cfh::ToUTF8(request->inString).c_str(), &value))
    request->outValue = static_cast<Float32>(value);
  return noErr;
}

OSStatus PluginAU::ParameterIDName(AudioUnitParameterNameInfo* request) {
  const Parameter* param = GetParam(static_cast<int>(std::min<UInt32>(request->inID, INT32_MAX)));
  if (!param) return kAudioUnitErr_InvalidParameter;
  // The upper bound for any request, whatever length the host asks for. A desired length of 4
  // makes Cuto out of Cutoff, and a length of 0 gives an empty name.
  std::size_t limit = Parameter::kTextSize - 1;
  // Only a length the host actually gives cuts the name; -1 (and any other
  // negative length) asks for the full name.
  if (request->inDesiredLength >= 0) limit = std::min<std::size_t>(limit, std::size_t(request->inDesiredLength));
  request->outName = cfh::MakeString(Cut(param->Name(), limit).c_str());
  return noErr;
}

OSStatus PluginAU::ClumpName(AudioUnitParameterNameInfo* request) {
  // Filled here as well as in ClumpIndexFor, because a host may ask for a clump's name before it
  // has asked for any parameter info.
  if (mClumpNames.empty()) mClumpNames = ParamGroups();
  // IDs count from 1, so 0 must be refused before 1 is subtracted: in unsigned arithmetic it would
  // wrap round to a huge index. ID 1 is the first group.
  if (request->inID < 1 || request->inID > mClumpNames.size()) return kAudioUnitErr_PropertyNotInUse;
  request->outName = cfh::MakeString(mClumpNames[request->inID - 1].c_str());
  return noErr;
}

OSStatus PluginAU::ValueStrings(AudioUnitElement element, CFArrayRef* out) {
  const Parameter* param = GetParam(static_cast<int>(element));
  // Neither the element nor the pointer is tested here: ParameterValueStrings has already checked
  // the range and that there is at least one display text.
  const int count = param->DisplayTextCount();
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, count, &kCFTypeArrayCallBacks);
  if (!array) return coreFoundationUnknownErr;
  for (int j = 0; j < count; ++j) {
    CFStringRef text = cfh::MakeString(param->DisplayTextFor(j));
    // A null must not reach the array, whose callbacks would try to retain it; such a text is left
    // out.
    if (!text) continue;
    CFArrayAppendValue(array, text);
    // The array took its own reference on appending, so the one from MakeString is given back
    // here.
    CFRelease(text);
  }
  *out = array;
  return noErr;
}

OSStatus PluginAU::FactoryPresets(CFArrayRef* out) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, PresetCount(), &kPresetCallBacks);
  if (!array) return coreFoundationUnknownErr;
  // The array was made with the default allocator, passed as null; asking the array for it gives
  // the actual allocator that each record stores for its own release.
  CFAllocatorRef allocator = CFGetAllocator(array);
  for (int i = 0; i < PresetCount(); ++i) {
    // The preset's number is its index, the same number SetPropertyValue later passes to
    // RecallPreset. For each record the count goes from 1 when made to 2 when appended, then back
    // to 1 with the release below; destroying the array brings it to 0 and frees the record.
    CountedPreset* counted = NewCountedPreset(allocator, i, PresetName(i));
    if (!counted) continue;
    CFArrayAppendValue(array, counted);
    ReleasePreset(allocator, counted);  // the array holds the only reference
  }
  *out = array;
  return noErr;
}

OSStatus PluginAU::CocoaUI(AudioUnitCocoaViewInfo* info) {
  CFStringRef identifier = cfh::MakeString(mCreationRecord.bundleID.c_str());
  // The bundle comes from a Get function and is not ours to release. The URL below comes from a
  // Copy function, so its reference is handed to the host.
  CFBundleRef bundle = identifier ? CFBundleGetBundleWithIdentifier(identifier) : nullptr;
  if (identifier) CFRelease(identifier);
  CFURLRef url = bundle ? CFBundleCopyBundleURL(bundle) : nullptr;
  // Covers a missing identifier, an unknown bundle and a failed copy together, before any field of
  // the host's record is set.
  if (!url) return kAudioUnitErr_InvalidProperty;
  info->mCocoaAUViewBundleLocation = url;
  info->mCocoaAUViewClass[0] = cfh::MakeString(mCreationRecord.cocoaViewClass.c_str());
  return noErr;
}

OSStatus PluginAU::GetElementName(AudioUnitScope scope, AudioUnitElement element, PropertyRequest& r) {
  au::Report(r, sizeof(CFStringRef), false);
  if (r.info || !r.data) return kAudioUnitErr_InvalidProperty;
  // The limit is the number of labels, not of buses. An effect with one input bus still answers
  // element 1 of the input scope, because BuildBuses stores a second input label for it.
  const std::vector<std::string>* labels = nullptr;
  if (scope == kAudioUnitScope_Output) {
    labels = &mOutputBusLabels;
  } else if (scope == kAudioUnitScope_Input) {
    if (element > 1) return kAudioUnitErr_InvalidElement;
    labels = &mInputBusLabels;
  } else {
    return kAudioUnitErr_InvalidScope;
  }
  if (element >= labels->size()) return kAudioUnitErr_InvalidElement;
  // r.size was set by the Report above to the size of one string reference. The string is made
  // only after this test, so a refused request creates nothing.
  if (r.capacity < r.size) return kAudioUnitErr_InvalidPropertyValue;
  au::Put(r.data, cfh::MakeString((*labels)[element].c_str()));
  return noErr;
}

// ------------------------------------------------------------------- set

// What the render path reads: a change of these waits for a render in
// progress on another thread and is refused from inside one on this thread.
bool PluginAU::TouchesRenderPath(AudioUnitPropertyID id) {
  // A property missing from this list is taken as one that rendering does not depend on, so
  // SetPropertyValue accepts it even from a render callback. Extend the list together with any new
  // setter that changes buses, buffers, callbacks or the rate.
  switch (id) {
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_StreamFormat:
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioUnitProperty_SetRenderCallback:
    case kAudioUnitProperty_HostCallbacks:
    case kPluginAUProperty_GainTrace:
      return true;
    default:
      return false;
  }
}

OSStatus PluginAU::SetPropertyValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    const void* data, UInt32 size) {
  constexpr OSStatus kBadValue = kAudioUnitErr_InvalidPropertyValue;
  // A render callback or notifier on the rendering thread.
  if (TouchesRenderPath(id) && mRenderGuard.RenderingHere()) return kAudioUnitErr_CannotDoInCurrentContext;
  switch (id) {
    case kAudioUnitProperty_ClassInfo: {
      // The host passes a reference to its property list, so the data is the pointer itself.
      // LoadClassInfo only reads the list and leaves the host's reference alone.
      CFPropertyListRef plist = nullptr;
      if (!Take(data, size, &plist)) return kBadValue;
      return LoadClassInfo(plist);
    }
    case kAudioUnitProperty_SampleRate: {
      Float64 rate = 0.0;
      if (!Take(data, size, &rate)) return kBadValue;
      return ChangeSampleRate(rate) ? noErr : kBadValue;
    }
    case kAudioUnitProperty_StreamFormat: {
      AudioStreamBasicDescription format;
      if (!Take(data, size, &format)) return kBadValue;
      return SetStreamFormat(scope, element, format);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      UInt32 frames = 0;
      if (!Take(data, size, &frames)) return kBadValue;
      // Tested while still unsigned, so the cast to int below cannot overflow: 65536 is accepted,
      // 65537 is refused. A failure after this point is answered as lack of memory, not as a bad
      // value.
      if (frames == 0 || frames > kMaxFramesLimit) return kBadValue;
      return ChangeMaxBlockSize(static_cast<int>(frames)) ? noErr : memFullErr;
    }
    case kAudioUnitProperty_BypassEffect: {
      UInt32 bypass = 0;
      if (!Take(data, size, &bypass)) return kBadValue;
      // Bypassed and active are kept opposite: a host value of 1, or any other nonzero value, sets
      // bypass and makes the plug-in inactive, and 0 does the reverse. The reset follows in both
      // cases.
      SetBypassed(bypass != 0);
      SetActive(bypass == 0);
      OnReset();
      return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
      AURenderCallbackStruct callback;
      if (!Take(data, size, &callback)) return kBadValue;
      return SetRenderCallback(scope, element, callback);
    }
    case kAudioUnitProperty_HostCallbacks: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
      HostCallbackInfo callbacks;
      if (!Take(data, size, &callbacks)) return kBadValue;
      // The whole record is replaced, so a callback the host leaves null in the new one no longer
      // applies, whatever the earlier record held.
      mHostCallbacks = callbacks;
      return noErr;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
      AUPreset preset;
      if (!Take(data, size, &preset)) return kBadValue;
      // Only the number is used. The name in the record belongs to the host and is neither read
      // nor released.
      RecallPreset(preset.presetNumber);
      return noErr;
    }
    case kAudioUnitProperty_OfflineRender: {
      UInt32 offline = 0;
      if (!Take(data, size, &offline)) return kBadValue;
      // Relaxed order is enough because the flag stands alone: no other data is published with it,
      // and IsOfflineRender reads it without a lock.
      mOffline.store(offline != 0, std::memory_order_relaxed);
      return noErr;
    }
    case kPluginAUProperty_GainTrace: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
      UInt32 on = 0;
      if (!Take(data, size, &on)) return kBadValue;
      // The value itself cannot be wrong, as any nonzero number means on; a failure is therefore
      // answered as lack of memory.
      return SetGainTraceEnabled(on != 0) ? noErr : memFullErr;
    }
    case kAudioUnitProperty_AUHostIdentifier: {
      AUHostIdentifier identifier;
      if (!Take(data, size, &identifier)) return kBadValue;
      return SetHostIdentifier(identifier);
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

// ------------------------------------------------------------- listeners

// Each listener runs without the plug-in lock held here: it is host code,
// which may call back into the unit, wait for another thread or take long,
// and nothing may wait behind it for the lock (see RenderGuard.h).  The next
// listener is found afresh by registration order after each call, so one that
// removes itself, or another, during the round neither skips a listener nor
// calls a removed one; those added during the round wait for the next.
void PluginAU::NotifyPropertyListeners(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
  // The serial the next registration would get, taken once, is the upper limit of this round. With
  // listeners 1, 2 and 3 it is 4; if listener 1 adds another, that one gets serial 4 and is not
  // below the limit. If listener 1 removes 2, the next search goes on to 3.
  std::uint64_t newest = 0;
  {
    std::lock_guard lock(Mutex());
    newest = mNextListenerSerial;
  }
  for (std::uint64_t after = 0;;) {
    PropertyListener listener{};
    {
      std::lock_guard lock(Mutex());
      // The list is in order of serial, so the first match is also the next listener due. Serials
      // start at 1, which lets after begin at 0.
      const auto next = std::find_if(mPropertyListeners.begin(), mPropertyListeners.end(),
                                     [&](const PropertyListener& l) {
                                       return l.serial > after && l.serial < newest && l.id == id && l.proc;
                                     });
      if (next == mPropertyListeners.end()) return;
      // A copy, because the list may change or move in memory as soon as the lock is released.
      listener = *next;
    }
    after = listener.serial;
    listener.proc(listener.context, mInstance, id, scope, element);
  }
}

// Takes no lock, so the caller must hold the plug-in lock. An ID and function already registered
// together are left as they are, with the first context. Appending with a rising serial keeps the
// list in the order NotifyPropertyListeners searches it.
void PluginAU::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* context) {
  for (const PropertyListener& listener : mPropertyListeners)
    if (listener.id == id && listener.proc == proc) return;
  mPropertyListeners.push_back({id, proc, context, mNextListenerSerial++});
}

void PluginAU::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      bool matchContext, void* context) {
  for (auto it = mPropertyListeners.begin(); it != mPropertyListeners.end(); ++it) {
    // AddPropertyListener admits an ID and function pair only once, so at most one entry can match
    // and the loop may stop after erasing it. matchContext false ignores the context; a pair that
    // is not found is no error.
    if (it->id == id && it->proc == proc && (!matchContext || it->context == context)) {
      mPropertyListeners.erase(it);
      return;
    }
  }
}

// The render path reads the notifier list without the plug-in lock.  A new
// list is built under the plug-in lock alone and swapped in under the render
// guard, so the audio thread never waits for an allocation; the old list is
// freed after the guard is released.  A list changed by someone else in
// between is rebuilt.
void PluginAU::AddRenderNotify(AURenderCallback proc, void* context) {
  for (;;) {
    // Declared before the locks and so destroyed after them: following the swap it holds the old
    // list, whose memory is freed when the guard is already open.
    std::vector<RenderNotifier> next;
    std::size_t seen = 0;
    {
      std::lock_guard lock(Mutex());
      // The copy and its version are read under one hold of the lock, so they belong together.
      // Unlike property listeners, a function registered twice is entered twice.
      next = mRenderNotifiers;
      seen = mRenderNotifiersVersion;
      next.push_back({proc, context});
    }
    std::scoped_lock lock(Mutex(), mRenderGuard);
    // Another thread may have swapped in its own list while no lock was held, and this copy would
    // undo that change. If version 3 was seen and it is now 4, the round starts again from the new
    // list.
    if (seen != mRenderNotifiersVersion) continue;
    mRenderNotifiers.swap(next);
    ++mRenderNotifiersVersion;
    return;
  }
}

void PluginAU::RemoveRenderNotify(AURenderCallback proc) {
  for (;;) {
    std::vector<RenderNotifier> next;
    std::size_t seen = 0;
    {
      std::lock_guard lock(Mutex());
      next = mRenderNotifiers;
      seen = mRenderNotifiersVersion;
    }
    // Only the function is compared, not the context, and one call removes just the first entry
    // with it.
    auto it = std::find_if(next.begin(), next.end(), [proc](const RenderNotifier& n) { return n.proc == proc; });
    // With nothing to remove, the call ends without taking the render guard, so it does not wait
    // for a render in progress.
    if (it == next.end()) return;
    next.erase(it);
    std::scoped_lock lock(Mutex(), mRenderGuard);
    if (seen != mRenderNotifiersVersion) continue;
    mRenderNotifiers.swap(next);
    ++mRenderNotifiersVersion;
    return;
  }
}

// ------------------------------------------------------------- parameters

OSStatus PluginAU::GetParamProc(void* plug, AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue* value) {
  (void)element;
  auto* self = static_cast<PluginAU*>(plug);
  if (!self) return paramErr;
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
  // The host can call this directly through the pointer it got from FastDispatch, so the function
  // must take the lock itself.
  std::lock_guard lock(self->Mutex());
  // Compared as unsigned before the cast to int, so an ID above the int range cannot pass as a
  // negative index.
  const Parameter* param = id < static_cast<UInt32>(self->NumParams()) ? self->GetParam(int(id)) : nullptr;
  if (!param) return kAudioUnitErr_InvalidParameter;
  if (!value) return paramErr;
  *value = static_cast<AudioUnitParameterValue>(param->Value());
  return noErr;
}

OSStatus PluginAU::SetParamProc(void* plug, AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffset) {
  (void)element;
  (void)bufferOffset;
  // plug is the instance's storage, which is the plug-in object itself. The buffer offset is not
  // used: the value is set at once and not at a frame within the next slice.
  auto* self = static_cast<PluginAU*>(plug);
  if (!self) return paramErr;
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
  // An id outside the list, or a value that is not a finite number.
  if (id >= static_cast<UInt32>(self->NumParams()) || !self->SetParameterFromHost(int(id), value))
    return kAudioUnitErr_InvalidParameter;
  return noErr;
}

OSStatus PluginAU::ScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
  // A null list is accepted when the count is 0, as there is nothing to read.
  if (!events && count > 0) return paramErr;
  for (UInt32 i = 0; i < count; ++i) {
    const AudioUnitParameterEvent& e = events[i];
    if (e.eventType != kParameterEvent_Immediate) continue;  // ramps are not supported
    const OSStatus status = SetParamProc(this, e.parameter, e.scope, e.element, e.eventValues.immediate.value,
                                         e.eventValues.immediate.bufferOffset);
    // The first failure ends the list, and events before it stay applied. If the second of three
    // has an unknown parameter, the first is set and the third is not.
    if (status != noErr) return status;
  }
  return noErr;
}

// --------------------------------------------------------------- state

OSStatus PluginAU::BuildClassInfo(CFPropertyListRef* out) {
  ComponentDescription description;
  std::memset(&description, 0, sizeof(description));
  // The codes are those the component is registered with; LoadClassInfo asks the same way and
  // compares, so state saved by another component is refused. Nothing has been created yet, so the
  // error return has nothing to release.
  const OSErr error = GetComponentInfo(reinterpret_cast<Component>(mInstance), &description, nullptr, nullptr,
                                       nullptr);
  if (error != noErr) return error;
  CFMutableDictionaryRef dictionary =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!dictionary) return coreFoundationUnknownErr;
  // LoadClassInfo refuses a dictionary unless version, type, subtype, manufacturer, name and data
  // are present with the types written here, so a key changed here must be changed there as well.
  cfh::SetSInt32(dictionary, CFSTR("version"), GetVersion(false));
  cfh::SetSInt32(dictionary, CFSTR("type"), static_cast<SInt32>(description.componentType));
  cfh::SetSInt32(dictionary, CFSTR("subtype"), static_cast<SInt32>(description.componentSubType));
  cfh::SetSInt32(dictionary, CFSTR("manufacturer"), static_cast<SInt32>(description.componentManufacturer));
  if (CFStringRef name = cfh::MakeString(PresetName(CurrentPresetIndex()))) {
    CFDictionarySetValue(dictionary, CFSTR("name"), name);
    // The dictionary holds its own reference from here on; the data below is treated the same way.
    CFRelease(name);
  }
  StateChunk chunk;
  // CFDataCreate copies the bytes, so the chunk may end with this function. When the state cannot
  // be saved, the dictionary goes out without the data key.
  if (SaveState(&chunk)) {
    if (CFDataRef data = CFDataCreate(nullptr, chunk.Bytes(), chunk.Size())) {
      CFDictionarySetValue(dictionary, CFSTR("data"), data);
      CFRelease(data);
    }
  }
  *out = dictionary;
  return noErr;
}

OSStatus PluginAU::LoadClassInfo(CFPropertyListRef plist) {
  constexpr OSStatus kBadValue = kAudioUnitErr_InvalidPropertyValue;
  // The null test must come first, since CFGetTypeID may not be called with null. Any other kind
  // of property list is refused before the casts below rely on its being a dictionary.
  if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) return kBadValue;
  ComponentDescription description;
  std::memset(&description, 0, sizeof(description));
  const OSErr error = GetComponentInfo(reinterpret_cast<Component>(mInstance), &description, nullptr, nullptr,
                                       nullptr);
  if (error != noErr) return error;

  // Everything is checked before anything changes: present, of the right
  // type, and naming this component.
  const auto dictionary = static_cast<CFDictionaryRef>(plist);
  const CFTypeID numberType = CFNumberGetTypeID();
  CFTypeRef version = cfh::GetTyped(dictionary, CFSTR("version"), numberType);
  CFTypeRef type = cfh::GetTyped(dictionary, CFSTR("type"), numberType);
  CFTypeRef subtype = cfh::GetTyped(dictionary, CFSTR("subtype"), numberType);
  CFTypeRef manufacturer = cfh::GetTyped(dictionary, CFSTR("manufacturer"), numberType);
  CFTypeRef name = cfh::GetTyped(dictionary, CFSTR("name"), CFStringGetTypeID());
  CFTypeRef data = cfh::GetTyped(dictionary, CFSTR("data"), CFDataGetTypeID());
  // GetTyped gives null for a missing key and for a value of another type, so one test covers
  // both. The version must be there, but its number is not compared.
  if (!version || !type || !subtype || !manufacturer || !name || !data) return kBadValue;
  // A number that only rounds or truncates to the code names another component.
  const auto names = [](CFTypeRef number, OSType expected) {
    UInt32 code = 0;
    return cfh::GetCode(static_cast<CFNumberRef>(number), &code) && code == expected;
  };
  if (!names(type, description.componentType) || !names(subtype, description.componentSubType) ||
      !names(manufacturer, description.componentManufacturer))
    return kBadValue;

  // A parameter block holds the values in index order.  One shorter than a
  // value per parameter must hold whole values (at least one): anything else
  // would restore nothing, or only part of a damaged block.  A longer one (a
  // later version's, with more parameters) loads the first values and ignores
  // the rest, whatever its length.
  const auto bytes = static_cast<CFDataRef>(data);
  CFIndex length = CFDataGetLength(bytes);
  constexpr CFIndex kValueSize = sizeof(double);
  // A plug-in that writes its own chunks decides for itself what a valid length is, an empty one
  // included; only the block of plain parameter values is checked here.
  if (!UsesStateChunks()) {
    // With three parameters a whole block is 24 bytes. A block of 16 restores the first two
    // values, 20 is refused because it ends inside a value, and 30 is cut to 24.
    const CFIndex whole = NumParams() * kValueSize;
    if (length <= 0 || (length < whole && length % kValueSize != 0)) return kBadValue;
    length = std::min(length, whole);
  }
  // Has to precede the cast to int32_t below, and comes after the cut above, so an overlong
  // parameter block is judged by the part that is used.
  if (length > StateChunk::kMaxSize) return kBadValue;
  StateChunk chunk;
  // PutBytes returns how many bytes it stored, and fewer than asked means the chunk could not
  // grow. An empty block skips the call and leaves the chunk empty.
  if (length > 0 && chunk.PutBytes(CFDataGetBytePtr(bytes), static_cast<int32_t>(length)) != length)
    return memFullErr;

  // At most 63 bytes of the name in UTF-8 are used to look for the preset.
  const std::string presetName = cfh::ToUTF8(static_cast<CFStringRef>(name)).substr(0, 63);
  // The preset comes first and the saved state last, so the values in the block win over whatever
  // recalling the preset sets.
  RecallPresetNamed(presetName.c_str());
  return RestoreState(chunk) ? noErr : kBadValue;
}
