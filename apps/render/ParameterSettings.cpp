/*
 * Turns a NAME=VALUE setting into a parameter id and a float value, and prints the table of
 * parameters such settings can address. ResolveSetting splits the text, finds the parameter by
 * index or name, then tries the value as a number before trying it as one of the parameter's
 * texts. The number readers accept whole strings only, so "12 dB" falls through to the text lookup
 * rather than being read as 12. Indexes are positions in the vector, so the listing and the
 * settings must use the same vector in the same order.
 */
#include "apps/render/ParameterSettings.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <locale.h>

namespace {

// Audio Unit parameter units the listing names.
constexpr uint32_t kUnitGeneric = 0;
constexpr uint32_t kUnitIndexed = 1;
constexpr uint32_t kUnitBoolean = 2;
constexpr uint32_t kUnitCustom = 26;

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

// The value of a well-formed decimal beyond a double's range, read by the C
// locale's own reader: ±0 (or a subnormal) when too small, ±infinity when too
// large, which the range check then refuses.
double TinyOrHuge(const std::string& text) {
  // Created on the first call and kept for the life of the process, so there is no freelocale.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c ? strtod_l(text.c_str(), nullptr, c) : 0.0;
}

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

std::string ValidValues(const HostParameter& p) {
  std::string text = "a number from " + FormatNumber(p.mMin) + " to " + FormatNumber(p.mMax);
  if (!p.mTexts.empty()) {
    text += ", or ";
    for (size_t i = 0; i < p.mTexts.size(); ++i) text += (i ? ", " : "") + Trim(p.mTexts[i].mText);
  }
  return text;
}

}  // namespace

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
  // The first '=' splits the setting, so a value may itself contain '='.
  const size_t equals = setting.find('=');
  if (equals == std::string::npos) {
    error = quoted + "expected NAME=VALUE";
    return false;
  }
  const std::string name = Trim(setting.substr(0, equals));
  const std::string value = Trim(setting.substr(equals + 1));

  const HostParameter* found = nullptr;
  size_t index = 0;
  // A name of up to nine digits is taken as an index, even if a parameter bears that name; an
  // index past the end leaves `found` null.
  if (ParseIndex(name, index)) {
    if (index < parameters.size()) found = &parameters[index];
  } else {
    for (const HostParameter& p : parameters)
      if (SameText(p.mName, name)) {
        // With duplicate names the first one wins; later ones can be reached by index.
        found = &p;
        break;
      }
  }
  if (!found) {
    error = quoted + "unknown parameter \"" + name + "\"; valid: ";
    for (size_t i = 0; i < parameters.size(); ++i) error += (i ? ", " : "") + parameters[i].mName;
    error += parameters.empty() ? "none" : " or an index from 0 to " + std::to_string(parameters.size() - 1);
    return false;
  }

  const HostParameter& p = *found;
  // Set before the value is checked, so a failed call can leave `out` with a new id and its old
  // value.
  out.mId = p.mId;
  double number = 0.0;
  // A numeric value is settled here: if out of range it is refused without a look at the texts.
  if (ParseNumber(value, number)) {
    // Bounds come from single-precision fields; allow their rounding.
    const double slack = 1e-6 * std::max(1.0, static_cast<double>(p.mMax) - p.mMin);
    if (number < p.mMin - slack || number > p.mMax + slack) {
      error = quoted + value + " is outside the range of \"" + p.mName + "\"; valid: " + ValidValues(p);
      return false;
    }
    // For a range of 0 to 1 the slack is 1e-6, so 1.0000005 passes the check and is clamped to 1
    // here.
    out.mValue = std::clamp(static_cast<float>(number), p.mMin, p.mMax);
    return true;
  }
  for (const ValueText& text : p.mTexts)
    if (SameText(text.mText, value)) {
      out.mValue = text.mValue;
      return true;
    }
  error = quoted + "\"" + value + "\" is not a value of \"" + p.mName + "\"; valid: " + ValidValues(p);
  return false;
}

std::string ListParameters(const std::vector<HostParameter>& parameters) {
  // Starts at the length of the "name" heading, so short names do not break the column.
  size_t nameWidth = 4;
  for (const HostParameter& p : parameters) nameWidth = std::max(nameWidth, p.mName.size());
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-5s %-*s  %-16s %-8s %-8s %s\n", "index", static_cast<int>(nameWidth),
                "name", "range", "default", "unit", "texts");
  out += line;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const HostParameter& p = parameters[i];
    const std::string range = FormatNumber(p.mMin) + " to " + FormatNumber(p.mMax);
    std::string texts;
    for (const ValueText& t : p.mTexts)
      texts += (texts.empty() ? "" : ", ") + FormatNumber(t.mValue) + " \"" + t.mText + "\"";
    std::snprintf(line, sizeof line, "%-5zu %-*s  %-16s %-8s %-8s %s\n", i, static_cast<int>(nameWidth),
                  p.mName.c_str(), range.c_str(), FormatNumber(p.mDefault).c_str(), UnitText(p).c_str(),
                  texts.c_str());
    // A row without texts ends in padding; the loop removes spaces just before the newline and
    // keeps the newline.
    std::string row = line;
    while (row.size() > 1 && row[row.size() - 2] == ' ') row.erase(row.size() - 2, 1);
    out += row;
  }
  return out;
}
