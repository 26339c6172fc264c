// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The preset list: recalling, capturing and making presets, and storing the
// whole list in one chunk.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/PluginBase.h"
#include "state/Base64.h"

namespace {

constexpr double kNotGiven = 9.999e-08;  // marks block entries that no pair set

// Values of two-state, integer and enumerated parameters are taken as whole numbers.
double StoredValue(const Parameter& param, double value) {
  const Parameter::Type type = param.GetType();
  if (type != Parameter::TypeBool && type != Parameter::TypeInt && type != Parameter::TypeEnum) return value;
  // std::clamp returns a NaN unchanged because its comparisons are all false, so a NaN has to be
  // turned into 0 before it.
  if (std::isnan(value)) return 0.0;
  // Truncation goes towards zero: 2.9 is stored as 2 and -2.9 as -2.
  return std::trunc(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

}  // namespace

// The pointer refers to the preset's own string, so it lasts only until that preset is renamed or
// dropped. An index outside the list gives "".
const char* PluginBase::PresetName(int index) const {
  const Preset* preset = GetPreset(index);
  return preset ? preset->name.c_str() : "";
}

// Callers may pass mCurrentPreset unchecked, as DumpPresetBlob does, and test for null instead.
const Preset* PluginBase::GetPreset(int index) const {
  return index >= 0 && index < PresetCount() ? mPresets[index].get() : nullptr;
}

// The slot is only found, not claimed: until the caller sets initialized, the next call returns
// the same one.
Preset* PluginBase::FirstEmptyPreset() {
  for (auto& preset : mPresets) {
    if (!preset->initialized) return preset.get();
  }
  return nullptr;
}

// The number is a count of names containing the text, plus one, not a search for a free number.
// With two such names in the list the result is "user preset 3".
std::string PluginBase::DefaultUserPresetName() const {
  int taken = 0;
  for (const auto& preset : mPresets) {
    if (preset->name.find("user preset") != std::string::npos) ++taken;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%s %d", "user preset", taken + 1);
  return text;
}

bool PluginBase::RecallPreset(int index) {
  if (index < 0 || index >= PresetCount()) return false;
  Preset& preset = *mPresets[index];
  bool ok = false;
  if (!preset.initialized) {
    // An empty slot captures the current settings instead of changing them.
    preset.initialized = true;
    preset.SetName(DefaultUserPresetName().c_str());
    preset.state.Clear();
    ok = SaveState(&preset.state);
  } else {
    // LoadState gives the position after the data it read, so 0 counts as a failure here as well
    // as a negative result.
    ok = LoadState(preset.state, 0) > 0;
  }
  // A failed recall leaves mCurrentPreset as it was, which is why LoadBankFromFXB sets the index
  // itself after calling this.
  if (!ok) return false;
  mCurrentPreset = index;
  OnPresetRestored();
  RefreshEditorValues();
  return true;
}

// The match is exact, and the first of several equal names wins; later ones are not tried even if
// its recall fails.
bool PluginBase::RecallPresetNamed(const char* name) {
  if (!name || !*name) return false;
  for (int i = 0; i < PresetCount(); ++i) {
    if (mPresets[i]->name == name) return RecallPreset(i);
  }
  return false;
}

void PluginBase::ModifyCurrentPreset(const char* name) {
  if (mCurrentPreset < 0 || mCurrentPreset >= PresetCount()) return;
  Preset& preset = *mPresets[mCurrentPreset];
  preset.state.Clear();
  SaveState(&preset.state);
  if (name && *name) preset.SetName(name);
}

// Erasing closes the gaps, so with slots filled, empty, filled the third preset moves to index 1.
// Indexes and pointers taken earlier may no longer fit.
void PluginBase::DropUnfilledPresets() {
  std::erase_if(mPresets, [](const std::unique_ptr<Preset>& preset) { return !preset->initialized; });
}

// Without the plug-in lock: the values are atomics, and the host's code must
// not run under the lock.
void PluginBase::InformHostOfAllParams() {
  for (int i = 0; i < NumParams(); ++i) InformHostOfParamChange(i, mParams[i]->ToNormalized());
}

void PluginBase::MakeDefaultPresets(const char* name, int count) {
  for (int i = 0; i < count; ++i) {
    Preset* preset = FirstEmptyPreset();
    if (!preset) return;
    preset->initialized = true;
    preset->SetName(name ? name : "Empty");
    preset->state.Clear();
    SaveState(&preset->state);
  }
}

// PresetCount() is just an upper bound. With 8 slots and 3 filled, five are made and the sixth
// search finds none, which ends the loop.
void PluginBase::FillEmptyPresets() { MakeDefaultPresets("Empty", PresetCount()); }

// values must hold NumParams() entries in parameter order. They are stored as consecutive doubles,
// the layout SaveBankAsFXB reads back at offset 8 * i.
void PluginBase::MakePresetFromValues(const char* name, const double* values) {
  if (!values) return;
  Preset* preset = FirstEmptyPreset();
  if (!preset) return;
  preset->initialized = true;
  preset->SetName(name);
  preset->state.Clear();
  for (int i = 0; i < NumParams(); ++i) preset->state.PutValue(StoredValue(*mParams[i], values[i]));
}

void PluginBase::MakePresetFromNamedParams(const char* name, int count, const int* indexes,
                                           const double* values) {
  Preset* preset = FirstEmptyPreset();
  if (!preset) return;
  std::vector<double> block(mParams.size(), kNotGiven);
  if (indexes && values) {
    for (int i = 0; i < count; ++i) {
      const int index = indexes[i];
      if (index < 0 || index >= NumParams()) continue;  // names no parameter
      // If an index is listed twice, the later pair wins.
      block[index] = StoredValue(*mParams[index], values[i]);
    }
  }
  for (int i = 0; i < NumParams(); ++i) {
    // An unlisted parameter takes its value at this moment, which is its default only while
    // nothing has changed it. The exact comparison works because the marker is copied, never
    // computed.
    if (block[i] == kNotGiven) block[i] = mParams[i]->Value();
  }
  preset->initialized = true;
  preset->SetName(name);
  preset->state.Clear();
  for (const double value : block) preset->state.PutValue(value);
}

// The chunk is stored without being checked against the parameters; a mismatch can only show when
// the preset is recalled.
void PluginBase::MakePresetFromStateChunk(const char* name, const StateChunk& chunk) {
  Preset* preset = FirstEmptyPreset();
  if (!preset) return;
  preset->initialized = true;
  preset->SetName(name);
  preset->state = chunk;
}

// byteCount is the decoded size, the number BlobLine writes after the text. The slot is marked as
// filled only after the buffer has its full size, so an early return leaves it empty.
void PluginBase::MakePresetFromBlob(const char* name, const char* base64, int32_t byteCount) {
  if (byteCount < 0 || byteCount > StateChunk::kMaxSize) return;
  Preset* preset = FirstEmptyPreset();
  if (!preset) return;
  StateChunk block;
  if (block.Resize(byteCount) != byteCount) return;
  if (byteCount > 0) {
    // Zeroed first, so any byte the decoder does not write reads as 0.
    std::memset(block.Bytes(), 0, static_cast<std::size_t>(byteCount));
    Base64Decode(base64, block.Bytes(), static_cast<std::size_t>(byteCount));
  }
  preset->initialized = true;
  preset->SetName(name);
  preset->state = std::move(block);
}

// Splits each declaration's pairs into the parallel arrays MakePresetFromNamedParams expects.
// Declarations beyond the number of empty slots are dropped silently.
void PluginBase::MakeFactoryPresets(const std::vector<PresetDeclaration>& presets) {
  std::vector<int> indexes;
  std::vector<double> values;
  for (const PresetDeclaration& preset : presets) {
    indexes.clear();
    values.clear();
    for (const auto& [index, value] : preset.values) {
      indexes.push_back(index);
      values.push_back(value);
    }
    MakePresetFromNamedParams(preset.name.c_str(), static_cast<int>(indexes.size()), indexes.data(),
                              values.data());
  }
}

// Each preset is appended as a 4-byte length, the name, one flag byte and, if initialized, its
// state. A preset "Lead" with 16 bytes of state takes 4 + 4 + 1 + 16 = 25 bytes.
bool PluginBase::SerializePresets(StateChunk* chunk) {
  if (!chunk) return false;
  for (const auto& preset : mPresets) {
    const int32_t before = chunk->Size();
    // The expected size is summed in 64 bits so that it cannot overflow near the int32 limit.
    // Comparing it with the real size reveals an append that was refused or cut short.
    const int64_t expected = int64_t{before} + 4 + static_cast<int64_t>(preset->name.size()) + 1 +
                             (preset->initialized ? preset->state.Size() : 0);
    chunk->PutString(preset->name.c_str());
    chunk->PutBool(preset->initialized);
    if (preset->initialized) chunk->AppendChunk(preset->state);
    if (chunk->Size() != expected) return false;
  }
  return true;
}

int32_t PluginBase::UnserializePresets(const StateChunk& chunk, int32_t startPos) {
  // LoadBankFromFXB already holds mMutex when it calls this, so the mutex must allow recursive
  // locking.
  std::lock_guard lock(mMutex);
  int32_t pos = startPos;
  for (int i = 0; i < PresetCount() && pos >= 0; ++i) {
    Preset& preset = *mPresets[i];
    std::string name;
    pos = chunk.GetString(&name, pos);
    if (pos >= 0) preset.SetName(name.c_str());
    // A flag byte must follow the name, so a chunk that ends right after a name is a failure, and
    // -1 ends the loop.
    if (pos >= 0 && pos < chunk.Size()) {
      pos = chunk.GetBool(&preset.initialized, pos);
    } else {
      pos = -1;
    }
    if (preset.initialized) {
      // The stored state passes through the parameters and is saved again
      // in the plug-in's own format.
      pos = LoadState(chunk, pos);
      if (pos > 0) {
        preset.state.Clear();
        SaveState(&preset.state);
      }
    }
  }
  // Loading ran every stored state through the live parameters, so the current preset is recalled
  // to make them match it again. This happens after a failure too; the returned position alone
  // tells the caller how the load went.
  RecallPreset(mCurrentPreset);
  return pos;
}
