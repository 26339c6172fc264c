// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The X11 layer's one-line text field, drawn with the raster kit over the
// control's rectangle inside the editor window.

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "core/Parameter.h"
#include "editor_framework/linux/X11State.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"

namespace {

// Runs a single-line text editor inside the editor window, with its state in mX->field.
// ShowTextEntry fills that state and takes the keyboard focus; HandleFieldKey then edits the text
// or moves the caret and has DrawTextField repaint the whole field. Return leads to
// CommitTextField, which hands the text on, and Escape to CloseTextEntry, which drops it. The
// caret is a byte offset into UTF-8 text and has to stay on the start of a character or at the
// end.
constexpr int kFieldPadding = 2;  // pixels between the field's left or right edge and its text

// UTF-8 bytes after the first have the form 10xxxxxx: in C3 A9 the second byte masks to 0x80, the
// first to 0xC0.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back over one whole code point: in the bytes 61 C3 A9, offset 3 goes to 1, not 2. At 0 it
// stays put.
std::size_t PreviousCharacter(const std::string& text, std::size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && IsContinuation(text[at])) --at;
  return at;
}

std::size_t NextCharacter(const std::string& text, std::size_t at) {
  if (at >= text.size()) return text.size();
  ++at;
  while (at < text.size() && IsContinuation(text[at])) ++at;
  return at;
}

// Measures without drawing: no bitmap is passed, and DrawText reports the size through `extent`.
int TextWidth(RasterCachedFont* font, const std::string& text) {
  RasterRect extent{0, 0, 0, 0};
  font->DrawText(nullptr, text.c_str(), static_cast<int>(text.size()), extent, kRasterTextMeasure);
  return extent.R - extent.L;
}

}  // namespace

void GraphicsHostX11::ShowTextEntry(Control* control, const TextStyle& style, const PixelRect& rect,
                                    const char* text, Parameter* param) {
  // One field at a time: a request made while another field is open is ignored, and the open one
  // keeps its text.
  if (!mX || !mX->windowAlive || !control || mX->field.open) return;
  const PixelRect clipped = rect.ClippedTo(PixelRect(0, 0, Width(), Height()));
  if (clipped.Empty() || clipped.W() <= 0 || clipped.H() <= 0) return;
  State::TextField& field = mX->field;
  field.open = true;
  field.control = control;
  field.param = param;
  field.style = style;
  field.style.size = WindowRules::TextEntryFontSize(style.size);
  // The copied font pointer goes with the style's original size, so it is cleared and
  // DrawTextField looks the font up again for the new size.
  field.style.cachedFont = nullptr;
  field.rect = clipped;
  field.text = text ? text : "";
  field.caret = field.text.size();
  field.filter = WindowRules::FilterForParameter(param, control->GetTextEntryLength());
  XSetInputFocus(mX->display, mX->window, RevertToParent, CurrentTime);
  DrawTextField();
}

void GraphicsHostX11::DrawTextField() {
  State::TextField& field = mX->field;
  if (!field.open) return;
  RasterMemBitmap& bitmap = field.bitmap;
  if (bitmap.Width() != field.rect.W() || bitmap.Height() != field.rect.H())
    bitmap.Resize(field.rect.W(), field.rect.H());
  RasterFillRect(bitmap, 0, 0, bitmap.Width(), bitmap.Height(), PackColor(field.style.textEntryBGColor), 1.0f,
                 kRasterCopy);
  const uint32_t ink = PackColor(field.style.textEntryFGColor);
  if (RasterCachedFont* font = GetCachedFont(&field.style)) {
    font->SetTextColor(ink);
    const int lineHeight = font->LineHeight();
    const int top = (bitmap.Height() - lineHeight) / 2;
    const int width = TextWidth(font, field.text);
    const int inner = bitmap.Width() - 2 * kFieldPadding;
    int left = kFieldPadding;  // where the text starts
    // In a field 100 wide, inner is 96; text 40 wide starts at 30 when centred and at 58 when
    // aligned right.
    if (field.style.align == TextStyle::AlignCenter) left += (inner - width) / 2;
    if (field.style.align == TextStyle::AlignRight) left += inner - width;
    const int caretX = left + TextWidth(font, field.text.substr(0, field.caret));
    // Text longer than the field scrolls so the caret stays in view.
    int shift = 0;
    // In a field 100 wide, a caret at 130 gives shift 32 and is drawn at 98. The next test handles
    // the left side, where long centred or right-aligned text starts before the field: a caret at
    // -20 gives shift -22 and is drawn at 2.
    if (caretX > bitmap.Width() - kFieldPadding) shift = caretX - (bitmap.Width() - kFieldPadding);
    if (caretX - shift < kFieldPadding) shift = caretX - kFieldPadding;
    RasterRect r{left - shift, top, left - shift + width + 1, top + lineHeight};
    font->DrawText(&bitmap, field.text.c_str(), static_cast<int>(field.text.size()), r, 0);
    RasterFillRect(bitmap, caretX - shift, std::max(top, 0), 1, std::min(lineHeight, bitmap.Height()), ink, 1.0f,
                   kRasterCopy);
  }
  BlitToScreen(field.rect);
}

// Discards the typed text; neither the control nor the parameter is told.
void GraphicsHostX11::CloseTextEntry() {
  if (!mX || !mX->field.open) return;
  State::TextField& field = mX->field;
  field.open = false;
  field.control = nullptr;
  field.param = nullptr;
  // The editor's own pixels come back where the field was.
  if (mX->windowAlive) DrawArea(field.rect);
}

void GraphicsHostX11::CommitTextField() {
  State::TextField& field = mX->field;
  Control* control = field.control;
  Parameter* param = field.param;
  // The text is copied and the field closed before calling out, because the callback may open
  // another field: ShowTextEntry refuses while one is open and would overwrite field.text.
  const std::string text = field.text;
  field.open = false;
  field.control = nullptr;
  field.param = nullptr;
  if (param)
    CommitEnteredText(control, param, text.c_str());
  else if (control)
    control->TextEntered(text.c_str());
  // mX is tested again since the calls above may have closed the view. The whole window is
  // redrawn, as the new value can show in more places than the field.
  if (mX && mX->windowAlive) DrawArea(PixelRect(0, 0, Width(), Height()));
}

void GraphicsHostX11::HandleFieldKey(void* raw) {
  XKeyEvent& e = static_cast<XEvent*>(raw)->xkey;
  State::TextField& field = mX->field;
  char typed[16] = {};
  KeySym sym = 0;
  // Returns the number of bytes written, without a terminator; one byte of the zeroed buffer is
  // held back.
  const int count = XLookupString(&e, typed, sizeof typed - 1, &sym, nullptr);
  std::string& text = field.text;
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
      CommitTextField();
      return;
    case XK_Escape:
      CloseTextEntry();
      return;
    case XK_BackSpace: {
      const std::size_t from = PreviousCharacter(text, field.caret);
      const std::string edited = text.substr(0, from) + text.substr(field.caret);
      // The filter judges deletions too. If it refuses the shorter text, both text and caret stay
      // as they were; at caret 0 nothing is removed.
      if (WindowRules::IsPartialTextValid(field.filter, edited)) text = edited, field.caret = from;
      break;
    }
    case XK_Delete:
    case XK_KP_Delete: {
      // The removed bytes lie after the caret, so its offset stays valid.
      const std::size_t to = NextCharacter(text, field.caret);
      const std::string edited = text.substr(0, field.caret) + text.substr(to);
      if (WindowRules::IsPartialTextValid(field.filter, edited)) text = edited;
      break;
    }
    case XK_Left: case XK_KP_Left: field.caret = PreviousCharacter(text, field.caret); break;
    case XK_Right: case XK_KP_Right: field.caret = NextCharacter(text, field.caret); break;
    case XK_Home: case XK_KP_Home: field.caret = 0; break;
    case XK_End: case XK_KP_End: field.caret = text.size(); break;
    default: {
      // Printable characters only; each keystroke must leave a text the filter accepts.
      if (count <= 0 || static_cast<unsigned char>(typed[0]) < 0x20 || typed[0] == 0x7F) return;
      // Chords with Control or Mod4 are commands, not text, and are dropped.
      if (e.state & (ControlMask | Mod4Mask)) return;
      std::string piece(typed, static_cast<std::size_t>(count));
      const auto first = static_cast<unsigned char>(typed[0]);
      if (count == 1 && first >= 0x80) {  // XLookupString answers Latin-1: store it as UTF-8
        // Latin-1 0xE9 becomes the two bytes C3 A9: the top two bits go into the lead byte, the
        // low six into the second.
        piece = std::string{static_cast<char>(0xC0 | (first >> 6)), static_cast<char>(0x80 | (first & 0x3F))};
      }
      const std::string edited = text.substr(0, field.caret) + piece + text.substr(field.caret);
      if (!WindowRules::IsPartialTextValid(field.filter, edited)) return;
      text = edited;
      // Advances by bytes, so a converted Latin-1 character moves the caret by 2.
      field.caret += piece.size();
      break;
    }
  }
  DrawTextField();
}
