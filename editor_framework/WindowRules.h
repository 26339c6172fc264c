// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Rules every window-system layer follows when it speaks to the graphics host:
// coordinate conversion between editor and view coordinates, mouse modifiers,
// key codes, wheel steps, the text field's typing filter, menu titles and the
// chosen item, alert buttons and the pixel doubling of high-density screens.
// Plain functions without any window system, so every layer behaves the same
// and the rules are tested once.
//
// Editor coordinates: origin top-left, y down.  View coordinates: origin
// bottom-left, y up (the flipped convention of the macOS layer).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor_framework/GraphicsTypes.h"

class Parameter;
class PopupMenu;

namespace WindowRules {

// ---- Coordinates ----

// A rectangle in view coordinates.
struct ViewRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const ViewRect&) const = default;
};

// Editor rectangle (L, T, R, B) to the view rectangle to invalidate: one pixel
// larger than the rectangle in each direction.
ViewRect EditorToViewRect(const PixelRect& rect, int editorHeight);
// View rectangle (as the window system asks to draw it) to editor coordinates.
PixelRect ViewToEditorRect(const ViewRect& rect, int editorHeight);
// Event point in view coordinates to the editor point the host receives.
void ViewToEditorPoint(double px, double py, int editorHeight, int* x, int* y);
// The area DrawArea receives for a collected dirty rectangle: the round trip
// through the view rectangle, that is (L, T, R + 1, B + 1).  Layers whose
// window system works in editor coordinates use this to paint the same area.
PixelRect RedrawAreaForDirty(const PixelRect& dirty, int editorHeight);

// ---- Mouse ----

// Modifier keys held during a mouse event.  `command` is the Command key on
// macOS and the Super key on X11.
struct ModifierKeys {
  bool command = false;
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// Left-button events (press, release, drag, move, wheel): left set, right set
// when the command key is held.  Right-button events: right set, left not.
MouseModifiers MakeMouseModifiers(bool rightButton, const ModifierKeys& keys);

// Wheel steps for a vertical scroll delta: truncated toward zero (0.4 gives
// 0).  Deltas that are not a number give 0; huge ones are limited.
int WheelSteps(double verticalDelta);

// ---- Keys ----

enum class NamedKey { Other, Space, Up, Down, Left, Right };

// The macOS virtual key codes the editor maps: 49 space, 123..126 arrows.
NamedKey NamedKeyFromMacKeyCode(unsigned keyCode);

// The host's key code (EditorKeyCode in GraphicsTypes.h) for a key: a named key
// first, otherwise its character ('0'..'9', 'A'..'Z', 'a'..'z').  The caller
// passes the key's one character (ignoring modifiers), or 0 when it has none
// or more than one.  -1: not mapped; the layer passes the key on to the
// window behind the editor.
int MapKey(NamedKey named, uint32_t character);

// ---- Text entry ----

// What a parameter's text field accepts while typing.
struct TextFilter {
  std::string allowed;  // empty: any character
  int maxLength = 0;    // 0: no limit
  int maxValue = 0;     // 0: no limit
};

// "0123456789-+" for boolean, integer and enumerated parameters,
// "0123456789.-+" for real-valued ones; no maximum value.  Without a parameter
// anything goes.
TextFilter FilterForParameter(const Parameter* param, int maxLength);

// Whether the field may show `text` after an edit: every character allowed,
// at most maxLength characters, and its integer value at most maxValue.
bool IsPartialTextValid(const TextFilter& filter, const std::string& text);

// The field's font size for a style size: int(size * 0.9).
int TextEntryFontSize(int styleSize);

// ---- Popup menus ----

// The title shown for item `index`: the numbered prefix of the menu's prefix
// style, then the item's text.
std::string MenuItemTitle(const PopupMenu& menu, int index);

// The menu's result for a chosen item: null when nothing was chosen (a
// negative index) or the index does not name an item that can be chosen;
// otherwise the menu with its chosen index set.
PopupMenu* ChooseMenuItem(PopupMenu* menu, int index);

// Pixels the menu's origin is moved down from the rectangle it opens at.
inline constexpr int kMenuOffsetDown = 4;

// ---- Alerts ----

// ShowAlert kinds with their own button sets.
enum AlertKind : int { kAlertOkCancel = 1, kAlertYesNoCancel = 3, kAlertYesNo = 4 };
// Results: the default button 1, the alternate 7, the other 2, none 0.
enum AlertResult : int { kAlertNone = 0, kAlertDefault = 1, kAlertOther = 2, kAlertAlternate = 7 };

struct AlertButton {
  std::string label;
  int result = kAlertNone;
};

// The buttons of an alert kind, the default first: 4 "Yes", "No"; 3 "Yes",
// "No", "Cancel"; 1 "OK", "Cancel"; any other kind "OK" alone.
std::vector<AlertButton> AlertButtons(int kind);

// ---- High-density screens ----

// Doubles an image of bytes A, R, G, B by pixel replication: each pixel
// becomes a 2 x 2 block.  Rows of the result are ((2 * width + 3) / 4) * 4
// pixels long; the buffer is resized as needed and reused, and the image
// starts at its first 32-byte-aligned address.
struct DoubledImage {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int rowSpan = 0;  // in pixels
};
DoubledImage DoublePixels(const uint32_t* source, int width, int height, int rowSpan,
                          std::vector<uint8_t>* buffer);

}  // namespace WindowRules
