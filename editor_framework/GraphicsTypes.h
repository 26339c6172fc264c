// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Plain records the editor framework passes around by value: pixel rectangles,
// colours, blends, text styles, image strips, mouse modifiers and key codes.

#include <cstdint>
#include <cstring>

class RasterBitmap;
class RasterCachedFont;

// Integer rectangle in editor pixels, origin top-left, R and B exclusive.
// All four coordinates 0 means empty.
struct PixelRect {
  int L = 0;
  int T = 0;
  int R = 0;
  int B = 0;

  constexpr PixelRect() = default;
  constexpr PixelRect(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

  constexpr bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  constexpr int W() const { return R - L; }
  constexpr int H() const { return B - T; }
  constexpr bool operator==(const PixelRect&) const = default;

  // L <= x < R and T <= y < B, never for the empty rectangle.
  constexpr bool Contains(int x, int y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }

  // The smallest rectangle holding both; an empty side leaves the other unchanged.
  constexpr PixelRect Union(const PixelRect& other) const {
    if (Empty()) return other;
    if (other.Empty()) return *this;
    return PixelRect(L < other.L ? L : other.L, T < other.T ? T : other.T, R > other.R ? R : other.R,
                     B > other.B ? B : other.B);
  }

  // Intersection test with this rectangle as A. It is deliberately not symmetric:
  // A.R == B.L or A.B == B.T counts as meeting, the opposite touch does not.
  // Redraws rely on this, so a control whose left edge equals the redrawn
  // area's right edge is still painted.
  constexpr bool Intersects(const PixelRect& b) const {
    return !Empty() && !b.Empty() && R >= b.L && L < b.R && B >= b.T && T < b.B;
  }

  // This rectangle cut to `clip` when Intersects(clip), else the empty rectangle.
  constexpr PixelRect ClippedTo(const PixelRect& clip) const {
    if (!Intersects(clip)) return PixelRect();
    return PixelRect(L > clip.L ? L : clip.L, T > clip.T ? T : clip.T, R < clip.R ? R : clip.R,
                     B < clip.B ? B : clip.B);
  }
};

// Colour as four integers 0..255.
struct Color {
  int32_t A = 255;
  int32_t R = 0;
  int32_t G = 0;
  int32_t B = 0;

  constexpr Color() = default;
  constexpr Color(int32_t a, int32_t r, int32_t g, int32_t b) : A(a), R(r), G(g), B(b) {}
  constexpr bool operator==(const Color&) const = default;
};

// The raster kit's pixel for a colour: bytes A, R, G, B in memory, that is
// A + R*2^8 + G*2^16 + B*2^24.
constexpr uint32_t PackColor(const Color& c) {
  return (static_cast<uint32_t>(c.A) & 0xFFu) | ((static_cast<uint32_t>(c.R) & 0xFFu) << 8) |
         ((static_cast<uint32_t>(c.G) & 0xFFu) << 16) | ((static_cast<uint32_t>(c.B) & 0xFFu) << 24);
}
constexpr Color UnpackColor(uint32_t pixel) {
  return Color(static_cast<int32_t>(pixel & 0xFFu), static_cast<int32_t>((pixel >> 8) & 0xFFu),
               static_cast<int32_t>((pixel >> 16) & 0xFFu), static_cast<int32_t>(pixel >> 24));
}

// A float coordinate as a pixel: truncated toward zero, held to the int range
// first (the cast of a float beyond it is undefined). Only for finite values.
inline int TruncateToPixel(float v) {
  constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  return static_cast<int>(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v);
}

// Standard colours.
inline constexpr Color kColorTransparent(0, 0, 0, 0);
inline constexpr Color kColorBlack(255, 0, 0, 0);
inline constexpr Color kColorGray(255, 127, 127, 127);
inline constexpr Color kColorWhite(255, 255, 255, 255);
inline constexpr Color kColorRed(255, 255, 0, 0);
inline constexpr Color kColorGreen(255, 0, 255, 0);
inline constexpr Color kColorBlue(255, 0, 0, 255);
inline constexpr Color kColorYellow(255, 255, 255, 0);
inline constexpr Color kColorOrange(255, 255, 127, 0);
inline constexpr Color kDefaultTextColor = kColorBlack;
inline constexpr Color kDefaultTextEntryBG = kColorWhite;
inline constexpr Color kDefaultTextEntryFG = kColorBlack;

// How a control's drawing is combined with what lies below.
struct Blend {
  // Named with a prefix: X11's headers define None as a macro.
  enum Method : int32_t { BlendNone = 0, BlendReplace = 1, BlendAdd = 2, BlendColorDodge = 3 };

  int32_t method = BlendNone;
  float weight = 1.0f;

  constexpr Blend() = default;
  constexpr Blend(int32_t m, float w) : method(m), weight(w) {}
};

// Text style of a control: the font is looked up by name, size, style,
// orientation and quality; colour and alignment are applied when drawing.
struct TextStyle {
  enum Style : int32_t { StyleNormal = 0, StyleBold = 1, StyleItalic = 2 };
  enum Align : int32_t { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
  enum Quality : int32_t { QualityDefault = 0, NonAntiAliased = 1, AntiAliased = 2, ClearType = 3 };
  static constexpr int kFontNameSize = 32;
  static constexpr int kDefaultSize = 10;

  char font[kFontNameSize] = "Monaco";
  int32_t size = kDefaultSize;
  Color color = kDefaultTextColor;
  Color textEntryBGColor = kDefaultTextEntryBG;
  Color textEntryFGColor = kDefaultTextEntryFG;
  int32_t style = StyleNormal;
  int32_t align = AlignCenter;
  int32_t orientation = 0;  // degrees
  int32_t quality = QualityDefault;
  RasterCachedFont* cachedFont = nullptr;  // filled on first draw; belongs to the font cache

  TextStyle() = default;
  TextStyle(int32_t sz, const Color& c = kDefaultTextColor, const char* fontName = nullptr,
            int32_t st = StyleNormal, int32_t al = AlignCenter, int32_t orient = 0,
            int32_t qual = QualityDefault, const Color& entryBG = kDefaultTextEntryBG,
            const Color& entryFG = kDefaultTextEntryFG)
      : size(sz),
        color(c),
        textEntryBGColor(entryBG),
        textEntryFGColor(entryFG),
        style(st),
        align(al),
        orientation(orient),
        quality(qual) {
    if (fontName) SetFont(fontName);
  }

  // Copies at most 31 characters of the name.
  void SetFont(const char* name) {
    std::strncpy(font, name ? name : "", kFontNameSize - 1);
    font[kFontNameSize - 1] = '\0';
  }
};

// A decoded image divided into frames. The image belongs to the process-wide
// bitmap cache; strips are copied freely and never own it. An empty strip (no
// image) draws nothing.
struct BitmapStrip {
  RasterBitmap* image = nullptr;
  int width = 0;            // whole image
  int height = 0;           // whole image
  int frames = 1;           // number of frames (1 = a plain image)
  bool sideBySide = false;  // frames laid out left to right instead of top to bottom

  int FrameWidth() const { return sideBySide && frames > 0 ? width / frames : width; }
  int FrameHeight() const { return !sideBySide && frames > 0 ? height / frames : height; }
};

// Mouse state passed with every mouse event. A command-click arrives with both
// left and right set.
struct MouseModifiers {
  bool left = false;
  bool right = false;
  bool shift = false;
  bool control = false;
  bool alt = false;

  constexpr MouseModifiers() = default;
  constexpr MouseModifiers(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : left(l), right(r), shift(s), control(c), alt(a) {}
};

// Key codes of KeyDown: small integers, not characters.
// (Named EditorKeyCode: Xlib defines a type KeyCode.)
enum EditorKeyCode : int {
  kKeySpace = 0,
  kKeyUpArrow = 1,
  kKeyDownArrow = 2,
  kKeyLeftArrow = 3,
  kKeyRightArrow = 4,
  kKeyDigit0 = 5,    // digits 0..9 are 5..14
  kKeyLetterA = 15,  // letters A..Z (either case) are 15..40
  kKeyLetterZ = 40,
};
