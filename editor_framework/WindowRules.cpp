// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/WindowRules.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/Parameter.h"
#include "editor_framework/PopupMenu.h"

namespace WindowRules {

namespace {

// Truncation toward zero that stays defined for any double: not-a-number
// gives 0 and values beyond the int range are limited to it.
int Truncate(double value) {
  // Only not-a-number differs from itself. It has to be caught first, because it would pass both
  // range checks and reach a cast that is undefined for it.
  if (!(value == value)) return 0;
  constexpr double kMax = std::numeric_limits<int>::max();
  constexpr double kMin = std::numeric_limits<int>::min();
  if (value >= kMax) return std::numeric_limits<int>::max();
  if (value <= kMin) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

// Flips the y axis and counts R and B as part of the rectangle. At height 100, (10, 20, 29, 39)
// becomes x 10, y 60, width 20, height 20.
ViewRect EditorToViewRect(const PixelRect& rect, int editorHeight) {
  return ViewRect{static_cast<double>(rect.L), static_cast<double>(editorHeight - rect.B - 1),
                  static_cast<double>(rect.R - rect.L + 1), static_cast<double>(rect.B - rect.T + 1)};
}

// Flips back without taking off the added pixel: the example above returns as (10, 20, 30, 40).
PixelRect ViewToEditorRect(const ViewRect& rect, int editorHeight) {
  const int x = Truncate(rect.x);
  const int y = Truncate(rect.y);
  return PixelRect(x, editorHeight - y - Truncate(rect.h), x + Truncate(rect.w), editorHeight - y);
}

// Drops fractions before applying the fixed offsets. At height 300, the point (50.7, 100.2)
// becomes (48, 197).
void ViewToEditorPoint(double px, double py, int editorHeight, int* x, int* y) {
  *x = Truncate(px) - 2;
  *y = editorHeight - Truncate(py) - 3;
}

// The round trip keeps the left and top edges and moves the right and bottom ones out by one
// pixel.
PixelRect RedrawAreaForDirty(const PixelRect& dirty, int editorHeight) {
  return ViewToEditorRect(EditorToViewRect(dirty, editorHeight), editorHeight);
}

MouseModifiers MakeMouseModifiers(bool rightButton, const ModifierKeys& keys) {
  if (rightButton) return MouseModifiers(false, true, keys.shift, keys.control, keys.alt);
  // A left press with command reports both buttons, so controls that test the right button first
  // open their prompt.
  return MouseModifiers(true, keys.command, keys.shift, keys.control, keys.alt);
}

// Fractions are dropped toward zero: 0.7 gives no step and -2.5 gives -2.
int WheelSteps(double verticalDelta) { return Truncate(verticalDelta); }

NamedKey NamedKeyFromMacKeyCode(unsigned keyCode) {
  switch (keyCode) {
    case 49: return NamedKey::Space;
    case 123: return NamedKey::Left;
    case 124: return NamedKey::Right;
    case 125: return NamedKey::Down;
    case 126: return NamedKey::Up;
    default: return NamedKey::Other;
  }
}

// A named key wins over its character. Letters ignore case, so 'c' and 'C' both give kKeyLetterA +
// 2; anything unmapped gives -1.
int MapKey(NamedKey named, uint32_t character) {
  switch (named) {
    case NamedKey::Space: return kKeySpace;
    case NamedKey::Up: return kKeyUpArrow;
    case NamedKey::Down: return kKeyDownArrow;
    case NamedKey::Left: return kKeyLeftArrow;
    case NamedKey::Right: return kKeyRightArrow;
    case NamedKey::Other: break;
  }
  if (character >= '0' && character <= '9') return kKeyDigit0 + static_cast<int>(character - '0');
  if (character >= 'A' && character <= 'Z') return kKeyLetterA + static_cast<int>(character - 'A');
  if (character >= 'a' && character <= 'z') return kKeyLetterA + static_cast<int>(character - 'a');
  return -1;
}

TextFilter FilterForParameter(const Parameter* param, int maxLength) {
  TextFilter filter;
  if (!param) return filter;
  filter.allowed = param->GetType() == Parameter::TypeDouble ? "0123456789.-+" : "0123456789-+";
  // A length of 0 means no limit to IsPartialTextValid.
  filter.maxLength = maxLength > 0 ? maxLength : 0;
  return filter;
}

// Checks text still being typed, so an empty string or a lone "-" passes although neither is a
// number yet.
bool IsPartialTextValid(const TextFilter& filter, const std::string& text) {
  if (!filter.allowed.empty()) {
    for (char c : text)
      if (c == '\0' || filter.allowed.find(c) == std::string::npos) return false;
  }
  if (filter.maxLength > 0 && text.size() > static_cast<std::size_t>(filter.maxLength)) return false;
  if (filter.maxValue != 0) {
    // strtoll stops at the first character it cannot use, so "12.9" counts as 12. Text without a
    // number gives 0, and a huge number saturates and still exceeds the limit.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > filter.maxValue) return false;
  }
  return true;
}

int TextEntryFontSize(int styleSize) { return static_cast<int>(styleSize * 0.9); }

std::string MenuItemTitle(const PopupMenu& menu, int index) {
  return menu.PrefixText(index) + menu.GetItemText(index);
}

PopupMenu* ChooseMenuItem(PopupMenu* menu, int index) {
  if (!menu || index < 0) return nullptr;
  PopupMenuItem* item = menu->GetItem(index);
  // Separators, disabled items and items that open a submenu cannot be chosen; the menu's chosen
  // index then stays unchanged.
  if (!item || item->GetIsSeparator() || !item->GetEnabled() || item->GetSubmenu()) return nullptr;
  menu->SetChosenItemIdx(index);
  return menu;
}

std::vector<AlertButton> AlertButtons(int kind) {
  switch (kind) {
    case kAlertYesNo: return {{"Yes", kAlertDefault}, {"No", kAlertAlternate}};
    // Cancel is kAlertOther here but kAlertAlternate in the OK/Cancel alert, so a result only has
    // meaning together with its kind.
    case kAlertYesNoCancel: return {{"Yes", kAlertDefault}, {"No", kAlertAlternate}, {"Cancel", kAlertOther}};
    case kAlertOkCancel: return {{"OK", kAlertDefault}, {"Cancel", kAlertAlternate}};
    default: return {{"OK", kAlertDefault}};
  }
}

// The returned pixels point into the caller's buffer and stay valid only until it is resized or
// destroyed. Spans are counted in pixels, not bytes.
DoubledImage DoublePixels(const uint32_t* source, int width, int height, int rowSpan,
                          std::vector<uint8_t>* buffer) {
  DoubledImage out;
  if (!source || width <= 0 || height <= 0 || rowSpan < width || !buffer) return out;
  // Rounds the row up to a multiple of four pixels: a width of 5 doubles to 10 and gets a span of
  // 12.
  const int span = (2 * width + 3) / 4 * 4;
  // The 32 extra bytes leave room to move the start up to a 32-byte boundary.
  const std::size_t bytes = static_cast<std::size_t>(span) * 2 * height * sizeof(uint32_t) + 32;
  // The buffer only grows, so repeated calls at the same size do not allocate again.
  if (buffer->size() < bytes) buffer->resize(bytes);
  const auto base = reinterpret_cast<uintptr_t>(buffer->data());
  auto* pixels = reinterpret_cast<uint32_t*>((base + 31) & ~static_cast<uintptr_t>(31));
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = source + static_cast<std::size_t>(y) * rowSpan;
    uint32_t* top = pixels + static_cast<std::size_t>(2 * y) * span;
    for (int x = 0; x < width; ++x) top[2 * x] = top[2 * x + 1] = in[x];
    for (int x = 2 * width; x < span; ++x) top[x] = 0;
    // The second row is a copy of the first, including its zeroed padding, so it must come after
    // both loops.
    std::memcpy(top + span, top, static_cast<std::size_t>(span) * sizeof(uint32_t));
  }
  out.pixels = pixels;
  out.width = 2 * width;
  out.height = 2 * height;
  out.rowSpan = span;
  return out;
}

}  // namespace WindowRules
