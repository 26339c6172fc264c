// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "core/Parameter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Stores at most kTextSize - 1 (31) bytes and then the terminator, so the field is a valid string
// even when a longer text is cut. A null text is stored as an empty one.
void CopyText(char* field, const char* text) {
  if (!text) text = "";
  const std::size_t length = strnlen(text, Parameter::kTextSize - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// Truncation toward zero into a 32-bit integer, saturating instead of
// overflowing for values outside its range.
int32_t TruncateToInt(double value) {
  // A NaN fails both range comparisons below and would reach the cast, where converting it to an
  // integer is undefined.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Prints value with a fixed number of decimals, always with '.' as the
// point: a host may have set a locale with a decimal comma, and value texts
// must read back the same everywhere.
void PrintFixed(double value, int precision, char* buffer, std::size_t size) {
  if (precision < 0) precision = 6;  // as printf treats a negative precision
  // The cap keeps the conversion inside text: a sign, 309 integer digits, the point and 100
  // decimals make 411 characters.
  precision = std::min(precision, 100);
  char text[512];  // the largest double in fixed notation with 100 decimals fits
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
  // size must be at least 1, or size - 1 wraps round; FormatValue returns early on 0. A result too
  // long for the buffer is cut, and a failed conversion gives an empty string.
  const std::size_t length =
      result.ec == std::errc() ? std::min(static_cast<std::size_t>(result.ptr - text), size - 1) : 0;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

void Parameter::SetTexts(const char* name, const char* label, const char* group) {
  CopyText(mName, name);
  CopyText(mLabel, label);
  CopyText(mGroup, group);
}

void Parameter::DefineBool(const char* name, bool defaultValue, const char* label, const char* group) {
  // The first definition fixes the type. Defining the parameter again replaces texts, default and
  // range but keeps that type.
  if (mType == TypeNone) mType = TypeBool;
  SetTexts(name, label, group);
  mDefault = defaultValue ? 1.0 : 0.0;
  mValue.store(mDefault, std::memory_order_relaxed);
  mPrecision.store(0, std::memory_order_relaxed);
  mMin = 0.0;
  mMax = 1.0;
  mStep = 1.0;
  mShape = 1.0;
  // With the default tolerance of 0 the two texts match exactly 0 and 1. Having display texts also
  // makes ValueForHostText accept a number only when it is the whole text.
  AddDisplayText(0.0, "off");
  AddDisplayText(1.0, "on");
}

void Parameter::DefineEnum(const char* name, int defaultValue, int count, const char* label,
                           const char* group) {
  if (mType == TypeNone) mType = TypeEnum;
  SetTexts(name, label, group);
  mDefault = defaultValue;
  mValue.store(mDefault, std::memory_order_relaxed);
  mPrecision.store(0, std::memory_order_relaxed);
  mMin = 0.0;
  // Values run from 0 to count - 1, so a count of 4 gives 0..3. The floor of 1 keeps the range
  // from being empty, which ToNormalized would divide by.
  mMax = std::max(1, count - 1);
  mStep = 1.0;
  mShape = 1.0;
}

void Parameter::DefineDouble(const char* name, double defaultValue, double minimum, double maximum,
                             double step, const char* label, const char* group, double shape) {
  if (mType == TypeNone) mType = TypeDouble;
  SetTexts(name, label, group);
  mDefault = defaultValue;
  mValue.store(mDefault, std::memory_order_relaxed);
  mMin = minimum;
  // With a positive step the range is at least one step wide, so ToNormalized has a non-zero width
  // to divide by.
  mMax = std::max(minimum + step, maximum);
  mStep = step;
  // A shape of 0 leaves the present exponent in place, since ToNormalized raises to 1 / mShape.
  if (shape != 0.0) mShape = shape;
  // As many decimals as the step has fractional digits, at most six.
  int precision = 0;
  // A step of 0.25 goes 0.25, 2.5, 25 and gives 2 decimals. The limit of six also ends the loop
  // for steps such as 1/3 that take too long to become whole.
  for (double x = step; x != std::floor(x) && precision < 6; x *= 10.0) ++precision;
  mPrecision.store(precision, std::memory_order_relaxed);
}

void Parameter::AddDisplayText(double value, const char* text, double tolerance) {
  DisplayText entry;
  entry.value = value;
  entry.tolerance = tolerance;
  CopyText(entry.text, text);
  mDisplayTexts.push_back(entry);
}

// The text's tolerance is taken from mStep now, so the step has to be defined first. With a step
// of 0.5 the text covers values up to 0.25 away, the same reach SnappedValue uses.
void Parameter::AddSnapValue(double value, const char* text) {
  mSnapValues.push_back(value);
  AddDisplayText(value, text, mStep * 0.5);
}

void Parameter::SetPrecision(int decimals) { mPrecision.store(decimals, std::memory_order_relaxed); }

bool Parameter::SetValue(double value) {
  // The clamp below would let a NaN through, because every comparison with it is false.
  if (!std::isfinite(value)) return false;
  mValue.store(value < mMin ? mMin : std::min(value, mMax), std::memory_order_relaxed);
  return true;
}

bool Parameter::SetFromNormalized(double n) {
  if (!std::isfinite(n)) return false;
  // With a range of 0..100 and a shape of 2, position 0.5 gives 25; ToNormalized takes the inverse
  // power and returns 0.5.
  double value = mMin + (mMax - mMin) * std::pow(n, mShape);
  // A position below 0 with a fractional shape has no real image.
  if (std::isnan(value)) return false;
  // Rounds to the nearest multiple of the step, halves upward: in an enum of 0..3, position 0.5
  // gives 1.5 and becomes 2. Multiples count from 0, which is where bool and enum ranges start.
  if (mType != TypeDouble) value = std::floor(value / mStep + 0.5) * mStep;
  value = std::min(value, mMax);
  if (!std::isfinite(value)) return false;
  mValue.store(value, std::memory_order_relaxed);
  return true;
}

// The stored value stays as it is; snapping applies only to the result. Where the reaches of two
// snap values overlap, the one added first wins, not the nearer one.
double Parameter::SnappedValue() const {
  const double value = Value();
  const double reach = mStep * 0.5;
  for (const double snap : mSnapValues) {
    if (reach >= std::fabs(value - snap)) return snap;
  }
  return value;
}

double Parameter::ToNormalized() const { return ToNormalized(Value()); }

double Parameter::ToNormalized(double value) const {
  const double clamped = std::clamp(value, mMin, mMax);
  return std::pow((clamped - mMin) / (mMax - mMin), 1.0 / mShape);
}

double Parameter::SnappedNormalized() const { return ToNormalized(SnappedValue()); }

void Parameter::FormatValue(double value, bool useDisplayTexts, char* buffer, std::size_t size) const {
  if (!buffer || size == 0) return;
  if (useDisplayTexts) {
    for (const DisplayText& entry : mDisplayTexts) {
      // The first entry that covers the value decides. If its text is empty, the search stops and
      // the value is printed as a number, even if a later entry would match too.
      if (entry.tolerance >= std::fabs(value - entry.value)) {
        if (entry.text[0] != '\0') {
          std::snprintf(buffer, size, "%s", entry.text);
          return;
        }
        break;
      }
    }
  }
  // Negated only after the lookup, because display texts are matched against the real value.
  if (mNegateDisplay) value = -value;
  const int precision = Precision();
  if (precision != 0) {
    PrintFixed(value, precision, buffer, size);
    return;
  }
  const double rounded = std::trunc(value + 0.5);
  // Checked before the cast, which is undefined for a double outside int.
  if (rounded >= static_cast<double>(INT_MIN) && rounded <= static_cast<double>(INT_MAX)) {
    std::snprintf(buffer, size, "%d", static_cast<int>(rounded));
  } else {
    // Beyond int the same integer is printed without the conversion.
    PrintFixed(rounded, 0, buffer, size);
  }
}

// The pointer leads into mDisplayTexts, so adding another display text may invalidate it.
const char* Parameter::DisplayTextFor(double value) const {
  for (const DisplayText& entry : mDisplayTexts) {
    if (entry.tolerance >= std::fabs(value - entry.value)) return entry.text;
  }
  return "";
}

const Parameter::DisplayText* Parameter::GetDisplayText(int index) const {
  if (index < 0 || index >= DisplayTextCount()) return nullptr;
  return &mDisplayTexts[static_cast<std::size_t>(index)];
}

// Entries are compared in the order they were added, case included. Without a match *value is
// untouched, and both callers then try the text as a number.
bool Parameter::ValueForText(const char* text, double* value) const {
  if (!text || !value) return false;
  for (const DisplayText& entry : mDisplayTexts) {
    if (std::strcmp(entry.text, text) == 0) {
      *value = TruncateToInt(entry.value);
      return true;
    }
  }
  return false;
}

// The result is not held to the range, unlike that of ValueForHostText.
double Parameter::ValueFromText(const char* text) const {
  if (!text) return 0.0;
  double value = 0.0;
  if (ValueForText(text, &value)) return value;
  value = ReadDecimal(text);
  return mNegateDisplay ? -value : value;
}

double Parameter::ReadDecimal(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  const char* const end = p + std::strlen(p);
  while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  // The sign is taken here because from_chars accepts no plus. A second sign, as in "+-5", fails
  // the digit test below and reads as 0.
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Requiring a digit first keeps from_chars from accepting "inf" or "nan".
  if (p == end || !(isDigit(*p) || (*p == '.' && p + 1 != end && isDigit(p[1])))) return 0.0;
  constexpr double kFloat32Max = std::numeric_limits<float>::max();
  double value = 0.0;
  const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
  // from_chars leaves value unchanged in this case, so the result is chosen from the exponent's
  // sign: "1e999" gives the largest Float32, "1e-999" gives 0.
  if (error == std::errc::result_out_of_range) {
    // Beyond double's range: too small when the exponent is negative.
    const char* e = std::find_if(p, stop, [](char c) { return c == 'e' || c == 'E'; });
    value = e != stop && e + 1 != stop && e[1] == '-' ? 0.0 : kFloat32Max;
  } else if (error != std::errc()) {
    return 0.0;
  }
  value = std::min(value, kFloat32Max);
  return negative ? -value : value;
}

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text between its leading and trailing blanks.
void Trim(const char*& begin, const char*& end) {
  while (begin != end && IsBlank(*begin)) ++begin;
  while (end != begin && IsBlank(end[-1])) --end;
}

// True when the text starts with a decimal number as ReadDecimal reads one
// (after optional blanks and a sign, a digit or a point and a digit).
bool StartsWithDecimal(const char* text) {
  const char* p = text;
  while (*p != '\0' && IsBlank(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  return isDigit(*p) || (*p == '.' && isDigit(p[1]));
}

}  // namespace

bool Parameter::ReadWholeDecimal(const char* text, double* value) {
  if (!text || !value) return false;
  const char* p = text;
  const char* end = p + std::strlen(p);
  Trim(p, end);
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (p == end || !(isDigit(*p) || (*p == '.' && p + 1 != end && isDigit(p[1])))) return false;
  double read = 0.0;
  const auto [stop, error] = std::from_chars(p, end, read, std::chars_format::general);
  // Anything left after the number refuses the text: "12 dB" stops behind the 12. An out-of-range
  // number still sets stop to its end, so it passes on to the next check.
  if (stop != end) return false;
  if (error == std::errc::result_out_of_range) {
    const char* e = std::find_if(p, stop, [](char c) { return c == 'e' || c == 'E'; });
    read = e != stop && e + 1 != stop && e[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    return false;
  }
  *value = negative ? -read : read;
  return true;
}

bool Parameter::ValueForHostText(const char* text, double* value) const {
  if (!text || !value) return false;
  if (ValueForText(text, value)) return true;
  double number = 0.0;
  if (mDisplayTexts.empty()) {
    // As the C conversion reads it: the number the text starts with.
    if (!StartsWithDecimal(text)) return false;
    number = ReadDecimal(text);
  } else if (!ReadWholeDecimal(text, &number)) {
    return false;
  }
  // Negated before the clamp, since the bounds are in real units: with a range of -60..0 and a
  // negated display, "12" becomes -12 and stays in range.
  if (mNegateDisplay) number = -number;
  *value = std::clamp(number, mMin, mMax);
  return true;
}

void Parameter::Bounds(double* minimum, double* maximum) const {
  if (minimum) *minimum = mMin;
  if (maximum) *maximum = mMax;
}

std::string ParameterSymbol(const char* name) {
  std::string out;
  bool gap = false;
  for (const char* c = name; *c; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (u < 0x80 && std::isalnum(u)) {
      // The underscore is written only when another letter or digit follows, so leading and
      // trailing runs leave none: "Gain (dB)" becomes "gain_db".
      if (gap && !out.empty()) out += '_';
      gap = false;
      out += static_cast<char>(std::tolower(u));
    } else {
      gap = true;
    }
  }
  // A symbol starts with a letter or an underscore.
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
  return out;
}

std::vector<std::string> ParameterSymbols(const std::vector<std::string>& names) {
  std::vector<std::string> symbols;
  for (const std::string& name : names) {
    std::string symbol = ParameterSymbol(name.c_str());
    const std::string base = symbol;
    // Each try starts from base, so a third "gain" becomes "gain_3", not "gain_2_3". Made-up
    // symbols count as taken too: after "gain" and "gain", the name "gain 2" becomes "gain_2_2".
    for (int n = 2; std::find(symbols.begin(), symbols.end(), symbol) != symbols.end(); ++n)
      symbol = base + "_" + std::to_string(n);
    symbols.push_back(symbol);
  }
  return symbols;
}
