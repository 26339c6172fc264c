// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-art: draws every image of Quillon's editor and writes the PNG files
// that the bundle carries.
//
//   quillon-art DESIGN_DIR
//
// writes DESIGN_DIR/img/{knob_left_darkblue_48, knob_left_red_48, button_red_20,
// button_blue_32, trio_button_blue_48}.png and DESIGN_DIR/backgrounds/
// {KSQuillon_Background, KSQuillon_About}.png, and the program's icon as
// DESIGN_DIR/icons/hicolor/NxN/apps/quillon-editor.png.  Strips stack their frames top
// to bottom.  The output depends only on this program and the installed
// DejaVu fonts.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <numbers>
#include <string>
#include <sys/stat.h>

#include "QuillonVersion.h"
#include "tools/art/AppIcon.h"
#include "tools/art/ArtCanvas.h"

using namespace art;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kWidth = 406;
// Both panel pictures use this full size, and it is also the span of the panel gradient, even
// where only part of the panel is painted.
constexpr int kHeight = 388;

// ---- Palette ----
constexpr RGB kPanelTop = Hex(0xE9E6DF);
constexpr RGB kPanelBottom = Hex(0xD8D4CB);
constexpr RGB kGroupFill = Hex(0xE2DED6);
constexpr RGB kGroupEdge = Hex(0xC3BEB3);
constexpr RGB kHighlight = Hex(0xFBFAF7);
constexpr RGB kHeaderTop = Hex(0x30343B);
constexpr RGB kHeaderBottom = Hex(0x1D2025);
constexpr RGB kInk = Hex(0x555555);
constexpr RGB kInkSoft = Hex(0x858075);
constexpr RGB kInkLight = Hex(0xF1EFEA);
constexpr RGB kBlue = Hex(0x2F6FD8);
constexpr RGB kBlueBright = Hex(0x6FB0FF);
constexpr RGB kRed = Hex(0xD23B2D);
constexpr RGB kBlack = Hex(0x000000);
constexpr RGB kWhite = Hex(0xFFFFFF);
constexpr RGB kScreenTop = Hex(0xFBFAF6);
constexpr RGB kScreenBottom = Hex(0xEEEBE3);
constexpr RGB kScreenEdge = Hex(0x97928A);
constexpr RGB kGrid = Hex(0xE1DDD4);

// The body runs from light to dark and the cap from dark to light, which makes the cap look
// hollowed. The accent colours only the value arc.
struct KnobColors {
  RGB bodyTop, bodyBottom, capTop, capBottom, accent;
};
constexpr KnobColors kBlueKnob{Hex(0x3E5F95), Hex(0x1A2C4B), Hex(0x24395E), Hex(0x3A5A8E), kBlue};
constexpr KnobColors kRedKnob{Hex(0xB9463A), Hex(0x6A1E18), Hex(0x7C241D), Hex(0xAE4035), kRed};

// The knob's sweep: 270 degrees, from 7:30 to 4:30.
constexpr double kSweepStart = 1.25 * kPi;
// Angles are radians, clockwise from twelve o'clock. The sweep ends at 2.75 pi, past a full turn,
// so the end angle stays larger than the start.
constexpr double kSweep = 1.5 * kPi;

// Root of the output paths. main sets it before the first Save, and Save adds the slash.
std::string gOut;

bool Save(const Canvas& canvas, const std::string& relative) {
  const std::string path = gOut + "/" + relative;
  if (std::string reason; !canvas.WritePng(path, reason)) {
    std::fprintf(stderr, "quillon-art: %s: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  std::printf("wrote %s (%d x %d)\n", path.c_str(), canvas.Width(), canvas.Height());
  return true;
}

// ---- Knobs: 48 x 48 frames, 65 of them ----

void DrawKnob(Canvas& c, int top, double value, const KnobColors& k) {
  const double cx = 24, cy = top + 24;
  // These rows bound each fill and shadow below, so a soft shadow stays in its own frame and does
  // not darken the neighbour in the strip.
  const int t = top, b = top + 48;
  // Track and value arc.
  c.Fill(Arc(cx, cy, 21.0, 1.6, kSweepStart, kSweepStart + kSweep), Solid(Hex(0xBDB8AE)), 0, t, 48, b);
  // Frame 0 shows just the grey track, since its value arc would start and end at the same angle.
  if (value > 0.0)
    c.Fill(Arc(cx, cy, 21.0, 1.6, kSweepStart, kSweepStart + kSweep * value), Solid(k.accent), 0, t, 48, b);
  // Body with a soft shadow, a rim light and a dished cap.
  c.Shadow(Disc(cx, cy + 1.5, 16.0), 3.5, 0.45, kBlack, 0, t, 48, b);
  c.Fill(Disc(cx, cy, 16.5), Vertical(k.bodyTop, k.bodyBottom, cy - 16, cy + 16), 0, t, 48, b);
  // The rim gradient ends at cy + 8 rather than cy + 16, so the light edge fades out before the
  // bottom of the knob.
  c.Fill(Ring(cx, cy, 15.5, 16.5), Vertical(Mix(k.bodyTop, kWhite, 0.45), k.bodyBottom, cy - 16, cy + 8, 0.8),
         0, t, 48, b);
  c.Fill(Disc(cx, cy, 12.5), Vertical(k.capTop, k.capBottom, cy - 12, cy + 12), 0, t, 48, b);
  // Pointer.
  const double a = kSweepStart + kSweep * value;
  // y grows downward, hence the minus sign. At value 0.5 the angle is 2 pi, giving sx = 0 and sy =
  // -1, so the pointer runs straight up from cy - 5.5 to cy - 14.
  const double sx = std::sin(a), sy = -std::cos(a);
  c.Fill(Capsule(cx + 5.5 * sx, cy + 5.5 * sy, cx + 14.0 * sx, cy + 14.0 * sy, 1.35), Solid(Hex(0xF6F4EF)), 0,
         t, 48, b);
}

bool MakeKnobStrip(const KnobColors& colors, const char* name) {
  Canvas c(48, 48 * 65);
  // Dividing by 64 rather than 65 makes both ends exact: frame 0 is 0.0, frame 32 is 0.5 and frame
  // 64 is 1.0. The divisor must stay a double, or integer division would give 0 for all but the
  // last frame.
  for (int f = 0; f < 65; ++f) DrawKnob(c, f * 48, f / 64.0, colors);
  return Save(c, std::string("img/") + name);
}

// ---- Buttons ----

// A round lamp button of the given size: metal bezel and a lens, dark or lit.
void DrawLamp(Canvas& c, int top, int size, const RGB& lit, bool on, bool pressed = false) {
  const double cx = size / 2.0, cy = top + size / 2.0 + (pressed ? 0.6 : 0.0);
  const double r = size / 2.0 - 1.0;
  const int t = top, b = top + size;
  c.Shadow(Disc(cx, cy + 0.8, r - 0.5), 1.5, 0.35, kBlack, 0, t, size, b);
  c.Fill(Disc(cx, cy, r), Vertical(Hex(0xF4F2EC), Hex(0x9D988E), cy - r, cy + r), 0, t, size, b);
  // For size 20, r is 9 and the lens radius 6.66. The dark gap below reaches 7.46, which leaves
  // about 1.5 pixels of metal bezel.
  const double lens = r * 0.74;
  c.Fill(Disc(cx, cy, lens + 0.8), Solid(Hex(0x55514A), 0.8), 0, t, size, b);
  if (on) {
    c.Fill(Disc(cx, cy, lens), Vertical(Mix(lit, kWhite, 0.35), Mix(lit, kBlack, 0.15), cy - lens, cy + lens), 0, t,
           size, b);
    c.Fill(Disc(cx, cy, lens * 0.55), Solid(Mix(lit, kWhite, 0.55), 0.55), 0, t, size, b);
  } else {
    // The unlit lens derives from the lit colour, so a new lamp needs one colour only. Its
    // gradient is darker at the top, the reverse of the lit lens, so it looks sunk.
    const RGB dark = Mix(lit, kBlack, 0.72);
    c.Fill(Disc(cx, cy, lens), Vertical(Mix(dark, kBlack, 0.3), Mix(dark, kWhite, 0.12), cy - lens, cy + lens), 0,
           t, size, b);
  }
  // Specular highlight on the lens.
  c.Fill(Disc(cx - lens * 0.3, cy - lens * 0.38, lens * 0.33), Solid(kWhite, on ? 0.45 : 0.18), 0, t, size, b);
  if (pressed) c.Fill(Ring(cx, cy, lens - 1.5, lens), Solid(kBlack, 0.35), 0, t, size, b);
}

// The frame order is off, then on, as in MakeBlueButton. Swapping the two calls would swap the
// states in the strip.
bool MakeRedButton() {
  Canvas c(20, 40);
  DrawLamp(c, 0, 20, kRed, false);
  DrawLamp(c, 20, 20, kRed, true);
  return Save(c, "img/button_red_20.png");
}

// A square key with a lit bar, 32 x 32.
void DrawKey(Canvas& c, int top, bool on) {
  const int t = top, b = top + 32;
  c.Shadow(RoundBox(3, t + 4, 29, t + 30, 5), 2.0, 0.35, kBlack, 0, t, 32, b);
  c.Fill(RoundBox(2, t + 2, 30, t + 30, 6), Vertical(Hex(0xFBFAF6), Hex(0xB3AEA4), t + 2, t + 30), 0, t, 32, b);
  // The face sits 2.5 pixels inside the plate, which leaves a bevel around it, and it is slightly
  // brighter when lit.
  c.Fill(RoundBox(4.5, t + 4.5, 27.5, t + 27.5, 4),
         Vertical(on ? Hex(0xF4F3EF) : Hex(0xE9E6DF), Hex(0xCFCAC0), t + 4, t + 28), 0, t, 32, b);
  // The lamp bar.
  const Distance bar = RoundBox(9, t + 9, 23, t + 14, 2.5);
  if (on) {
    // The glow has to come before the bar: drawn afterwards, it would tint the bar itself.
    c.Shadow(bar, 3.0, 0.55, kBlueBright, 0, t, 32, b);
    c.Fill(bar, Vertical(Hex(0x9FD0FF), kBlue, t + 9, t + 14), 0, t, 32, b);
  } else {
    c.Fill(bar, Vertical(Hex(0x2A3648), Hex(0x46536A), t + 9, t + 14), 0, t, 32, b);
  }
}

bool MakeBlueButton() {
  Canvas c(32, 64);
  DrawKey(c, 0, false);
  DrawKey(c, 32, true);
  return Save(c, "img/button_blue_32.png");
}

// The trigger pad, 48 x 48: dark, lit and pressed.
void DrawPad(Canvas& c, int top, int state) {
  // State 0 is dark, 1 lit and 2 pressed. Pressing moves the centre down 0.8 pixels, and the parts
  // placed from cy move with it.
  const double cx = 24, cy = top + 24 + (state == 2 ? 0.8 : 0.0);
  const int t = top, b = top + 48;
  // The glow is drawn first, so the disc of radius 20 covers its middle and only a halo remains in
  // the 4 pixels left at the frame's sides.
  if (state >= 1) c.Shadow(Disc(cx, cy, 19.5), 4.0, state == 2 ? 0.75 : 0.55, kBlueBright, 0, t, 48, b);
  c.Shadow(Disc(cx, cy + 1.2, 19.5), 2.5, 0.4, kBlack, 0, t, 48, b);
  c.Fill(Disc(cx, cy, 20.0), Vertical(Hex(0xF4F2EC), Hex(0x98938A), cy - 20, cy + 20), 0, t, 48, b);
  c.Fill(Ring(cx, cy, 15.0, 17.2), state >= 1 ? Vertical(kBlueBright, kBlue, cy - 17, cy + 17)
                                               : Vertical(Hex(0x3A465A), Hex(0x56627A), cy - 17, cy + 17),
         0, t, 48, b);
  // Pressed swaps the shading, darker at the top instead of lighter, so the face reads as pushed
  // in.
  const RGB faceTop = state == 2 ? Hex(0xC9C4BA) : Hex(0xF2F0EA);
  const RGB faceBottom = state == 2 ? Hex(0xE6E2DA) : Hex(0xCBC6BC);
  c.Fill(Disc(cx, cy, 14.2), Vertical(faceTop, faceBottom, cy - 14, cy + 14), 0, t, 48, b);
  // A small play mark on the face.
  const RGB mark = state >= 1 ? kBlue : Hex(0x8A857C);
  c.Fill(
      [&](double x, double y) {
        // Triangle pointing right, centred on the face.
        const double px = x - (cx + 1.0), py = y - cy;
        // Each of the three values is a signed distance to one side, negative inside. The factors
        // 0.5 and 0.866 form a unit normal at 60 degrees, which keeps the distances in pixels. The
        // left side lies at px = -3.5 and the tip at px = 6, where 6 * 0.5 - 3 = 0.
        const double d1 = -px - 3.5;
        const double d2 = (px * 0.5 + py * 0.866) - 3.0;
        const double d3 = (px * 0.5 - py * 0.866) - 3.0;
        // The largest distance is negative only where all three are, which is the inside of the
        // triangle.
        return std::max({d1, d2, d3});
      },
      Solid(mark), 0, t, 48, b);
}

bool MakeTrioButton() {
  Canvas c(48, 144);
  // s serves as both the frame number and the state, so the strip order follows DrawPad's state
  // numbers.
  for (int s = 0; s < 3; ++s) DrawPad(c, s * 48, s);
  return Save(c, "img/trio_button_blue_48.png");
}

// ---- Background ----

void DrawHeader(Canvas& c, const char* subtitle) {
  // The box overshoots the canvas by 10 pixels on three sides, so its only visible edge is the
  // bottom one at 42.
  c.Fill(RoundBox(-10, -10, kWidth + 10, 42, 0), Vertical(kHeaderTop, kHeaderBottom, 0, 42));
  c.Fill(RoundBox(-10, 41, kWidth + 10, 42, 0), Solid(kBlack, 0.35));
  c.Text("quillon", 20, 10, 200, 22, kInkLight, 0, true);
  // The maker's text starts 6 pixels after the measured name, whatever the font's widths. Size and
  // bold flag must match the call that draws the name.
  const int w = c.TextWidth("quillon", 22, true);
  c.Text("by korvel sound", 26 + w, 19, 260, 11, Hex(0x9AA3B2), 0);
  // The last number is the alignment: 0 left, 1 centre, 2 right. The subtitle thus ends at 336,
  // clear of the ring, which begins near 345.
  c.Text(subtitle, 200, 18, 336, 11, Hex(0xB9C0CC), 2);
  // The about mark.
  c.Fill(Ring(352, 25, 6.0, 7.2), Solid(Hex(0xB9C0CC)));
  c.Text("i", 346, 19, 358, 11, Hex(0xDCE1E8), 1, true);
}

// The panel's surface over rows 0 .. height - 1 (the rest stays transparent).
void DrawPanelSurface(Canvas& c, int height) {
  // A full-height panel runs past the bottom so no edge shows there, while a shorter one ends at
  // height. The gradient spans kHeight either way, so the about box matches the background's shade
  // row for row.
  c.Fill(RoundBox(-10, -10, kWidth + 10, height < kHeight ? height : height + 10, 0),
         Vertical(kPanelTop, kPanelBottom, 0, kHeight));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The sign picks a white or black speck and the size sets its strength, scaled by 0.035 to
      // stay faint. The loop stops at height, so no grain lands on the transparent rows.
      const double g = Grain(x, y);
      c.Blend(x, y, g > 0 ? kWhite : kBlack, std::fabs(g) * 0.035);
    }
}

// A raised group with its title at the top left.
void DrawGroup(Canvas& c, int l, int t, int r, int b, const char* title) {
  // The area reaches past the box to leave room for the blur, with one more pixel below because
  // the shadow is shifted down by one.
  c.Shadow(RoundBox(l, t + 1, r, b + 1, 7), 2.0, 0.18, kBlack, l - 4, t - 4, r + 4, b + 5);
  // The full box in the edge colour, covered by one inset by a pixel, leaves a one-pixel border.
  // The inner radius is one smaller so the corners stay parallel.
  c.Fill(RoundBox(l, t, r, b, 7), Solid(kGroupEdge));
  c.Fill(RoundBox(l + 1, t + 1, r - 1, b - 1, 6), Vertical(Mix(kGroupFill, kHighlight, 0.35), kGroupFill, t, b));
  // A null or empty title draws nothing, which lets a caller place its own captions.
  if (title && *title) c.Text(title, l + 8, t + 3, r, 9, kInkSoft, 0, true);
}

// A recessed screen: the controls draw their traces into (l, t, r, b).
void DrawScreen(Canvas& c, int l, int t, int r, int b, int gridX, int gridY) {
  // The frame lies 2 pixels outside the given area. This light box reaches one row lower than the
  // edge box drawn over it, leaving a bright lip underneath.
  c.Fill(RoundBox(l - 2, t - 2, r + 2, b + 2, 3.5), Solid(kHighlight, 0.9));
  c.Fill(RoundBox(l - 2, t - 2, r + 2, b + 1, 3.5), Solid(kScreenEdge));
  c.Fill(RoundBox(l, t, r, b, 1.5), Vertical(kScreenTop, kScreenBottom, t, b));
  for (int i = 1; i < gridX; ++i) {
    // Multiplying before dividing spreads the rounding: a width of 62 in 4 columns gives offsets
    // 15, 31 and 46, where dividing first would give 15, 30 and 45.
    const int x = l + (r - l) * i / gridX;
    // Steps of two make the line dotted.
    for (int y = t + 1; y < b - 1; y += 2) c.Blend(x, y, kGrid, 1.0);
  }
  for (int i = 1; i < gridY; ++i) {
    const int y = t + (b - t) * i / gridY;
    for (int x = l + 1; x < r - 1; x += 2) c.Blend(x, y, kGrid, 1.0);
  }
  // Inner shadow along the top edge.
  for (int x = l; x < r; ++x) {
    c.Blend(x, t, kBlack, 0.16);
    c.Blend(x, t + 1, kBlack, 0.06);
  }
}

// Centres the text in a box 120 pixels wide, so callers give the middle of a control rather than a
// left edge.
void Label(Canvas& c, const char* text, int centreX, int top, int size = 10, const RGB& color = kInk) {
  c.Text(text, centreX - 60, top, centreX + 60, size, color, 1);
}

bool MakeBackground() {
  Canvas c(kWidth, kHeight);
  DrawPanelSurface(c, kHeight);
  DrawHeader(c, "adsr envelope shaper");

  // Envelope: four stage pictures above their knobs.
  DrawGroup(c, 8, 46, 398, 207, "");
  struct Stage {
    int l;
    const char* name;
  };
  const Stage stages[] = {{43, "attack  ms"}, {129, "decay  ms"}, {215, "sustain  %"}, {301, "release  ms"}};
  for (const Stage& s : stages) {
    DrawScreen(c, s.l, 51, s.l + 62, 113, 4, 4);
    Label(c, s.name, s.l + 31, 118);
  }
  for (int x : {98, 184, 356}) Label(c, "x 10", x + 10, 163, 9, kInkSoft);

  // Dynamics: the bottom level and the three switches.  The group ends just
  // past "aftertouch", leaving the curve-shape group room for its row labels.
  DrawGroup(c, 8, 212, 220, 291, "");
  Label(c, "bottom  dB", 50, 213, 9, kInk);
  Label(c, "inverse", 124, 268, 9);
  Label(c, "velocity", 160, 221, 9);
  Label(c, "aftertouch", 196, 268, 9);

  // Curve shapes: each row's label inside the group, right-aligned before its
  // buttons (which start at x 259).
  DrawGroup(c, 225, 212, 398, 291, "");
  c.Text("curve shape", 259, 214, 390, 9, kInkSoft, 0, true);
  c.Text("attack", 228, 234, 256, 8, kInk, 2);
  c.Text("dec./rel.", 228, 254, 256, 8, kInk, 2);

  // Monitor: the gain over the last two seconds, the trigger and the reset.
  DrawGroup(c, 8, 297, 398, 381, "");
  c.Text("gain  (last 2 s)", 43, 302, 299, 9, kInkSoft, 0, true);
  DrawScreen(c, 43, 315, 299, 369, 8, 4);
  c.Text("max", 10, 314, 39, 8, kInkSoft, 2);
  c.Text("min", 10, 360, 39, 8, kInkSoft, 2);
  Label(c, "trigger", 332, 304, 9);
  Label(c, "reset", 366, 334, 9);
  return Save(c, "backgrounds/KSQuillon_Background.png");
}

// ---- About box: covers the editor above the monitor, which stays usable ----

bool MakeAbout() {
  // The canvas keeps the full size so it lies over the background without an offset. Painting
  // stops at 294, between the group ending at 291 and the monitor starting at 297.
  Canvas c(kWidth, kHeight);
  DrawPanelSurface(c, 294);
  DrawHeader(c, "about");
  DrawGroup(c, 8, 46, 398, 291, "");
  c.Text("quillon", 0, 62, kWidth, 34, Hex(0x2B2F36), 1, true);
  // The two escapes are the UTF-8 bytes of a middle dot. A hex escape swallows any hex digits
  // after it, so the space that follows matters. The version macro must be a string literal to
  // join the text.
  c.Text("adsr envelope shaper  \xC2\xB7  version " QUILLON_VERSION_TEXT, 0, 104, kWidth, 12, kInk, 1);
  c.Text("shapes the loudness of a stereo signal with an envelope played by midi notes", 0, 124, kWidth, 10,
         kInkSoft, 1);
  // The maker's web site (a link control lies over it).
  c.Fill(RoundBox(67, 158, 339, 178, 10), Solid(Hex(0xFBFAF6)));
  c.Fill(
      [](double x, double y) {
        const double d = RoundBox(67, 158, 339, 178, 10)(x, y);
        // Turns the filled shape into an outline: the result is zero or less only for d from -1 to
        // 0, a one-pixel band just inside the edge. At d = -0.5 it is -0.5, the middle of the
        // line.
        return std::fabs(d + 0.5) - 0.5;
      },
      Solid(Hex(0xA9BCD8)), 60, 150, 346, 186);
  c.Text(QUILLON_ART_WEBSITE, 67, 162, 339, 12, kBlue, 1);
  // Support (a link control lies over the heart).
  c.Text("enjoy it? support its development", 60, 211, 293, 10, kInk, 2);
  c.Fill(RoundBox(299, 208, 324, 227, 6), Vertical(Hex(0xE65546), Hex(0xB32A1F), 208, 227));
  c.Text("\xE2\x99\xA5", 299, 210, 324, 13, kWhite, 1);
  c.Text("click anywhere to close", 0, 278, kWidth, 9, kInkSoft, 1);
  return Save(c, "backgrounds/KSQuillon_About.png");
}

// A path that already exists counts as success, so the tool can be run again. Only one level is
// made, so the parent must exist.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// ---- The program's icon, in the desktop theme's folders ----

bool MakeAppIcons() {
  for (const int size : kAppIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    std::string folder = gOut;
    for (const std::string part : {"icons", "hicolor", name.c_str(), "apps"}) {
      folder += "/" + part;
      if (!MakeFolder(folder)) {
        std::fprintf(stderr, "quillon-art: cannot make %s\n", folder.c_str());
        return false;
      }
    }
    if (!Save(DrawAppIcon(size), "icons/hicolor/" + name + "/apps/quillon-editor.png")) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillon-art DESIGN_DIR\n");
    return 2;
  }
  gOut = argv[1];
  if (!MakeFolder(gOut) || !MakeFolder(gOut + "/img") || !MakeFolder(gOut + "/backgrounds")) {
    std::fprintf(stderr, "quillon-art: cannot make the folders under %s\n", gOut.c_str());
    return 1;
  }
  const bool ok = MakeKnobStrip(kBlueKnob, "knob_left_darkblue_48.png") &&
                  MakeKnobStrip(kRedKnob, "knob_left_red_48.png") && MakeRedButton() && MakeBlueButton() &&
                  MakeTrioButton() && MakeBackground() && MakeAbout() && MakeAppIcons();
  return ok ? 0 : 1;
}
