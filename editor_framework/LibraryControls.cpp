// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/LibraryControls.h"

#include <cstdio>
#include <mutex>

#include "core/PluginBase.h"
#include "editor_framework/GraphicsHost.h"
#include "editor_framework/PopupMenu.h"

// ---- BitmapOverlayControlText -------------------------------------------------

TextStyle BitmapOverlayControlText::LibraryTextStyle() {
  return TextStyle(13, Color(255, 85, 85, 85), "Verdana", TextStyle::StyleNormal, TextStyle::AlignCenter, 0,
                   TextStyle::AntiAliased, Color(255, 255, 255, 255), Color(255, 0, 0, 0));
}

BitmapOverlayControlText::BitmapOverlayControlText(PluginBase* plug, int x, int y, int paramIdx,
                                                   const BitmapStrip& strip, const PixelRect& textRect,
                                                   const char* text, const PixelRect& hiddenArea,
                                                   int blendMethod)
    : SwitchControl(plug, x, y, paramIdx, strip, blendMethod),
      mTextRECT(textRect),
      mOverlayText(text),
      mHiddenArea(hiddenArea),
      mOverlayStyle(LibraryTextStyle()) {
  mTargetRECT = mHiddenArea;  // off from the start: only the hidden-state area takes clicks
}

// Below 0.5 nothing is drawn and clicks are taken in the hidden area; from 0.5 up the image and
// caption appear and the whole control takes clicks. The click area changes here, not when the
// value does, so it follows the new state only after a paint.
bool BitmapOverlayControlText::Paint(GraphicsHost* graphics) {
  if (GetValue() < 0.5) {
    mTargetRECT = mHiddenArea;
    SetRedraw();
    return true;
  }
  mTargetRECT = mRECT;
  if (!BitmapControl::Paint(graphics)) return false;
  // DrawText gets a pointer to a copy, so mTextRECT keeps its place whatever the call writes back.
  PixelRect rect = mTextRECT;
  graphics->DrawText(&mOverlayStyle, mOverlayText, &rect);
  SetRedraw();
  return true;
}

// ---- ResetControl -------------------------------------------------------------

void ResetControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  // The value is 1 only while the button is held; MouseUp returns it to 0. The resets happen on
  // the press, so releasing does not undo them.
  SetValue(1.0);
  if (GraphicsHost* gui = GetGUI()) {
    for (int i = 0; i < gui->NControls(); ++i) {
      Control* control = gui->GetControl(i);
      // Skipping itself keeps the pressed value just set from being replaced by its own default.
      if (control != this) control->ResetToDefault();
    }
  }
  MarkDirty(true);
}

void ResetControl::MouseUp(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  SetValue(0.0);
  MarkDirty(true);
}

// ---- BitmapTextControl --------------------------------------------------------

BitmapTextControl::BitmapTextControl(PluginBase* plug, const PixelRect& rect, const BitmapStrip& strip,
                                     const char* text, int charWidth, int charHeight, int charSpacing,
                                     bool multiLine, bool vCentre, int align)
    : Control(plug, rect, -1, Blend(Blend::BlendNone, 1.0f)),
      mStr(text ? text : ""),
      mCharWidth(charWidth),
      mCharHeight(charHeight),
      mCharSpacing(charSpacing),
      mBitmap(strip),
      mMultiLine(multiLine),
      mVCentre(vCentre) {
  // Alignment is the only part of the text style that Paint uses; the glyphs come from the strip.
  mText.align = align;
}

void BitmapTextControl::SetText(const char* text) {
  const std::string next = text ? text : "";
  // Setting the same text again causes no redraw, so callers may set it repeatedly.
  if (next == mStr) return;
  mStr = next;
  MarkDirty(false);
}

bool BitmapTextControl::Paint(GraphicsHost* graphics) {
  const int n = static_cast<int>(mStr.size());
  const int w = mCharWidth;
  const int h = mCharHeight;
  if (n == 0 || w <= 0) return true;  // nothing to draw, or no width to lay characters out with
  const auto [L, T, R, B] = mRECT;
  const int width = R - L;
  // Widened before multiplying, so a long text cannot overflow int.
  const long long textWidth = static_cast<long long>(n) * w;
  const int y0 = mVCentre ? T + (B - T - h) / 2 : T;
  int x0 = L;
  // Five characters of width 8 in a control 100 wide take 40 pixels, so a centred text starts 30
  // pixels from the left edge.
  if (mText.align == TextStyle::AlignCenter) x0 = L + static_cast<int>((width - textWidth) / 2);
  if (mText.align == TextStyle::AlignRight) x0 = R - static_cast<int>(textWidth);

  // A single line is cut to the characters that fit: width 100 at 8 per character shows 12. With
  // multiLine, 30 such characters need 240 pixels, giving 240 / 100 + 1 = 3 lines of 12, 12 and 6.
  int perLine = width / w;
  int lines = 1;
  if (mMultiLine && textWidth <= width) perLine = n;
  if (mMultiLine && textWidth > width && width > 0) lines = static_cast<int>(textWidth / width) + 1;
  // Reached when the control is narrower than one character.
  if (perLine <= 0) return true;

  int index = 0;
  for (int line = 0; line < lines; ++line) {
    int x = x0;
    for (int c = 0; c < perLine; ++c, ++index) {
      // `index` runs on across lines, so this ends the drawing partway through the last line.
      if (index >= n) return true;
      // The strip starts at character code 31: a space (32) is frame 1 and 'A' (65) is frame 34.
      // The unsigned cast keeps bytes above 127 from becoming negative frames.
      const int frame = static_cast<unsigned char>(mStr[index]) - 31;
      graphics->DrawFrame(mBitmap, PixelRect(x, y0 + h * line, x + w, y0 + h * (line + 1)), frame, &mBlend);
      x += w + mCharSpacing;
    }
  }
  return true;
}

// ---- PresetMenu ---------------------------------------------------------------

PresetMenu::PresetMenu(PluginBase* plug, const PixelRect& rect, const TextStyle& style)
    : Control(plug, rect, -1, Blend(Blend::BlendNone, 1.0f)) {
  mText = style;
  mTextEntryLength = 253;
}

// Numbers are shown from 1, so preset 0 reads "01: " and its name. Text beyond kDisplayMax bytes
// is cut. Without a plug-in the result is empty and Paint draws nothing.
std::string PresetMenu::DisplayText() const {
  if (!mPlug) return std::string();
  // The name may be changed by the host on another thread: read it under the plug-in's lock.
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const int current = mPlug->CurrentPresetIndex();
  char buffer[kDisplayMax + 1];
  std::snprintf(buffer, sizeof buffer, "%02d: %s", current + 1, mPlug->PresetName(current));
  return buffer;
}

bool PresetMenu::Paint(GraphicsHost* graphics) {
  mDisp = DisplayText();
  if (!mDisp.empty()) {
    PixelRect rect = mRECT;
    graphics->DrawText(&mText, mDisp.c_str(), &rect);
  }
  return true;
}

void PresetMenu::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y;
  GraphicsHost* gui = GetGUI();
  // Right is tested first, so a command-click, which sets both buttons, renames the preset instead
  // of opening the menu.
  if (mod.right) {
    if (gui && mPlug) {
      // The name is copied so the lock can be released before the field opens. ShowTextEntry may
      // call TextEntered before it returns, and that informs the host, which must not happen with
      // the lock held.
      std::string name;
      {
        std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
        name = mPlug->PresetName(mPlug->CurrentPresetIndex());
      }
      // The null parameter makes the entry arrive at TextEntered as plain text rather than as a
      // parameter value.
      gui->ShowTextEntry(this, mText, mRECT, name.c_str(), nullptr);
    }
  } else {
    ShowPresetMenu();
  }
  SetRedraw();
  MarkDirty(true);
}

void PresetMenu::ShowPresetMenu() {
  GraphicsHost* gui = GetGUI();
  if (!gui || !mPlug) return;
  PopupMenu menu;
  menu.SetPrefix(PopupMenu::kPrefixTwoDigits);
  {
    // The lock covers only the building of the list; holding it while the menu waits for the user
    // would block other threads. One item is added per preset, in order and without separators, so
    // the chosen item's index is also the preset's index.
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    const int current = mPlug->CurrentPresetIndex();
    for (int i = 0; i < mPlug->PresetCount(); ++i)
      menu.AddItem(mPlug->PresetName(i), -1, i == current ? PopupMenuItem::kChecked : PopupMenuItem::kNoFlags);
  }
  PopupMenu* chosen = gui->ShowPopupMenu(&menu, mRECT);
  // `chosen` is used only within this call, while the local menu it may point to still exists.
  if (!chosen || chosen->GetChosenItemIdx() < 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    if (!mPlug->RecallPreset(chosen->GetChosenItemIdx())) return;  // the list changed meanwhile
  }
  // The host is told without the lock held: its code may take long.
  mPlug->InformHostOfPresetChange();
  mPlug->InformHostOfAllParams();
}

void PresetMenu::TextEntered(const char* text) {
  if (!mPlug) return;
  // Null becomes an empty name, and a longer one is cut to kNameMax bytes.
  const std::string name = std::string(text ? text : "").substr(0, kNameMax);
  {
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    mPlug->ModifyCurrentPreset(name.c_str());
  }
  // The host is informed only after the rename is complete and the lock released, in the same
  // order as after a recall.
  mPlug->InformHostOfPresetChange();
  mPlug->InformHostOfAllParams();
  MarkDirty(false);
}
