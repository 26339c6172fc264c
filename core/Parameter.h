// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// One automatable parameter: a real value in its own units with a range, a
// step, a display precision and a shape exponent that maps it to and from the
// normalised 0..1 position hosts and controls use, plus display texts (each
// with its own tolerance) and snap values (which catch values within half a
// step).
//
// Values enter the model only through SetValue and SetFromNormalized.  Both
// refuse non-finite input (the parameter keeps its value and the call returns
// false), so a NaN or infinity from a host, a state block or a file never
// reaches the plug-in's integer conversions or its envelope.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Parameter {
public:
  enum Type : int32_t { TypeNone = 0, TypeBool = 1, TypeInt = 2, TypeEnum = 3, TypeDouble = 4 };

  static constexpr int kTextSize = 32;        // names, labels, groups, display texts (31 chars + NUL)
  // A buffer this long holds the text of any value of a parameter's range;
  // FormatValue cuts longer results to the buffer it is given.
  static constexpr std::size_t kFormatSize = 64;

  struct DisplayText {
    double value = 0.0;
    double tolerance = 0.0;
    char text[kTextSize] = {};
  };

  Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // Definition, once per parameter by the plug-in's constructor.
  void DefineBool(const char* name, bool defaultValue, const char* label = "", const char* group = "");
  void DefineEnum(const char* name, int defaultValue, int count, const char* label = "",
                  const char* group = "");
  void DefineDouble(const char* name, double defaultValue, double minimum, double maximum, double step,
                    const char* label = "", const char* group = "", double shape = 1.0);
  void AddDisplayText(double value, const char* text, double tolerance = 0.0);
  void AddSnapValue(double value, const char* text);
  void SetPrecision(int decimals);

  // Value access.  Both setters return false, changing nothing, on non-finite input.
  bool SetValue(double value);          // clamp to the range, no step rounding
  bool SetFromNormalized(double n);     // shape, step rounding for non-continuous types
  double SnappedValue() const;
  double ToNormalized() const;
  double ToNormalized(double value) const;
  double SnappedNormalized() const;

  // Writes the text of a real value into buffer (size bytes, NUL-terminated).
  void FormatValue(double value, bool useDisplayTexts, char* buffer, std::size_t size) const;
  const char* DisplayTextFor(double value) const;  // "" when no text covers the value
  int DisplayTextCount() const { return static_cast<int>(mDisplayTexts.size()); }
  const DisplayText* GetDisplayText(int index) const;  // null outside 0..count-1
  bool ValueForText(const char* text, double* value) const;
  // The value a host or the user typed: the value of the display text that
  // equals the text, else the text read as a plain decimal (ReadDecimal),
  // negated when the display is negated.
  double ValueFromText(const char* text) const;

  // The decimal number a text starts with, read the same whatever C locale a
  // host has set: optional blanks and sign, digits with '.' as the point and
  // an optional exponent; the rest of the text is ignored.  Anything else (no
  // digits, hexadecimal, "inf", "nan") reads as 0.  The result fits a Float32:
  // larger magnitudes become the largest Float32, too small ones 0.
  static double ReadDecimal(const char* text);

  // What a host's text stands for: the display text equal to it byte for
  // byte, else a number, negated when the display is negated and held to the
  // range.  With display texts the number is the whole text (blanks around it
  // allowed; no unit, "inf" or "nan"); without, the number the text starts
  // with ("12.25 dB" reads 12.25).  False, leaving *value alone, for any other
  // text.
  bool ValueForHostText(const char* text, double* value) const;
  // The whole text as one decimal number, read as ReadDecimal reads one; a
  // magnitude beyond double's range reads as an infinity of its sign (0 for
  // one too small).  False for anything else.
  static bool ReadWholeDecimal(const char* text, double* value);

  Type GetType() const { return mType; }
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  double Min() const { return mMin; }
  double Max() const { return mMax; }
  void Bounds(double* minimum, double* maximum) const;
  double Step() const { return mStep; }
  double Shape() const { return mShape; }
  double DefaultValue() const { return mDefault; }
  int Precision() const { return mPrecision.load(std::memory_order_relaxed); }
  const char* Name() const { return mName; }
  const char* Label() const { return mLabel; }
  const char* Group() const { return mGroup; }
  bool NegateDisplay() const { return mNegateDisplay; }
  void SetNegateDisplay(bool on) { mNegateDisplay = on; }
  bool CanAutomate() const { return mCanAutomate; }
  void SetCanAutomate(bool on) { mCanAutomate = on; }
  bool IsMeta() const { return mMeta; }
  void SetIsMeta(bool on) { mMeta = on; }
  // A momentary action (a button that acts when it is pressed, and whose
  // release does nothing), not a switch that holds a state.
  bool IsMomentary() const { return mMomentary; }
  void SetMomentary(bool on) { mMomentary = on; }

private:
  void SetTexts(const char* name, const char* label, const char* group);

  Type mType = TypeNone;
  // The value and the precision are read by the editor's thread while a host
  // thread may write them; relaxed atomics keep those reads race-free.
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mShape = 1.0;
  double mDefault = 0.0;
  std::atomic<int> mPrecision{0};
  char mName[kTextSize] = {};
  char mLabel[kTextSize] = {};
  char mGroup[kTextSize] = {};
  bool mNegateDisplay = false;
  bool mCanAutomate = true;
  bool mMeta = false;
  bool mMomentary = false;
  std::vector<double> mSnapValues;
  std::vector<DisplayText> mDisplayTexts;
};

// The short machine name of a parameter (the LV2 port symbol, the command
// line's NAME): lower case, every run of other characters one underscore
// ("attack time x 10" -> "attack_time_x_10"); a leading digit or an empty
// name gets an underscore in front.
std::string ParameterSymbol(const char* name);

// The symbols of a parameter list in index order; two names that make the
// same symbol get a number to tell them apart ("gain", "gain_2").
std::vector<std::string> ParameterSymbols(const std::vector<std::string>& names);
