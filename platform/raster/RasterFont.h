// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Text for the raster kit: the font layer (a font handle made from a Win32-style font
// description, resolved with fontconfig and rasterised with FreeType) and the cached font that
// draws and measures UTF-8 text into bitmaps.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/raster/RasterBitmap.h"

// Font description as the font creation call passes it.
struct RasterFontDesc {
  int height = 0;        // > 0: cell height in pixels (ascent + descent); < 0: em size |height|;
                         // 0: a default of 12 pixels
  int width = 0;         // average character width in pixels; 0 keeps the natural proportions
  int escapement = 0;    // direction of the text in tenths of a degree, counter-clockwise
  int orientation = 0;   // accepted for completeness; glyphs follow the escapement
  int weight = 400;      // 0..1000; 600 and above is bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int quality = 0;       // 0 default, 3 not anti-aliased, 4 anti-aliased, 5 sub-pixel (drawn as 4)
  std::string faceName;  // family name; empty or unknown names fall back to an installed family
};

// Quality values of RasterFontDesc.
inline constexpr int kRasterFontQualityDefault = 0;
inline constexpr int kRasterFontQualityNonAntialiased = 3;
inline constexpr int kRasterFontQualityAntialiased = 4;
inline constexpr int kRasterFontQualitySubpixel = 5;

// A system font handle of the font layer: an opened face at the asked size and style.
class RasterFontHandle;

// Resolves and opens the font; null when no usable font file can be found at all.
RasterFontHandle* RasterCreateFont(const RasterFontDesc& desc);
void RasterDeleteFont(RasterFontHandle* font);
// The family the handle was resolved to (for instance "DejaVu Sans" for "Verdana"); empty for
// null.
std::string RasterFontFamily(const RasterFontHandle* font);
// The font file the handle was opened from; empty for null.
std::string RasterFontFile(const RasterFontHandle* font);

// Flags of RasterCachedFont::SetFont.
inline constexpr uint32_t kRasterFontOwnsHandle = 0x200;  // the cached font deletes the handle
inline constexpr uint32_t kRasterFontNative = 0x400;      // native rendering (always used here)

// Text format flags of RasterCachedFont::DrawText.
inline constexpr uint32_t kRasterTextMeasure = 0x1;         // compute the extent, draw nothing
inline constexpr uint32_t kRasterTextCentre = 0x4;          // centre each line in the rectangle
inline constexpr uint32_t kRasterTextRight = 0x20;          // right-align each line
inline constexpr uint32_t kRasterTextNoClip = 0x100;        // do not clip to the rectangle
inline constexpr uint32_t kRasterTextUseAlpha = 0x40000000; // blend with the text colour's alpha

// A font with a cache of rendered glyphs. Not thread-safe: one thread draws with a font at a time
// (the editor's caches hand fonts out under their own lock and draw on the UI thread).
class RasterCachedFont {
 public:
  RasterCachedFont();
  ~RasterCachedFont();
  RasterCachedFont(const RasterCachedFont&) = delete;
  RasterCachedFont& operator=(const RasterCachedFont&) = delete;

  // Takes the font handle to draw with (flags as above: 0x600 = owns the handle + native).
  // Replacing a handle forgets the cached glyphs; a previously owned handle is deleted.
  void SetFont(RasterFontHandle* font, uint32_t flags);
  bool HasFont() const;

  // Text colour as a kit pixel. Without kRasterTextUseAlpha the colour's alpha is ignored and the
  // text is drawn opaque (anti-aliased edges still blend).
  void SetTextColor(uint32_t pixel);
  uint32_t TextColor() const { return mColor; }

  // Draws UTF-8 text (length < 0: up to the terminating zero) into `dst`. The first line's top is
  // at rect.T; each line is placed at rect.L, centred in L..R, or right-aligned at R by the
  // flags; '\n' starts a new line one line height lower. Invalid UTF-8 draws the replacement
  // glyph. Unless kRasterTextNoClip is given, nothing is drawn outside the rectangle; it is
  // always clipped to the bitmap. Rotated fonts (escapement) turn the text about (rect.L,
  // rect.T). With kRasterTextMeasure nothing is drawn and `dst` may be null: rect.R becomes
  // rect.L + the widest line's advance width and rect.B becomes rect.T + lines * line height.
  // Returns false only when the font has no handle.
  bool DrawText(RasterBitmap* dst, const char* text, int length, RasterRect& rect,
                uint32_t flags);

  // Distance between lines in pixels (the font's ascent + descent); 0 without a handle.
  int LineHeight() const;
  // Ascent in pixels (from a line's top to its baseline).
  int Ascent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
  uint32_t mColor = 0x000000FFu;  // opaque black
};
