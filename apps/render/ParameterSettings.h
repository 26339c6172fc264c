// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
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

// The parameters' symbols (the LV2 port symbols) in index order.
std::vector<std::string> SymbolsOf(const std::vector<HostParameter>& parameters);

// Resolves one setting, as typed on a command line.  NAME is a parameter's
// name (case-insensitive, surrounding spaces ignored), its symbol or its
// index.  VALUE is a number within the parameter's range, with or without
// its unit ("50", "50ms", "0.05s", "-20dB", "90%"); one of its display texts
// in any case, with or without their brackets ("digital", "[Digital]"); or
// for a switch on/off, true/false, yes/no, 1/0.  On failure `error` says
// what is wrong and what is valid.
bool ResolveSetting(const std::string& setting, const std::vector<HostParameter>& parameters,
                    ParameterSetting& out, std::string& error);

// The text without the white space around it.
std::string Trim(const std::string& text);

// The text in lower case (ASCII letters).
std::string Lower(std::string text);

// The texts are the same but for case and the white space around them.
bool SameText(const std::string& a, const std::string& b);

// A whole-text plain decimal number (an optional sign, digits, a '.' point,
// an exponent); false for anything else, including hexadecimal, infinities
// and NaN, whatever the locale.  A number beyond a double's range reads as
// 0 (with its sign) when too small and as infinite when too large.
bool ParseNumber(const std::string& text, double& value);

// The unit's name as shown in listings ("ms", "indexed", "boolean", ...).
std::string UnitText(const HostParameter& parameter);

// A number without trailing zeros ("20", "-0.1").
std::string FormatNumber(double value);

// A table of the parameters, at most 100 columns wide: index, symbol, name,
// range, default, unit and the display texts with their values.
std::string ListParameters(const std::vector<HostParameter>& parameters);
