// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Further controls of the editor library, beside the stock ones:
//   BitmapOverlayControlText  a switch that, when on, shows an image with a text over it
//   ResetControl              a button that returns every other control to its default
//   BitmapTextControl         text drawn character by character from a bitmap font strip
//   PresetMenu                the current preset's number and name; a click opens the preset
//                             menu, a right click renames the current preset

#include <string>

#include "editor_framework/StockControls.h"

// Off (value below 0.5): draws nothing and takes clicks only in its hidden-state
// area.  On: the frame for the value with the text written into the text
// rectangle in the library's text style.  Every paint sets the redraw flag, so
// the control is painted at every following pass.
class BitmapOverlayControlText : public SwitchControl {
public:
  // The text is not copied: it must outlive the control (a literal, typically).
  BitmapOverlayControlText(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                           const PixelRect& textRect, const char* text, const PixelRect& hiddenArea,
                           int blendMethod = Blend::BlendNone);
  bool Paint(GraphicsHost* graphics) override;

  // The fixed style of the overlay's text: Verdana 13, grey, centred, anti-aliased.
  static TextStyle LibraryTextStyle();

private:
  PixelRect mTextRECT;
  const char* mOverlayText;  // not owned
  PixelRect mHiddenArea;
  TextStyle mOverlayStyle;   // a copy per control: drawing caches the font in it
};

// While pressed (value 1, the strip's pressed frame) every other control of the
// editor returns to its default value and reports it; released, value 0.
class ResetControl : public BitmapControl {
public:
  using BitmapControl::BitmapControl;
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void MouseUp(int x, int y, const MouseModifiers& mod) override;
};

// Draws its text with one strip frame per character, from the space (frame 1)
// upwards in character-code order, each character `charWidth` x `charHeight`
// pixels and `charSpacing` apart.  The alignment of the text style places the
// text (0 left, 1 centred, 2 right; any other value is taken as left).  With
// multi-line set, text wider than the rectangle is broken into lines of as many
// characters as fit (not at words).
class BitmapTextControl : public Control {
public:
  BitmapTextControl(PluginBase* plug, const PixelRect& rect, const BitmapStrip& strip, const char* text,
                    int charWidth, int charHeight, int charSpacing = 0, bool multiLine = false,
                    bool vCentre = false, int align = TextStyle::AlignLeft);
  bool Paint(GraphicsHost* graphics) override;

  void SetText(const char* text);
  const std::string& GetText() const { return mStr; }

private:
  std::string mStr;
  int mCharWidth;
  int mCharHeight;
  int mCharSpacing;
  BitmapStrip mBitmap;
  bool mMultiLine;
  bool mVCentre;
};

// Shows "NN: name" of the current preset (at most 32 characters).  A click
// opens a menu of every preset (numbered, the current one checked) and recalls
// the chosen one; a right click opens a text field that renames the current
// preset to what is entered (at most 256 characters) and stores the current
// state in it.  The host is told of the preset and of every parameter after
// either change.
class PresetMenu : public Control {
public:
  static constexpr int kDisplayMax = 32;
  static constexpr int kNameMax = 256;

  PresetMenu(PluginBase* plug, const PixelRect& rect, const TextStyle& style);
  bool Paint(GraphicsHost* graphics) override;
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void TextEntered(const char* text) override;

  // The text Paint shows for the current preset.
  std::string DisplayText() const;

private:
  void ShowPresetMenu();

  std::string mDisp;
};
