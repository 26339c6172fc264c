#pragma once
// The parameters as a host sees them, and the "NAME=VALUE" settings of the
// command line resolved against them.

#include <cstdint>
#include <string>
#include <vector>

// A text the plug-in shows for a particular value.
struct ValueText {
  std::string mText;
  float mValue = 0.0f;
};

struct HostParameter {
  uint32_t mId = 0;
  std::string mName;
  float mMin = 0.0f;
  float mMax = 1.0f;
  float mDefault = 0.0f;
  uint32_t mUnit = 0;           // Audio Unit parameter unit code
  std::string mUnitName;        // the custom unit's label, if any
  std::vector<ValueText> mTexts;
};

struct ParameterSetting {
  uint32_t mId = 0;
  float mValue = 0.0f;
};

// Resolves one setting.  NAME is a parameter's name (case-insensitive,
// surrounding spaces ignored) or its index; VALUE is a number within the
// parameter's range or one of its texts (case-insensitive, spaces trimmed).
// On failure `error` says what is wrong and what is valid.
bool ResolveSetting(const std::string& setting, const std::vector<HostParameter>& parameters,
                    ParameterSetting& out, std::string& error);

// The unit's name as shown in listings ("ms", "indexed", "boolean", ...).
std::string UnitText(const HostParameter& parameter);

// A number without trailing zeros ("20", "-0.1").
std::string FormatNumber(double value);

// One line per parameter: index, name, range, default, unit and texts.
std::string ListParameters(const std::vector<HostParameter>& parameters);
