// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The editor library's further controls: the overlay switch with text, the
// reset button, bitmap text and the preset menu.

#include <gtest/gtest.h>

#include <string>

#include "editor_framework/LibraryControls.h"
#include "platform/raster/RasterBitmap.h"
#include "tests/editor_framework/EditorTestPlugin.h"

using Event = EditorTestPlugin::Event;

namespace {

// A strip whose frame f (1-based) is filled with the grey value f, so a drawn
// pixel tells which frame it came from.
struct NumberedStrip {
  // Frames are stacked downwards, so the image is height * frames rows high. With two frames of 40
  // x 40, rows 40 to 79 belong to frame 2 and hold grey 2.
  explicit NumberedStrip(int width, int height, int frames) : image(width, height * frames) {
    for (int f = 0; f < frames; ++f)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.Row(f * height + y)[x] = RasterPack(255, f + 1, f + 1, f + 1);
    // The strip points at this object's own image, so a NumberedStrip has to stay alive and in
    // place for as long as something draws from its strip.
    strip.image = &image;
    strip.width = width;
    strip.height = height * frames;
    strip.frames = frames;
  }
  RasterMemBitmap image;
  BitmapStrip strip;
};

}  // namespace

// The panel is control 0 and the overlay control 1, so a hit test answering 0 shows the click
// falling through the overlay. The image covers (10, 10) to (50, 50) but the text ends at y 30, so
// the probe at (20, 40) meets image pixels without lettering.
TEST(BitmapOverlayText, OffTakesClicksOnlyInItsAreaAndDrawsNothing) {
  EditorFixture f(100, 100);
  f.Add(new PanelControl(f.plug.get(), PixelRect(0, 0, 100, 100), kColorWhite));
  NumberedStrip image(40, 40, 2);
  auto* overlay = f.Add(new BitmapOverlayControlText(f.plug.get(), 10, 10, EditorTestPlugin::kOnOff, image.strip,
                                                     PixelRect(10, 10, 50, 30), "on", PixelRect(80, 80, 90, 90)));
  f.Attach();
  f.gui->Tick();
  EXPECT_EQ(f.gui->GetPoint(20, 40), kColorWhite);  // off: nothing drawn
  EXPECT_TRUE(overlay->IsDirty());  // painted again at the next pass, and so on
  EXPECT_EQ(f.gui->FindControlAt(20, 20), 0);       // the image's rectangle takes no click
  EXPECT_EQ(f.gui->FindControlAt(85, 85), 1);

  f.gui->MouseDown(85, 85, kLeft);  // a switch: steps and reports
  f.gui->MouseUp(85, 85, kLeft);
  EXPECT_EQ(overlay->GetValue(), 1.0);
  f.gui->Tick();
  EXPECT_EQ(f.gui->GetPoint(20, 40), Color(255, 2, 2, 2));  // frame 2 under the text
  // Switching on widens the clickable area from the small square to the image, so the point that
  // fell through before now hits the overlay.
  EXPECT_EQ(f.gui->FindControlAt(20, 20), 1);
  EXPECT_EQ(BitmapOverlayControlText::LibraryTextStyle().size, 13);
}

TEST(ResetControl, ReturnsEveryOtherControlToItsDefault) {
  EditorFixture f(200, 100);
  auto* knob = f.Add(new KnobMultiControl(f.plug.get(), 0, 0, EditorTestPlugin::kTime, Strip(48, 48, 65)));
  auto* level = f.Add(new KnobMultiControl(f.plug.get(), 50, 0, EditorTestPlugin::kLevel, Strip(48, 48, 65)));
  auto* unbound = f.Add(new PanelControl(f.plug.get(), PixelRect(0, 60, 10, 70), kColorRed));
  auto* reset = f.Add(new ResetControl(f.plug.get(), 150, 0, -1, Strip(20, 20, 2)));
  f.Attach();
  const double timeDefault = knob->GetDefaultValue(), levelDefault = level->GetDefaultValue();
  unbound->SetValue(0.7);  // no default (-1): keeps its value
  f.gui->MouseDown(10, 10, kLeft);
  f.gui->MouseDrag(10, 0, kLeft);
  f.gui->MouseUp(10, 0, kLeft);
  // Without a real change here the check of the knob below would pass even if the reset did
  // nothing.
  ASSERT_NE(knob->GetValue(), timeDefault);
  f.plug->TakeEvents();

  // The press alone does the reset; the release further down just returns the button to 0.
  f.gui->MouseDown(155, 5, kLeft);
  EXPECT_EQ(reset->GetValue(), 1.0);
  EXPECT_EQ(knob->GetValue(), timeDefault);
  EXPECT_EQ(level->GetValue(), levelDefault);
  EXPECT_EQ(unbound->GetValue(), 0.7);
  std::vector<int> reported;
  // The level knob was not moved, yet it is reported too. The order is that in which the controls
  // were added, and the panel and the reset button itself add no report.
  for (const Event& e : f.plug->TakeEvents())
    if (e.kind == 'I') reported.push_back(e.param);
  EXPECT_EQ(reported, (std::vector<int>{EditorTestPlugin::kTime, EditorTestPlugin::kLevel}));
  f.gui->MouseUp(155, 5, kLeft);
  EXPECT_EQ(reset->GetValue(), 0.0);
}

// A character's frame is its code less 31: 'A' (65) is frame 34 and 'J' (74) is frame 43.
TEST(BitmapText, LaysCharactersOutFromTheStrip) {
  struct Drawn {
    int x, y, frame;
  };
  struct Case {
    const char* what;
    const char* text;
    PixelRect rect;
    int w, h, spacing;
    bool multiLine, vCentre;
    int align;
    std::vector<Drawn> drawn;  // probed pixels: top-left corner of a character cell and its frame
    std::vector<std::pair<int, int>> blank;
  };
  // Two cells of 10 in a width of 100 leave 80, so centred text starts at 40 and right-aligned
  // text at 80. With spacing 2 the second cell starts at 12. A width of 45 holds four whole cells,
  // so ten characters break into ABCD, EFGH and IJ.
  const Case cases[] = {
      {"AB left", "AB", {0, 0, 100, 20}, 10, 10, 2, false, false, 0, {{0, 0, 34}, {12, 0, 35}}, {{10, 0}, {24, 0}}},
      {"centred", "AB", {0, 0, 100, 20}, 10, 10, 0, false, false, 1, {{40, 0, 34}, {50, 0, 35}}, {{39, 0}}},
      {"right", "AB", {0, 0, 100, 20}, 10, 10, 0, false, false, 2, {{80, 0, 34}, {90, 0, 35}}, {{79, 0}}},
      {"vertically centred", "A", {0, 0, 100, 20}, 10, 10, 0, false, true, 0, {{0, 5, 34}}, {{0, 4}}},
      {"multi-line: 4 per line, 3 lines", "ABCDEFGHIJ", {0, 0, 45, 40}, 10, 10, 0, true, false, 0,
       {{30, 0, 37}, {0, 10, 38}, {10, 20, 43}}, {{40, 0}, {20, 20}}},
      {"single line cut to the width", "ABCDEFGHIJ", {0, 0, 45, 40}, 10, 10, 0, false, false, 0, {{30, 0, 37}},
       {{40, 0}, {0, 10}}},
  };
  for (const Case& c : cases) {
    // A new editor for each case keeps one case's characters off another's blank pixels.
    EditorFixture f(100, 60);
    f.Add(new PanelControl(f.plug.get(), PixelRect(0, 0, 100, 60), kColorWhite));
    NumberedStrip font(10, 10, 60);
    f.Add(new BitmapTextControl(f.plug.get(), c.rect, font.strip, c.text, c.w, c.h, c.spacing, c.multiLine,
                                c.vCentre, c.align));
    f.Attach();
    f.gui->Tick();
    for (const Drawn& d : c.drawn)
      EXPECT_EQ(f.gui->GetPoint(d.x, d.y), Color(255, d.frame, d.frame, d.frame)) << c.what << " " << d.x;
    for (const auto& [x, y] : c.blank) EXPECT_EQ(f.gui->GetPoint(x, y), kColorWhite) << c.what << " " << x;
  }
  // Empty text and no character width draw nothing and do not fail.
  EditorFixture f;
  NumberedStrip font(10, 10, 60);
  // These two are not added to the editor, so Paint is called on them directly.
  BitmapTextControl empty(f.plug.get(), PixelRect(0, 0, 50, 10), font.strip, "", 10, 10);
  BitmapTextControl narrow(f.plug.get(), PixelRect(0, 0, 50, 10), font.strip, "A", 0, 10);
  f.Attach();
  EXPECT_TRUE(empty.Paint(f.gui));
  EXPECT_TRUE(narrow.Paint(f.gui));
}

TEST(PresetMenu, ShowsChoosesAndRenames) {
  EditorFixture f(200, 100);
  f.plug->MakeDefaultPresets("init", 1);  // the test plug-in's one preset, at the default values
  auto* menu = f.Add(new PresetMenu(f.plug.get(), PixelRect(0, 0, 200, 20), TextStyle(12)));
  f.Attach();
  EXPECT_EQ(menu->GetTextEntryLength(), 253);
  EXPECT_EQ(menu->DisplayText(), "01: init");
  // Moves the time away from the 20 held in the preset, so that recalling it can be told from
  // doing nothing.
  f.plug->SetFromHost(EditorTestPlugin::kTime, 500.0);

  // The answer is scripted first because the menu opens, and needs it, during the click.
  f.gui->ScriptMenuDismiss();
  f.gui->MouseDown(10, 10, kLeft);
  f.gui->MouseUp(10, 10, kLeft);
  ASSERT_EQ(f.gui->ShownMenus().size(), 1u);
  EXPECT_EQ(f.gui->ShownMenus()[0].titles, (std::vector<std::string>{"01: init"}));
  EXPECT_EQ(f.gui->ShownMenus()[0].flags, (std::vector<int>{PopupMenuItem::kChecked}));
  EXPECT_EQ(f.plug->GetParam(EditorTestPlugin::kTime)->Value(), 500.0);  // dismissed: nothing changed

  f.gui->ScriptMenuChoice(0);
  f.gui->MouseDown(10, 10, kLeft);
  f.gui->MouseUp(10, 10, kLeft);
  EXPECT_EQ(f.plug->GetParam(EditorTestPlugin::kTime)->Value(), 20.0);  // the preset recalled

  const std::string longName(300, 'n');
  f.gui->ScriptTextEntry(longName.c_str());
  f.gui->MouseDown(10, 10, kRight);
  f.gui->MouseUp(10, 10, kRight);
  // The stored name is cut at 256, although the menu reports an entry length of 253 above.
  EXPECT_EQ(std::string(f.plug->PresetName(0)), longName.substr(0, 256));
  // The prefix counts towards the limit: the 4 characters of "01: " leave 28 for the name.
  EXPECT_EQ(menu->DisplayText(), "01: " + std::string(28, 'n'));  // cut to 32 characters
}
