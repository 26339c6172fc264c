// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/FactoryPresets.h"

#include <algorithm>
#include <cstring>

#include <CoreFoundation/CoreFoundation.h>

namespace {

// Reads a unit's factory presets, finds one by name, makes it current and describes presets by the
// parameters they move away from the defaults. Choosing a preset is a write followed by a read:
// the number the unit reports afterwards has to match the one asked for. The settings of a preset
// are found by choosing it and reading the parameters, so making the list changes the unit's state
// as it goes. Failures come back as false or null with a text in `reason`, and the request
// functions name the option concerned in `subject`.
std::string Status(const std::string& what, OSStatus status) {
  return what + " failed (status " + std::to_string(status) + ")";
}

std::string Utf8(CFStringRef string) {
  if (!string) return {};
  // The size is the worst case for the string's length plus a terminator. The line below keeps at
  // least one byte, so the conversion always has a buffer even if no size could be given.
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string text(static_cast<size_t>(std::max<CFIndex>(size, 1)), '\0');
  if (!CFStringGetCString(string, text.data(), static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8)) return {};
  // Cuts the worst-case buffer down to the text that was written, ending at the first zero byte.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Exact in single precision, so the shortest form that reads back the same.
std::string Number(float value) {
  char text[32];
  // Nine significant digits are enough to tell any two floats apart: 0.1f prints as 0.100000001,
  // while 0.5f prints as just 0.5.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// The parameter's text for the value where it has one ("on", "[digital]"),
// without surrounding spaces, else the number.
std::string SettingValue(const HostParameter& p, float value) {
  for (const ValueText& text : p.mTexts) {
    // The comparison is exact because texts belong to single values; a value between two named
    // ones is shown as a number.
    if (text.mValue != value) continue;
    if (std::string shown = Trim(text.mText); !shown.empty()) return shown;
  }
  return Number(value);
}

bool CurrentPresetNumber(AudioUnit unit, int32_t& number, std::string& reason) {
  AUPreset current{};
  UInt32 size = sizeof current;
  const OSStatus status =
      AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &current, &size);
  if (status != noErr) {
    reason = Status("reading the current preset", status);
    return false;
  }
  // The name comes back with a reference the caller owns. Only the number is needed, so the name
  // is released at once.
  if (current.presetName) CFRelease(current.presetName);
  number = current.presetNumber;
  return true;
}

bool Present(AudioUnit unit, const FactoryPreset& preset, std::string& reason) {
  CFStringRef name = CFStringCreateWithCString(nullptr, preset.mName.c_str(), kCFStringEncodingUTF8);
  AUPreset chosen{preset.mNumber, name};
  const OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                               &chosen, sizeof chosen);
  // The name was created here and is released on success and failure alike. It is null if the
  // preset's name could not be converted, hence the test.
  if (name) CFRelease(name);
  if (status != noErr) {
    reason = Status("choosing preset \"" + preset.mName + "\"", status);
    return false;
  }
  // The unit answers success whether or not it recalled the preset.
  int32_t number = -1;
  if (!CurrentPresetNumber(unit, number, reason)) return false;
  if (number != preset.mNumber) {
    reason = "the plug-in did not recall preset \"" + preset.mName + "\"";
    return false;
  }
  return true;
}

}  // namespace

bool ReadFactoryPresets(AudioUnit unit, std::vector<FactoryPreset>& out, std::string& reason) {
  out.clear();
  CFArrayRef array = nullptr;
  UInt32 size = sizeof array;
  const OSStatus status =
      AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &array, &size);
  // Success without an array counts as a failure too, so the loop below can rely on having one.
  if (status != noErr || !array) {
    reason = Status("reading the factory presets", status);
    return false;
  }
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
    // The entries are plain AUPreset records reached through the array, so number and name are
    // copied out before the array is released.
    if (preset) out.push_back({preset->presetNumber, Utf8(preset->presetName)});
  }
  CFRelease(array);
  return true;
}

// The result points into `presets` and is valid only while that vector lives unchanged.
const FactoryPreset* FindPreset(const std::vector<FactoryPreset>& presets, const std::string& name,
                                std::string& reason) {
  // The exact pass comes first so that presets differing only in case can each be chosen: with
  // "Warm" and "warm", either spelling finds its own, while "WARM" matches both in the second pass
  // and is refused.
  for (const FactoryPreset& preset : presets)
    if (preset.mName == name) return &preset;
  const FactoryPreset* found = nullptr;
  int matches = 0;
  for (const FactoryPreset& preset : presets) {
    if (SameText(preset.mName, name)) {
      found = &preset;
      ++matches;
    }
  }
  if (matches == 1) return found;
  if (presets.empty()) {
    reason = "the plug-in has no presets";
    return nullptr;
  }
  reason = "no such preset; the presets are ";
  for (size_t i = 0; i < presets.size(); ++i) reason += (i ? ", \"" : "\"") + presets[i].mName + "\"";
  return nullptr;
}

bool PresentPreset(AudioUnit unit, const std::string& name, std::string& reason) {
  std::vector<FactoryPreset> presets;
  if (!ReadFactoryPresets(unit, presets, reason)) return false;
  const FactoryPreset* preset = FindPreset(presets, name, reason);
  return preset && Present(unit, *preset, reason);
}

bool ChangedSettings(AudioUnit unit, const std::vector<HostParameter>& parameters,
                     std::vector<ParameterSetting>& out, std::string& reason) {
  out.clear();
  for (const HostParameter& p : parameters) {
    AudioUnitParameterValue value = 0;
    const OSStatus status = AudioUnitGetParameter(unit, p.mId, kAudioUnitScope_Global, 0, &value);
    if (status != noErr) {
      reason = Status("reading parameter " + std::to_string(p.mId), status);
      return false;
    }
    // Compared exactly, so a parameter is left out only when it holds precisely its default.
    if (value != p.mDefault) out.push_back({p.mId, value});
  }
  return true;
}

bool ListPresets(AudioUnit unit, const std::vector<HostParameter>& parameters, std::string& text,
                 std::string& reason) {
  std::vector<FactoryPreset> presets;
  if (!ReadFactoryPresets(unit, presets, reason)) return false;
  text = presets.empty() ? "The plug-in has no presets.\n" : "Presets (--preset NAME) and the settings they make:\n";
  for (const FactoryPreset& preset : presets) {
    // The preset has to be current before its settings can be read. An early return leaves the
    // unit at the last preset chosen.
    if (!Present(unit, preset, reason)) return false;
    std::vector<ParameterSetting> changed;
    if (!ChangedSettings(unit, parameters, changed, reason)) return false;
    std::string settings;
    for (const ParameterSetting& setting : changed) {
      // Looks the id up again for the name and value texts. The quotes keep a setting whose name
      // has spaces together as one argument.
      for (const HostParameter& p : parameters)
        if (p.mId == setting.mId) settings += " \"" + p.mName + "=" + SettingValue(p, setting.mValue) + "\"";
    }
    text += "  " + preset.mName + (settings.empty() ? "" : ":" + settings) + "\n";
  }
  // Puts the unit on the first preset, as the loop ended on the last; an empty list has no front()
  // to choose.
  return presets.empty() || Present(unit, presets.front(), reason);
}

bool CheckPresetRequest(const PresetRequest& request, AudioUnit unit, std::string& subject, std::string& reason) {
  if (request.mName.empty()) return true;
  std::vector<FactoryPreset> presets;
  subject.clear();
  // Here `reason` is filled and `subject` stays empty although the result is true, so callers must
  // go by the result.
  if (!ReadFactoryPresets(unit, presets, reason)) return true;  // the run says so when it applies the preset
  subject = "--preset " + request.mName;
  return FindPreset(presets, request.mName, reason) != nullptr;
}

bool ApplyPresetRequest(const PresetRequest& request, AudioUnit unit, std::string& subject, std::string& reason) {
  if (request.mName.empty()) return true;
  subject = "--preset " + request.mName;
  return PresentPreset(unit, request.mName, reason);
}
