// The property protocol, the parameter functions and the stored state.
//
// Host buffers are checked before anything is written: a Get whose buffer is
// missing or smaller than the property's size, and a Set whose data is
// missing or shorter than the property's record, are refused with
// kAudioUnitErr_InvalidPropertyValue and touch nothing.  Records are copied
// in and out with memcpy, so host buffers need no particular alignment.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "host_au/CFHelpers.h"
#include "host_au/PluginAU.h"

namespace {

// The first system version whose hosts take the editor as a Cocoa view.
constexpr int kCocoaViewOSVersion = 0x1050;

// Reports the property's size and writability.  True when its data must now
// be written: not an info request and the host's buffer holds size bytes.
// Otherwise status is set (noErr for info and for an empty answer, which needs
// no buffer; a refusal for a missing or short buffer).
struct Answer {
  template <typename Request>
  static bool Begin(Request& r, UInt32 size, bool writable, OSStatus* status) {
    r.size = size;
    r.writable = writable;
    r.reported = true;
    if (r.info) {
      *status = noErr;
      return false;
    }
    if (size == 0) {
      *status = noErr;
      return false;
    }
    if (!r.data || r.capacity < size) {
      *status = kAudioUnitErr_InvalidPropertyValue;
      return false;
    }
    *status = noErr;
    return true;
  }
};

template <typename T>
void Put(void* data, const T& value) {
  std::memcpy(data, &value, sizeof(T));
}

template <typename T>
bool Take(const void* data, UInt32 size, T* value) {
  if (!data || size < sizeof(T)) return false;
  std::memcpy(value, data, sizeof(T));
  return true;
}

// The number a parameter text starts with, read the same way whatever locale
// the host has set: optional blanks and sign, decimal digits with '.' as the
// point and an optional exponent; the rest of the text is ignored.  Anything
// else (no digits, hexadecimal, "inf", "nan") reads as 0.  The result fits a
// Float32: larger magnitudes become the largest Float32, too small ones 0.
double ReadDecimal(const std::string& text) {
  const char* p = text.c_str();
  const char* const end = p + text.size();
  while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (p == end || !(isDigit(*p) || (*p == '.' && p + 1 != end && isDigit(p[1])))) return 0.0;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Beyond double's range: too small when the exponent is negative.
    const char* e = std::find_if(p, stop, [](char c) { return c == 'e' || c == 'E'; });
    value = e != stop && e + 1 != stop && e[1] == '-' ? 0.0 : std::numeric_limits<Float32>::max();
  } else if (error != std::errc()) {
    return 0.0;
  }
  value = std::min(value, double(std::numeric_limits<Float32>::max()));
  return negative ? -value : value;
}

// The text, cut to at most limit bytes.
std::string Cut(const char* text, std::size_t limit) { return std::string(text, strnlen(text, limit)); }

// ---- FactoryPresets: counted presets in an array with callbacks ----

struct CountedPreset {
  AUPreset preset;  // first, so the host reads the array's values as AUPreset
  CFAllocatorRef allocator;
  std::atomic<CFIndex> retainCount;
};

const void* RetainPreset(CFAllocatorRef, const void* value) {
  auto* counted = static_cast<CountedPreset*>(const_cast<void*>(value));
  counted->retainCount.fetch_add(1, std::memory_order_relaxed);
  if (counted->preset.presetName) CFRetain(counted->preset.presetName);
  return value;
}

void ReleasePreset(CFAllocatorRef, const void* value) {
  auto* counted = static_cast<CountedPreset*>(const_cast<void*>(value));
  if (counted->preset.presetName) CFRelease(counted->preset.presetName);
  if (counted->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    CFAllocatorRef allocator = counted->allocator;
    counted->~CountedPreset();
    std::memset(static_cast<void*>(counted), 0, sizeof(CountedPreset));
    CFAllocatorDeallocate(allocator, counted);
  }
}

CFStringRef DescribePreset(const void* value) {
  const auto* counted = static_cast<const CountedPreset*>(value);
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("AUPreset:\npreset number = %d\npreset name = %@"),
                                  static_cast<int>(counted->preset.presetNumber), counted->preset.presetName);
}

Boolean PresetsEqual(const void* a, const void* b) {
  const auto* pa = static_cast<const CountedPreset*>(a);
  const auto* pb = static_cast<const CountedPreset*>(b);
  if (pa->preset.presetNumber != pb->preset.presetNumber) return false;
  if (!pa->preset.presetName || !pb->preset.presetName) return pa->preset.presetName == pb->preset.presetName;
  return CFEqual(pa->preset.presetName, pb->preset.presetName);
}

const CFArrayCallBacks kPresetCallBacks = {0, RetainPreset, ReleasePreset, DescribePreset, PresetsEqual};

// A counted preset made with the allocator, holding one reference.
CountedPreset* NewCountedPreset(CFAllocatorRef allocator, SInt32 number, const char* name) {
  void* memory = CFAllocatorAllocate(allocator, sizeof(CountedPreset), 0);
  if (!memory) return nullptr;
  auto* counted = new (memory) CountedPreset;
  counted->preset.presetNumber = number;
  counted->preset.presetName = cfh::MakeString(name);
  counted->allocator = allocator;
  counted->retainCount.store(1, std::memory_order_relaxed);
  return counted;
}

}  // namespace

// ------------------------------------------------------------------- get

OSStatus PluginAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               PropertyRequest& r) {
  const bool global = scope == kAudioUnitScope_Global;
  const auto numParams = static_cast<UInt32>(NumParams());
  OSStatus status = noErr;
  switch (id) {
    case kAudioUnitProperty_ClassInfo: {
      if (!Answer::Begin(r, sizeof(CFPropertyListRef), true, &status)) return status;
      CFPropertyListRef plist = nullptr;
      status = BuildClassInfo(&plist);
      if (status == noErr) Put(r.data, plist);
      return status;
    }
    case kAudioUnitProperty_MakeConnection:
      if (!global && scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidProperty;
      r.size = sizeof(AudioUnitConnection);
      r.writable = true;
      r.reported = true;
      return noErr;
    case kAudioUnitProperty_SampleRate:
      if (!Answer::Begin(r, sizeof(Float64), true, &status)) return status;
      Put<Float64>(r.data, SampleRate());
      return noErr;
    case kAudioUnitProperty_ParameterList: {
      const UInt32 size = global ? UInt32(sizeof(AudioUnitParameterID)) * numParams : 0;
      if (!Answer::Begin(r, size, false, &status)) return status;
      for (UInt32 i = 0; i < numParams && global; ++i)
        Put<AudioUnitParameterID>(static_cast<char*>(r.data) + i * sizeof(AudioUnitParameterID), i);
      return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
      if (!global) return kAudioUnitErr_InvalidProperty;
      if (element >= numParams) return kAudioUnitErr_InvalidElement;
      if (!Answer::Begin(r, sizeof(AudioUnitParameterInfo), false, &status)) return status;
      AudioUnitParameterInfo info;
      status = GetParameterInfo(element, &info);
      if (status == noErr) Put(r.data, info);
      return status;
    }
    case kAudioUnitProperty_FastDispatch: {
      if (element != kAudioUnitRenderSelect && element != kAudioUnitSetParameterSelect &&
          element != kAudioUnitGetParameterSelect)
        return kAudioUnitErr_InvalidElement;
      if (!Answer::Begin(r, sizeof(void*), false, &status)) return status;
      if (element == kAudioUnitRenderSelect) Put<AudioUnitRenderProc>(r.data, &PluginAU::RenderProc);
      if (element == kAudioUnitSetParameterSelect) Put<AudioUnitSetParameterProc>(r.data, &PluginAU::SetParamProc);
      if (element == kAudioUnitGetParameterSelect) Put<AudioUnitGetParameterProc>(r.data, &PluginAU::GetParamProc);
      return noErr;
    }
    case kAudioUnitProperty_StreamFormat:
      return GetStreamFormat(scope, element, r);
    case kAudioUnitProperty_ElementCount: {
      if (!Answer::Begin(r, sizeof(UInt32), false, &status)) return status;
      UInt32 count = 0;
      if (global) count = 1;
      if (scope == kAudioUnitScope_Input) count = static_cast<UInt32>(mInBuses.size());
      if (scope == kAudioUnitScope_Output) count = static_cast<UInt32>(mOutBuses.size());
      Put(r.data, count);
      return noErr;
    }
    case kAudioUnitProperty_Latency:
      if (!global) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(Float64), false, &status)) return status;
      Put<Float64>(r.data, Latency() / SampleRate());
      return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
      if (!global) return kAudioUnitErr_InvalidProperty;
      const auto& configs = ChannelConfigurations();
      if (!Answer::Begin(r, UInt32(sizeof(AUChannelInfo) * configs.size()), false, &status)) return status;
      for (std::size_t i = 0; i < configs.size(); ++i) {
        const AUChannelInfo info = {static_cast<SInt16>(configs[i].inputs), static_cast<SInt16>(configs[i].outputs)};
        Put(static_cast<char*>(r.data) + i * sizeof(AUChannelInfo), info);
      }
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      if (!global) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(UInt32), true, &status)) return status;
      Put(r.data, static_cast<UInt32>(BlockSize()));
      return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
      if (!global) return kAudioUnitErr_InvalidProperty;
      if (element >= numParams) return kAudioUnitErr_InvalidElement;
      if (GetParam(static_cast<int>(element))->DisplayTextCount() == 0) {
        r.size = 0;
        r.writable = false;
        r.reported = true;
        return kAudioUnitErr_InvalidProperty;
      }
      if (!Answer::Begin(r, sizeof(CFArrayRef), false, &status)) return status;
      CFArrayRef array = nullptr;
      status = ValueStrings(element, &array);
      if (status == noErr) Put(r.data, array);
      return status;
    }
    case kAudioUnitProperty_GetUIComponentList: {
      if (!Editor()) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(ComponentDescription), false, &status)) return status;
      const ComponentDescription view = {kAudioUnitCarbonViewComponentType, static_cast<OSType>(UniqueID()),
                                         static_cast<OSType>(ManufacturerID()), 0, 0};
      Put(r.data, view);
      return noErr;
    }
    case kAudioUnitProperty_AudioChannelLayout:
      return kAudioUnitErr_InvalidPropertyValue;
    case kAudioUnitProperty_TailTime:
      if (!global) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(Float64), TailSize() > 0, &status)) return status;
      Put<Float64>(r.data, TailSize() / SampleRate());
      return noErr;
    case kAudioUnitProperty_BypassEffect:
      if (!global) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(UInt32), true, &status)) return status;
      Put<UInt32>(r.data, IsBypassed() ? 1 : 0);
      return noErr;
    case kAudioUnitProperty_LastRenderError:
      if (!global) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(OSStatus), false, &status)) return status;
      Put<OSStatus>(r.data, noErr);
      return noErr;
    case kAudioUnitProperty_SetRenderCallback:
      if ((!global && scope != kAudioUnitScope_Input) || element >= mInBuses.size())
        return kAudioUnitErr_InvalidProperty;
      r.size = sizeof(AURenderCallbackStruct);
      r.writable = true;
      r.reported = true;
      return noErr;
    case kAudioUnitProperty_FactoryPresets: {
      if (!Answer::Begin(r, sizeof(CFArrayRef), false, &status)) return status;
      CFArrayRef array = nullptr;
      status = FactoryPresets(&array);
      if (status == noErr) Put(r.data, array);
      return status;
    }
    case kAudioUnitProperty_HostCallbacks:
      if (!global) return kAudioUnitErr_InvalidProperty;
      r.size = sizeof(HostCallbackInfo);
      r.writable = true;
      r.reported = true;
      return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
      if (!Answer::Begin(r, sizeof(AUPreset), true, &status)) return status;
      const AUPreset preset = {CurrentPresetIndex(), cfh::MakeString(PresetName(CurrentPresetIndex()))};
      Put(r.data, preset);
      return noErr;
    }
    case kAudioUnitProperty_ElementName:
      return GetElementName(scope, element, r);
    case kAudioUnitProperty_CocoaUI: {
      if (!Editor() || Editor()->GetUserOSVersion() < kCocoaViewOSVersion) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(AudioUnitCocoaViewInfo), false, &status)) return status;
      AudioUnitCocoaViewInfo info;
      status = CocoaUI(&info);
      if (status == noErr) Put(r.data, info);
      return status;
    }
    case kAudioUnitProperty_SupportedChannelLayoutTags: {
      const bool inScope = scope == kAudioUnitScope_Output || (scope == kAudioUnitScope_Input && !mInBuses.empty());
      if (!IsInstrument() || mOutBuses.size() < 2 || !inScope) return kAudioUnitErr_InvalidProperty;
      if (element >= mOutBuses.size()) return kAudioUnitErr_InvalidElement;
      if (!Answer::Begin(r, sizeof(AudioChannelLayoutTag), true, &status)) return status;
      const int channels = mOutBuses[element].pluginChannels;
      AudioChannelLayoutTag tag = kAudioChannelLayoutTag_Unknown;
      if (channels == 1) tag = kAudioChannelLayoutTag_Mono;
      if (channels == 2) tag = kAudioChannelLayoutTag_Stereo;
      Put(r.data, tag);
      return noErr;
    }
    // The four parameter-text properties carry their request in the data: an
    // info request, another scope or no data at all is answered with success
    // and nothing done, as hosts expect.
    case kAudioUnitProperty_ParameterStringFromValue:
    case kAudioUnitProperty_ParameterValueFromString:
    case kAudioUnitProperty_ParameterIDName:
    case kAudioUnitProperty_ParameterClumpName: {
      const bool nameInfo = id == kAudioUnitProperty_ParameterIDName || id == kAudioUnitProperty_ParameterClumpName;
      const UInt32 size = nameInfo ? sizeof(AudioUnitParameterNameInfo) : sizeof(AudioUnitParameterStringFromValue);
      r.size = size;
      r.writable = false;
      r.reported = true;
      if (!global || r.info || !r.data) return noErr;
      if (r.capacity < size) return kAudioUnitErr_InvalidPropertyValue;
      if (id == kAudioUnitProperty_ParameterStringFromValue) {
        AudioUnitParameterStringFromValue request;
        std::memcpy(&request, r.data, sizeof(request));
        status = StringFromValue(&request);
        if (status == noErr) Put(r.data, request);
      } else if (id == kAudioUnitProperty_ParameterValueFromString) {
        AudioUnitParameterValueFromString request;
        std::memcpy(&request, r.data, sizeof(request));
        status = ValueFromString(&request);
        if (status == noErr) Put(r.data, request);
      } else {
        AudioUnitParameterNameInfo request;
        std::memcpy(&request, r.data, sizeof(request));
        status = id == kAudioUnitProperty_ParameterIDName ? ParameterIDName(&request) : ClumpName(&request);
        if (status == noErr) Put(r.data, request);
      }
      return status;
    }
    case kMusicDeviceProperty_InstrumentCount:
      if (!global || !IsInstrument()) return kAudioUnitErr_InvalidProperty;
      if (!Answer::Begin(r, sizeof(UInt32), false, &status)) return status;
      Put<UInt32>(r.data, 1);
      return noErr;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus PluginAU::GetParameterInfo(AudioUnitElement element, AudioUnitParameterInfo* info) {
  const Parameter* param = GetParam(static_cast<int>(element));
  std::memset(info, 0, sizeof(*info));
  const std::string name = Cut(param->Name(), sizeof(info->name) - 1);
  std::memcpy(info->name, name.data(), name.size());
  info->cfNameString = cfh::MakeString(param->Name());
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
    info->flags |= kAudioUnitParameterFlag_HasClump;
    info->clumpID = static_cast<UInt32>(ClumpIndexFor(param->Group()));
  }
  return noErr;
}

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
  const Parameter* param = GetParam(static_cast<int>(std::min<UInt32>(request->inParamID, INT32_MAX)));
  if (!param) return kAudioUnitErr_InvalidParameter;
  // Without a value the parameter's current value is described.
  const double value = request->inValue ? double(*request->inValue) : param->Value();
  if (!std::isfinite(value)) return kAudioUnitErr_InvalidParameter;
  char text[32];
  param->FormatValue(value, true, text, sizeof(text));
  request->outString = cfh::MakeString(text);
  return noErr;
}

OSStatus PluginAU::ValueFromString(AudioUnitParameterValueFromString* request) {
  const Parameter* param = GetParam(static_cast<int>(std::min<UInt32>(request->inParamID, INT32_MAX)));
  if (!param) return kAudioUnitErr_InvalidParameter;
  if (!request->inString) return noErr;
  const std::string text = cfh::ToUTF8(request->inString);
  if (param->DisplayTextCount() == 0) {
    double value = ReadDecimal(text);
    if (param->NegateDisplay()) value = -value;
    request->outValue = static_cast<Float32>(value);
  } else {
    double value = 0.0;
    if (param->ValueForText(text.c_str(), &value)) request->outValue = static_cast<Float32>(value);
  }
  return noErr;
}

OSStatus PluginAU::ParameterIDName(AudioUnitParameterNameInfo* request) {
  const Parameter* param = GetParam(static_cast<int>(std::min<UInt32>(request->inID, INT32_MAX)));
  if (!param) return kAudioUnitErr_InvalidParameter;
  std::size_t limit = Parameter::kTextSize - 1;
  // Only a length the host actually gives cuts the name; -1 (and any other
  // negative length) asks for the full name.
  if (request->inDesiredLength >= 0) limit = std::min<std::size_t>(limit, std::size_t(request->inDesiredLength));
  request->outName = cfh::MakeString(Cut(param->Name(), limit).c_str());
  return noErr;
}

OSStatus PluginAU::ClumpName(AudioUnitParameterNameInfo* request) {
  if (mClumpNames.empty()) mClumpNames = ParamGroups();
  if (request->inID < 1 || request->inID > mClumpNames.size()) return kAudioUnitErr_PropertyNotInUse;
  request->outName = cfh::MakeString(mClumpNames[request->inID - 1].c_str());
  return noErr;
}

OSStatus PluginAU::ValueStrings(AudioUnitElement element, CFArrayRef* out) {
  const Parameter* param = GetParam(static_cast<int>(element));
  const int count = param->DisplayTextCount();
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, count, &kCFTypeArrayCallBacks);
  if (!array) return coreFoundationUnknownErr;
  for (int j = 0; j < count; ++j) {
    CFStringRef text = cfh::MakeString(param->DisplayTextFor(j));
    if (!text) continue;
    CFArrayAppendValue(array, text);
    CFRelease(text);
  }
  *out = array;
  return noErr;
}

OSStatus PluginAU::FactoryPresets(CFArrayRef* out) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, PresetCount(), &kPresetCallBacks);
  if (!array) return coreFoundationUnknownErr;
  CFAllocatorRef allocator = CFGetAllocator(array);
  for (int i = 0; i < PresetCount(); ++i) {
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
  CFBundleRef bundle = identifier ? CFBundleGetBundleWithIdentifier(identifier) : nullptr;
  if (identifier) CFRelease(identifier);
  CFURLRef url = bundle ? CFBundleCopyBundleURL(bundle) : nullptr;
  if (!url) return kAudioUnitErr_InvalidProperty;
  info->mCocoaAUViewBundleLocation = url;
  info->mCocoaAUViewClass[0] = cfh::MakeString(mCreationRecord.cocoaViewClass.c_str());
  return noErr;
}

OSStatus PluginAU::GetElementName(AudioUnitScope scope, AudioUnitElement element, PropertyRequest& r) {
  r.size = sizeof(CFStringRef);
  r.writable = false;
  r.reported = true;
  if (r.info || !r.data) return kAudioUnitErr_InvalidProperty;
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
  if (r.capacity < r.size) return kAudioUnitErr_InvalidPropertyValue;
  Put(r.data, cfh::MakeString((*labels)[element].c_str()));
  return noErr;
}

// ------------------------------------------------------------------- set

// What the render path reads: a change of these waits for a render in
// progress on another thread and is refused from inside one on this thread.
bool PluginAU::TouchesRenderPath(AudioUnitPropertyID id) {
  switch (id) {
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_StreamFormat:
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioUnitProperty_SetRenderCallback:
    case kAudioUnitProperty_HostCallbacks:
      return true;
    default:
      return false;
  }
}

OSStatus PluginAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* data, UInt32 size) {
  NotifyPropertyListeners(id, scope, 0);
  return SetPropertyValue(id, scope, element, data, size);
}

OSStatus PluginAU::SetPropertyValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    const void* data, UInt32 size) {
  constexpr OSStatus kBadValue = kAudioUnitErr_InvalidPropertyValue;
  // A render callback or notifier on the rendering thread.
  if (TouchesRenderPath(id) && mRenderGuard.RenderingHere()) return kAudioUnitErr_CannotDoInCurrentContext;
  switch (id) {
    case kAudioUnitProperty_ClassInfo: {
      CFPropertyListRef plist = nullptr;
      if (!Take(data, size, &plist)) return kBadValue;
      return LoadClassInfo(plist);
    }
    case kAudioUnitProperty_MakeConnection: {
      AudioUnitConnection connection;
      if (!Take(data, size, &connection)) return kBadValue;
      return SetConnection(scope, connection);
    }
    case kAudioUnitProperty_SampleRate: {
      Float64 rate = 0.0;
      if (!Take(data, size, &rate)) return kBadValue;
      // A rate of zero, a negative one or a non-number would make every time
      // constant of the plug-in meaningless.
      if (!(std::isfinite(rate) && rate > 0.0)) return kBadValue;
      SetSamplingRate(rate);
      OnReset();
      return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
      AudioStreamBasicDescription format;
      if (!Take(data, size, &format)) return kBadValue;
      return SetStreamFormat(scope, element, format);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      UInt32 frames = 0;
      if (!Take(data, size, &frames)) return kBadValue;
      if (frames == 0 || frames > kMaxFramesLimit) return kBadValue;
      SetMaxBlockSize(static_cast<int>(frames));
      if (mMaxFrames != static_cast<int>(frames)) return memFullErr;
      OnReset();
      return noErr;
    }
    case kAudioUnitProperty_BypassEffect: {
      UInt32 bypass = 0;
      if (!Take(data, size, &bypass)) return kBadValue;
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
      mHostCallbacks = callbacks;
      return noErr;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
      AUPreset preset;
      if (!Take(data, size, &preset)) return kBadValue;
      RecallPreset(preset.presetNumber);
      return noErr;
    }
    case kAudioUnitProperty_OfflineRender: {
      UInt32 offline = 0;
      if (!Take(data, size, &offline)) return kBadValue;
      mOffline.store(offline != 0, std::memory_order_relaxed);
      return noErr;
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

void PluginAU::NotifyPropertyListeners(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
  std::lock_guard lock(Mutex());
  // By index, re-reading the size: a listener may add or remove listeners.
  for (std::size_t i = 0; i < mPropertyListeners.size(); ++i) {
    const PropertyListener listener = mPropertyListeners[i];
    if (listener.id == id && listener.proc) listener.proc(listener.context, mInstance, id, scope, element);
  }
}

void PluginAU::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* context) {
  for (const PropertyListener& listener : mPropertyListeners)
    if (listener.id == id && listener.proc == proc) return;
  mPropertyListeners.push_back({id, proc, context});
}

void PluginAU::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      bool matchContext, void* context) {
  for (auto it = mPropertyListeners.begin(); it != mPropertyListeners.end(); ++it) {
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
    std::vector<RenderNotifier> next;
    std::size_t seen = 0;
    {
      std::lock_guard lock(Mutex());
      next = mRenderNotifiers;
      seen = mRenderNotifiersVersion;
      next.push_back({proc, context});
    }
    std::scoped_lock lock(Mutex(), mRenderGuard);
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
    auto it = std::find_if(next.begin(), next.end(), [proc](const RenderNotifier& n) { return n.proc == proc; });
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
  std::lock_guard lock(self->Mutex());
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
  auto* self = static_cast<PluginAU*>(plug);
  if (!self) return paramErr;
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
  std::lock_guard lock(self->Mutex());
  Parameter* param = id < static_cast<UInt32>(self->NumParams()) ? self->GetParam(int(id)) : nullptr;
  if (!param) return kAudioUnitErr_InvalidParameter;
  if (!std::isfinite(value)) return kAudioUnitErr_InvalidParameter;
  param->SetValue(value);
  if (PluginEditor* editor = self->Editor()) editor->UpdateParameterControls(int(id), value, false);
  self->OnParameterChange(int(id));
  return noErr;
}

OSStatus PluginAU::ScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
  if (!events && count > 0) return paramErr;
  for (UInt32 i = 0; i < count; ++i) {
    const AudioUnitParameterEvent& e = events[i];
    if (e.eventType != kParameterEvent_Immediate) continue;  // ramps are not supported
    const OSStatus status = SetParamProc(this, e.parameter, e.scope, e.element, e.eventValues.immediate.value,
                                         e.eventValues.immediate.bufferOffset);
    if (status != noErr) return status;
  }
  return noErr;
}

// --------------------------------------------------------------- state

OSStatus PluginAU::BuildClassInfo(CFPropertyListRef* out) {
  ComponentDescription description;
  std::memset(&description, 0, sizeof(description));
  const OSErr error = GetComponentInfo(reinterpret_cast<Component>(mInstance), &description, nullptr, nullptr,
                                       nullptr);
  if (error != noErr) return error;
  CFMutableDictionaryRef dictionary =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!dictionary) return coreFoundationUnknownErr;
  cfh::SetSInt32(dictionary, CFSTR("version"), GetVersion(false));
  cfh::SetSInt32(dictionary, CFSTR("type"), static_cast<SInt32>(description.componentType));
  cfh::SetSInt32(dictionary, CFSTR("subtype"), static_cast<SInt32>(description.componentSubType));
  cfh::SetSInt32(dictionary, CFSTR("manufacturer"), static_cast<SInt32>(description.componentManufacturer));
  if (CFStringRef name = cfh::MakeString(PresetName(CurrentPresetIndex()))) {
    CFDictionarySetValue(dictionary, CFSTR("name"), name);
    CFRelease(name);
  }
  StateChunk chunk;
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
  if (!version || !type || !subtype || !manufacturer || !name || !data) return kBadValue;
  auto code = [](CFTypeRef number) {
    SInt32 value = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &value);
    return static_cast<OSType>(value);
  };
  if (code(type) != description.componentType || code(subtype) != description.componentSubType ||
      code(manufacturer) != description.componentManufacturer)
    return kBadValue;

  const std::string presetName = cfh::ToUTF8(static_cast<CFStringRef>(name)).substr(0, 63);
  RecallPresetNamed(presetName.c_str());

  StateChunk chunk;
  const auto bytes = static_cast<CFDataRef>(data);
  const CFIndex length = CFDataGetLength(bytes);
  if (length > StateChunk::kMaxSize) return kBadValue;
  if (length > 0 && chunk.PutBytes(CFDataGetBytePtr(bytes), static_cast<int32_t>(length)) != length)
    return memFullErr;
  // A short block still loads what it holds (the base reports -1 then).
  if (LoadState(chunk, 0) == 0) return kBadValue;
  RefreshEditorValues();
  return noErr;
}
