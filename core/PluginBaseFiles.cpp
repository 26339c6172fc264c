// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Text dumps of presets, and preset (fxp) and bank (fxb) files.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/PluginBase.h"
#include "platform/files/SafeOutput.h"
#include "state/Base64.h"
#include "state/FxFile.h"

namespace {

bool WriteText(const char* fileName, const std::string& text) {
  if (!fileName || !*fileName) return false;
  std::string reason;
  return files::WriteFileSafely(fileName, text, reason);
}

std::string BlobLine(const std::string& name, const StateChunk& state) {
  std::string line = "MakePresetFromBlob(\"" + name + "\", \"";
  line += Base64Encode(state.Bytes(), static_cast<std::size_t>(state.Size()));
  line += "\", " + std::to_string(state.Size()) + ");\n";
  return line;
}

std::string ValueText(const Parameter& param) {
  const double value = param.Value();
  char text[64];
  switch (param.GetType()) {
    case Parameter::TypeBool:
      return value >= 0.5 ? "true" : "false";
    case Parameter::TypeInt:
    case Parameter::TypeEnum:
      std::snprintf(text, sizeof text, "%d",
                    static_cast<int>(std::trunc(std::clamp(value, static_cast<double>(INT_MIN),
                                                           static_cast<double>(INT_MAX)))));
      return text;
    default:
      std::snprintf(text, sizeof text, "%.6f", value);
      return text;
  }
}

// A normalised value read from a file.  Positions outside 0..1 are not
// meaningful and one below 0 would set the parameter below its minimum, so
// the file's value is held within 0..1 first.
void SetFromFileValue(Parameter& param, float position) {
  param.SetFromNormalized(std::clamp(static_cast<double>(position), 0.0, 1.0));
}

}  // namespace

// ---- Keeping everything a failed load could touch ----

PluginBase::SavedState PluginBase::CaptureState() const {
  SavedState saved;
  for (const auto& preset : mPresets) saved.presets.push_back(*preset);
  saved.currentPreset = mCurrentPreset;
  for (const auto& param : mParams) saved.values.push_back(param->Value());
  return saved;
}

void PluginBase::RestoreState(const SavedState& saved) {
  for (std::size_t i = 0; i < mPresets.size() && i < saved.presets.size(); ++i)
    *mPresets[i] = saved.presets[i];
  mCurrentPreset = saved.currentPreset;
  for (std::size_t i = 0; i < mParams.size() && i < saved.values.size(); ++i)
    mParams[i]->SetValue(saved.values[i]);
  NotifyAllParameters();
  RefreshEditorValues();
}

void PluginBase::ReloadCurrentPreset() {
  // Without a current preset to reload, the plug-in and the editor still
  // have to follow the values just set.
  if (!RecallPreset(mCurrentPreset)) {
    NotifyAllParameters();
    RefreshEditorValues();
  }
}

// ---- Text dumps ----

// The writers below build the file's content under the plug-in lock and write
// it after releasing the lock, so a slow disk never holds up processing.

bool PluginBase::DumpPresetSrcCode(const char* fileName, const char* const* paramIdentifiers) {
  std::string text;
  {
    std::lock_guard lock(mMutex);
    text = "  MakePresetFromNamedParams(\"name\", " + std::to_string(NumParams());
    for (int i = 0; i < NumParams(); ++i) {
      const char* identifier = paramIdentifiers ? paramIdentifiers[i] : nullptr;
      text += ",\n    ";
      text += identifier ? identifier : std::to_string(i);
      text += ", " + ValueText(*mParams[i]);
    }
    text += ");\n";
  }
  return WriteText(fileName, text);
}

bool PluginBase::DumpPresetBlob(const char* fileName) {
  const Preset* preset = GetPreset(mCurrentPreset);
  if (!preset) return false;
  return WriteText(fileName, BlobLine("name", preset->state));
}

bool PluginBase::DumpAllPresetsBlob(const char* fileName) {
  std::string text;
  for (const auto& preset : mPresets) text += BlobLine(preset->name, preset->state);
  return WriteText(fileName, text);
}

// ---- Preset and bank files ----

bool PluginBase::SaveProgramAsFXP(const char* fileName) {
  if (!fileName || !*fileName) return false;
  std::vector<uint8_t> bytes;
  {
    std::lock_guard lock(mMutex);
    const fx::Identity id{mUniqueID, GetVersion(true)};
    const std::string name = PresetName(mCurrentPreset);
    if (mUsesStateChunks) {
      StateChunk state;
      if (!SaveState(&state)) return false;
      if (!fx::BuildChunkProgram(&bytes, id, NumParams(), name, state.Bytes(),
                                 static_cast<std::size_t>(state.Size()))) {
        return false;
      }
    } else {
      std::vector<float> values;
      for (const auto& param : mParams) values.push_back(static_cast<float>(param->ToNormalized()));
      fx::AppendParamProgram(&bytes, id, name, values.data(), NumParams());
    }
  }
  return fx::WriteFileBytes(fileName, bytes);
}

bool PluginBase::SaveBankAsFXB(const char* fileName) {
  if (!fileName || !*fileName) return false;
  std::vector<uint8_t> bytes;
  {
    std::lock_guard lock(mMutex);
    const fx::Identity id{mUniqueID, GetVersion(true)};
    if (mUsesStateChunks) {
      StateChunk list;
      if (!SerializePresets(&list)) return false;
      if (!fx::BuildChunkBank(&bytes, id, PresetCount(), mCurrentPreset, list.Bytes(),
                              static_cast<std::size_t>(list.Size()))) {
        return false;
      }
    } else {
      fx::AppendParamBankHeader(&bytes, id, PresetCount(), mCurrentPreset);
      std::vector<float> values(mParams.size());
      for (const auto& preset : mPresets) {
        // The preset's block read as doubles from its start; a missing one counts as 0.
        for (int i = 0; i < NumParams(); ++i) {
          double value = 0.0;
          preset->state.GetValue(&value, 8 * i);
          values[i] = static_cast<float>(mParams[i]->ToNormalized(value));
        }
        fx::AppendParamProgram(&bytes, id, preset->name, values.data(), NumParams());
      }
    }
  }
  return fx::WriteFileBytes(fileName, bytes);
}

bool PluginBase::LoadProgramFromFXP(const char* fileName) {
  std::vector<uint8_t> bytes;
  if (!fx::ReadFileBytes(fileName, fx::kMaxFileSize, &bytes)) return false;
  fx::ProgramView program;
  if (fx::ParseProgram(bytes.data(), bytes.size(), mUniqueID, NumParams(), mUsesStateChunks, &program) !=
      fx::Status::Ok) {
    return false;
  }
  std::unique_lock lock(mMutex);
  if (program.opaque) {
    StateChunk state;
    const auto size = static_cast<int32_t>(program.dataSize);  // at most the file size
    if (state.PutBytes(bytes.data() + program.dataOffset, size) != size) return false;
    const SavedState saved = CaptureState();
    if (LoadState(state, 0) < 0) {
      // A state too short for the plug-in: put back what it had changed.
      RestoreState(saved);
      return false;
    }
  } else {
    for (int i = 0; i < NumParams(); ++i)
      SetFromFileValue(*mParams[i], fx::ProgramValue(bytes.data(), program, i));
  }
  ModifyCurrentPreset(program.name.c_str());
  ReloadCurrentPreset();
  lock.unlock();  // the host's code runs without the lock
  InformHostOfPresetChange();
  return true;
}

bool PluginBase::LoadBankFromFXB(const char* fileName) {
  std::vector<uint8_t> bytes;
  if (!fx::ReadFileBytes(fileName, fx::kMaxFileSize, &bytes)) return false;
  fx::BankView bank;
  if (fx::ParseBank(bytes.data(), bytes.size(), mUniqueID, NumParams(), mUsesStateChunks, &bank) !=
      fx::Status::Ok) {
    return false;
  }
  std::unique_lock lock(mMutex);
  if (bank.opaque) {
    StateChunk list;
    const auto size = static_cast<int32_t>(bank.dataSize);
    if (list.PutBytes(bytes.data() + bank.dataOffset, size) != size) return false;
    const SavedState saved = CaptureState();
    if (UnserializePresets(list, 0) < 0) {
      RestoreState(saved);
      return false;
    }
  } else {
    const int count = std::min(bank.numPresets, PresetCount());
    for (int p = 0; p < count; ++p) {
      const fx::ProgramView& program = bank.programs[static_cast<std::size_t>(p)];
      RecallPreset(p);
      // Preset p is the one the values go into, even if its old state could not be loaded.
      mCurrentPreset = p;
      for (int i = 0; i < NumParams(); ++i)
        SetFromFileValue(*mParams[i], fx::ProgramValue(bytes.data(), program, i));
      ModifyCurrentPreset(program.name.c_str());
    }
    if (!RecallPreset(bank.currentIndex)) ReloadCurrentPreset();
  }
  lock.unlock();  // the host's code runs without the lock
  InformHostOfPresetChange();
  return true;
}
