// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/ParameterSettings.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <locale.h>

#include "core/Parameter.h"

// The second loop stops at `begin`, so text made up of spaces gives an empty string.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Spaces inside the text still count: " Low Pass" equals "low pass" but not "lowpass".
bool SameText(const std::string& a, const std::string& b) { return Lower(Trim(a)) == Lower(Trim(b)); }

namespace {

// Audio Unit parameter units the listing names.
constexpr uint32_t kUnitGeneric = 0;
constexpr uint32_t kUnitIndexed = 1;
constexpr uint32_t kUnitBoolean = 2;
constexpr uint32_t kUnitCustom = 26;

// The value of a well-formed decimal beyond a double's range, read by the C
// locale's own reader: ±0 (or a subnormal) when too small, ±infinity when too
// large, which the range check then refuses.
double TinyOrHuge(const std::string& text) {
  // Created on the first call and kept for the life of the process, so there is no freelocale.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c ? strtod_l(text.c_str(), nullptr, c) : 0.0;
}

}  // namespace

// A whole-string plain decimal number (an optional sign, digits, a '.' point,
// an exponent); false for anything else, including hexadecimal, infinities
// and NaN, whatever the locale.
bool ParseNumber(const std::string& text, double& value) {
  const char* first = text.data();
  const char* const last = first + text.size();
  // "+5" is read from the 5, while "+-5" keeps its plus and fails the next check.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;  // from_chars takes only '-'
  // Stops "inf" and "nan", which from_chars would read; "-inf" gets past here and is refused by
  // the isfinite test at the end.
  if (first == last || !(std::isdigit(static_cast<unsigned char>(first[0])) || first[0] == '-' || first[0] == '.'))
    return false;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return false;
  if (error == std::errc::result_out_of_range) {
    // A number too small for a double is 0 (with its sign); one too large is
    // infinite, which the range check then refuses.
    value = TinyOrHuge(text);
    return true;
  }
  return error == std::errc() && std::isfinite(value);
}

namespace {

// A whole-string non-negative integer.
bool ParseIndex(const std::string& text, size_t& index) {
  // Nine digits reach at most 999999999, which fits a 32-bit unsigned long, so strtoul cannot
  // overflow.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  index = static_cast<size_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

// A display text as shown: spaces trimmed, without the brackets some texts
// carry ("[digital]").
std::string ShownText(const std::string& text) {
  std::string t = Trim(text);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = Trim(t.substr(1, t.size() - 2));
  return t;
}

// A display text as typed on the command line: as shown, in lower case.
std::string LooseText(const std::string& text) { return Lower(ShownText(text)); }

bool IsSwitch(const HostParameter& p) { return p.mUnit == kUnitBoolean; }

// on/off and their synonyms, for switches.
bool ParseSwitch(const std::string& text, const HostParameter& p, float& value) {
  const std::string t = Lower(text);
  if (t == "on" || t == "true" || t == "yes") {
    value = p.mMax;
    return true;
  }
  if (t == "off" || t == "false" || t == "no") {
    value = p.mMin;
    return true;
  }
  return false;
}

// The factor from a unit written after a number to the parameter's own
// unit: its own name, or seconds for a parameter in milliseconds.  0 when
// the unit does not fit the parameter.
double UnitFactor(const std::string& written, const HostParameter& p) {
  const std::string unit = Lower(Trim(written));
  const std::string own = Lower(p.mUnitName);
  if (unit.empty() || (!own.empty() && unit == own)) return 1.0;
  if (own == "ms" && unit == "s") return 1000.0;
  if (own == "s" && unit == "ms") return 0.001;
  return 0.0;
}

// Splits "50ms", "-20 dB", "0.05s" into the number and what follows it: the
// longest leading part that is a plain decimal.
bool SplitUnit(const std::string& text, double& number, std::string& unit) {
  for (size_t end = text.size(); end > 0; --end) {
    if (ParseNumber(text.substr(0, end), number)) {
      unit = text.substr(end);
      return true;
    }
  }
  return false;
}

std::string ValidValues(const HostParameter& p) {
  std::string text = "a number from " + FormatNumber(p.mMin) + " to " + FormatNumber(p.mMax);
  if (!p.mUnitName.empty()) text += " (" + p.mUnitName + (p.mUnitName == "ms" ? " or s" : "") + ")";
  if (!p.mTexts.empty()) {
    text += ", or ";
    for (size_t i = 0; i < p.mTexts.size(); ++i) text += (i ? ", " : "") + ShownText(p.mTexts[i].mText);
  }
  if (IsSwitch(p)) text += ", on/off, true/false, yes/no";
  return text;
}

// The parameter a NAME means: an index, a name (case-insensitive) or a
// symbol.
const HostParameter* FindParameter(const std::string& name, const std::vector<HostParameter>& parameters) {
  size_t index = 0;
  if (ParseIndex(name, index)) return index < parameters.size() ? &parameters[index] : nullptr;
  for (const HostParameter& p : parameters)
    if (SameText(p.mName, name)) return &p;
  const std::vector<std::string> symbols = SymbolsOf(parameters);
  for (size_t i = 0; i < parameters.size(); ++i)
    if (Lower(symbols[i]) == Lower(name)) return &parameters[i];
  return nullptr;
}

// A value for `p`: a number in its range (with or without its unit), a
// display text, or a switch word.  Empty `error` with false: not a value.
bool ParseValue(const std::string& value, const HostParameter& p, float& out, std::string& error) {
  double number = 0.0;
  std::string unit;
  if (SplitUnit(value, number, unit)) {
    const double factor = UnitFactor(unit, p);
    if (factor != 0.0) {
      number *= factor;
      // Bounds come from single-precision fields; allow their rounding.
      const double slack = 1e-6 * std::max(1.0, static_cast<double>(p.mMax) - p.mMin);
      if (number < p.mMin - slack || number > p.mMax + slack) {
        error = value + " is outside the range of \"" + p.mName + "\"; valid: " + ValidValues(p);
        return false;
      }
      out = std::clamp(static_cast<float>(number), p.mMin, p.mMax);
      return true;
    }
  }
  for (const ValueText& text : p.mTexts)
    if (LooseText(text.mText) == LooseText(value)) {
      out = text.mValue;
      return true;
    }
  return IsSwitch(p) && ParseSwitch(value, p, out);
}

}  // namespace

std::vector<std::string> SymbolsOf(const std::vector<HostParameter>& parameters) {
  std::vector<std::string> names;
  for (const HostParameter& p : parameters) names.push_back(p.mName);
  return ParameterSymbols(names);
}

// Six significant digits hide single-precision noise: 0.1f widened to double prints as 0.1.
std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string UnitText(const HostParameter& p) {
  switch (p.mUnit) {
    case kUnitIndexed: return "indexed";
    case kUnitBoolean: return "boolean";
    case kUnitCustom: return p.mUnitName.empty() ? "custom" : p.mUnitName;
    case kUnitGeneric: return "generic";
    default: return "unit " + std::to_string(p.mUnit);
  }
}

bool ResolveSetting(const std::string& setting, const std::vector<HostParameter>& parameters,
                    ParameterSetting& out, std::string& error) {
  const std::string quoted = "--set \"" + setting + "\": ";
  const size_t equals = setting.find('=');
  if (equals == std::string::npos) {
    error = quoted + "expected NAME=VALUE";
    return false;
  }
  const std::string name = Trim(setting.substr(0, equals));
  const std::string value = Trim(setting.substr(equals + 1));

  const HostParameter* found = FindParameter(name, parameters);
  if (!found) {
    error = quoted + "unknown parameter \"" + name + "\"; valid: ";
    for (size_t i = 0; i < parameters.size(); ++i) error += (i ? ", " : "") + parameters[i].mName;
    error += parameters.empty() ? "none"
                                : ", their symbols (see --list-params) or an index from 0 to " +
                                      std::to_string(parameters.size() - 1);
    return false;
  }
  out.mId = found->mId;
  std::string reason;
  if (ParseValue(value, *found, out.mValue, reason)) return true;
  error = quoted + (reason.empty() ? "\"" + value + "\" is not a value of \"" + found->mName +
                                         "\"; valid: " + ValidValues(*found)
                                   : reason);
  return false;
}

namespace {

constexpr size_t kListingWidth = 100;
constexpr size_t kMinValuesWidth = 24;
constexpr size_t kBelowIndent = 6;

// The values column: each display text with the value it stands for.
std::string ValuesText(const HostParameter& p) {
  std::string texts;
  for (const ValueText& t : p.mTexts) texts += (texts.empty() ? "" : ", ") + FormatNumber(t.mValue) + " " + ShownText(t.mText);
  return texts;
}

// `text` broken at ", " into lines of at most `width` characters, the later
// ones indented by `indent`.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out;
  std::string line;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(", ", begin);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string piece = text.substr(begin, end - begin);
    if (!line.empty() && line.size() + 1 + piece.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + piece;
    begin = end == text.size() ? end : end + 1;
  }
  return out + line;
}

}  // namespace

std::string ListParameters(const std::vector<HostParameter>& parameters) {
  const std::vector<std::string> symbols = SymbolsOf(parameters);
  std::vector<std::vector<std::string>> rows = {{"#", "symbol", "name", "range", "default", "unit"}};
  for (size_t i = 0; i < parameters.size(); ++i) {
    const HostParameter& p = parameters[i];
    rows.push_back({std::to_string(i), symbols[i], p.mName, FormatNumber(p.mMin) + " to " + FormatNumber(p.mMax),
                    FormatNumber(p.mDefault), UnitText(p)});
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  size_t valuesColumn = 0;
  for (size_t w : widths) valuesColumn += w + 2;
  // Where long names leave too little room, the values go below their row.
  const bool below = valuesColumn + kMinValuesWidth > kListingWidth;
  const size_t valuesIndent = below ? kBelowIndent : valuesColumn;
  const size_t valuesWidth = kListingWidth - valuesIndent;

  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      // The index is set right, the rest left.
      line += c == 0 ? std::string(widths[c] - cell.size(), ' ') + cell : cell + std::string(widths[c] - cell.size(), ' ');
      line += "  ";
    }
    const std::string values = r == 0 ? "values" : Wrapped(ValuesText(parameters[r - 1]), valuesIndent, valuesWidth);
    if (below && r != 0) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!values.empty()) line += "\n" + std::string(valuesIndent, ' ');
    }
    line += values;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}
