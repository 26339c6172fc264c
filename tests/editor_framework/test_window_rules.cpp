// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The rules every window layer shares: coordinates, modifiers, keys, wheel
// steps, the typing filter, menu titles and choices, alert buttons and pixel
// doubling.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Parameter.h"
#include "editor_framework/PopupMenu.h"
#include "editor_framework/WindowRules.h"

using namespace WindowRules;

// Editor y runs down from the top and view y runs up from the bottom. The view's y is 388 - 40 - 1
// = 347, and the width 30 - 10 + 1 = 21. Going back, the top is 388 - (347 + 21) = 20 and the
// bottom 388 - 347 = 41.
TEST(WindowRules, Coordinates) {
  // A dirty control at (10, 20, 30, 40) in an editor 388 high.
  EXPECT_EQ(EditorToViewRect(PixelRect(10, 20, 30, 40), 388), (ViewRect{10, 347, 21, 21}));
  // Drawing that view rectangle paints one pixel more to the right and below.
  EXPECT_EQ(ViewToEditorRect(ViewRect{10, 347, 21, 21}, 388), PixelRect(10, 20, 31, 41));
  EXPECT_EQ(RedrawAreaForDirty(PixelRect(10, 20, 30, 40), 388), PixelRect(10, 20, 31, 41));
  // Fractions are cut before adding: left 0 and width 406 give 406, where 0.9 + 406.7 cut
  // afterwards would give 407.
  EXPECT_EQ(ViewToEditorRect(ViewRect{0.9, 0.5, 406.7, 388.2}, 388), PixelRect(0, 0, 406, 388));

  int x = 0, y = 0;
  // The point is shifted as well as flipped: x is 100 less 2, and y comes to 85 where the flip
  // alone gives 87.8.
  ViewToEditorPoint(100.7, 300.2, 388, &x, &y);
  EXPECT_EQ(x, 98);
  EXPECT_EQ(y, 85);
  // Not-a-number counts as 0, so x is 0 - 2. Converting either input straight to int would be
  // undefined.
  ViewToEditorPoint(std::nan(""), 1e300, 388, &x, &y);  // stays defined
  EXPECT_EQ(x, -2);
}

TEST(WindowRules, Modifiers) {
  struct Case {
    bool right;
    // The four keys are command, shift, control and alt in that order. Command adds the right
    // button to a left click but changes nothing on a right click, as the last case shows.
    ModifierKeys keys;
    MouseModifiers expect;
  } cases[] = {
      {false, {}, {true, false}},
      {false, {true, false, false, false}, {true, true}},  // command-click: left and right
      {false, {false, true, true, true}, {true, false, true, true, true}},
      {true, {true, true, false, true}, {false, true, true, false, true}},
  };
  for (const Case& c : cases) {
    const MouseModifiers m = MakeMouseModifiers(c.right, c.keys);
    EXPECT_EQ(m.left, c.expect.left);
    EXPECT_EQ(m.right, c.expect.right);
    EXPECT_EQ(m.shift, c.expect.shift);
    EXPECT_EQ(m.control, c.expect.control);
    EXPECT_EQ(m.alt, c.expect.alt);
  }
}

TEST(WindowRules, KeysAndWheel) {
  EXPECT_EQ(MapKey(NamedKeyFromMacKeyCode(126), 0xF700), 1);  // up arrow
  EXPECT_EQ(MapKey(NamedKeyFromMacKeyCode(125), 0), 2);
  EXPECT_EQ(MapKey(NamedKeyFromMacKeyCode(123), 0), 3);
  EXPECT_EQ(MapKey(NamedKeyFromMacKeyCode(124), 0), 4);
  EXPECT_EQ(MapKey(NamedKeyFromMacKeyCode(49), ' '), 0);
  // Digits map to 5 plus their value, so '9' is 14. Letters map to 15 plus their place in the
  // alphabet whatever their case, so 'Z' is 15 + 25 = 40.
  EXPECT_EQ(MapKey(NamedKey::Other, '0'), 5);
  EXPECT_EQ(MapKey(NamedKey::Other, '9'), 14);
  EXPECT_EQ(MapKey(NamedKey::Other, 'a'), 15);
  EXPECT_EQ(MapKey(NamedKey::Other, 'Z'), 40);
  EXPECT_EQ(MapKey(NamedKeyFromMacKeyCode(122), 0xF704), -1);  // F1 is passed on
  EXPECT_EQ(MapKey(NamedKey::Other, '!'), -1);
  EXPECT_EQ(MapKey(NamedKey::Other, 0xE9), -1);  // not an ASCII letter

  // Fractions are cut towards zero, so a small movement gives no step, and values too large for
  // int stop at its limit.
  EXPECT_EQ(WheelSteps(0.4), 0);
  EXPECT_EQ(WheelSteps(-1.7), -1);
  EXPECT_EQ(WheelSteps(3.0), 3);
  EXPECT_EQ(WheelSteps(std::nan("")), 0);
  EXPECT_EQ(WheelSteps(1e30), std::numeric_limits<int>::max());
}

TEST(WindowRules, TextFilter) {
  Parameter real, whole, choice;
  real.DefineDouble("time", 20, 0, 1000, 0.1, "ms");
  whole.DefineEnum("count", 1, 10);
  choice.DefineBool("on", false);

  // The second argument is the longest text allowed, and 0 sets no limit, as the null parameter
  // case below shows.
  const TextFilter realFilter = FilterForParameter(&real, 7);
  EXPECT_TRUE(IsPartialTextValid(realFilter, "-12.5"));
  EXPECT_FALSE(IsPartialTextValid(realFilter, "12a"));       // a letter in a real-valued field
  EXPECT_TRUE(IsPartialTextValid(realFilter, "1234567"));    // seven characters
  EXPECT_FALSE(IsPartialTextValid(realFilter, "12345678"));  // an eighth
  EXPECT_FALSE(IsPartialTextValid(FilterForParameter(&whole, 7), "1.5"));
  EXPECT_FALSE(IsPartialTextValid(FilterForParameter(&choice, 7), "1.5"));
  EXPECT_TRUE(IsPartialTextValid(FilterForParameter(&choice, 7), "+1"));
  EXPECT_TRUE(IsPartialTextValid(FilterForParameter(nullptr, 0), "any text at all"));

  TextFilter limited = FilterForParameter(&whole, 0);
  // The value limit is separate from the length limit and is already applied while typing.
  limited.maxValue = 50;
  EXPECT_TRUE(IsPartialTextValid(limited, "50"));
  EXPECT_FALSE(IsPartialTextValid(limited, "51"));

  EXPECT_EQ(TextEntryFontSize(10), 9);
  EXPECT_EQ(TextEntryFontSize(12), 10);
}

TEST(WindowRules, MenuTitlesAndChoice) {
  PopupMenu menu;
  menu.SetPrefix(PopupMenu::kPrefixTwoDigits);
  menu.AddItem("[analog 1]");
  menu.AddItem("[analog 2]");
  menu.AddItem("[digital]");
  EXPECT_EQ(MenuItemTitle(menu, 0), "01: [analog 1]");
  EXPECT_EQ(MenuItemTitle(menu, 1), "02: [analog 2]");
  EXPECT_EQ(MenuItemTitle(menu, 2), "03: [digital]");
  // A valid choice returns the menu holding the item and stores its index. The index counts from 0
  // while the title's number counts from 1.
  EXPECT_EQ(ChooseMenuItem(&menu, 2), &menu);
  EXPECT_EQ(menu.GetChosenItemIdx(), 2);

  menu.SetPrefix(PopupMenu::kPrefixOneDigit);
  EXPECT_EQ(MenuItemTitle(menu, 0), "1: [analog 1]");
  menu.SetPrefix(PopupMenu::kPrefixThreeDigits);
  EXPECT_EQ(MenuItemTitle(menu, 0), "001: [analog 1]");

  // The separator takes an index of its own, 3, so "off" is item 4.
  menu.AddSeparator();
  menu.AddItem("off", -1, PopupMenuItem::kDisabled);
  EXPECT_EQ(ChooseMenuItem(&menu, -1), nullptr);
  EXPECT_EQ(ChooseMenuItem(&menu, 3), nullptr);  // separator
  EXPECT_EQ(ChooseMenuItem(&menu, 4), nullptr);  // disabled
  EXPECT_EQ(ChooseMenuItem(&menu, 9), nullptr);  // no such item
  EXPECT_EQ(ChooseMenuItem(nullptr, 0), nullptr);
  // The refused choices above leave the earlier choice in place.
  EXPECT_EQ(menu.GetChosenItemIdx(), 2);
}

TEST(WindowRules, AlertButtons) {
  auto labels = [](int kind) {
    std::string out;
    for (const AlertButton& b : AlertButtons(kind)) out += b.label + "=" + std::to_string(b.result) + " ";
    return out;
  };
  EXPECT_EQ(labels(4), "Yes=1 No=7 ");
  EXPECT_EQ(labels(3), "Yes=1 No=7 Cancel=2 ");
  // Cancel answers 7 here but 2 beside Yes and No, so a result has to be read together with the
  // kind of alert.
  EXPECT_EQ(labels(1), "OK=1 Cancel=7 ");
  EXPECT_EQ(labels(0), "OK=1 ");
  EXPECT_EQ(labels(99), "OK=1 ");
}

TEST(WindowRules, PixelDoubling) {
  // The 9s are padding past the width of 3 and must not turn up in the output.
  const uint32_t source[] = {1, 2, 3, 9, 4, 5, 6, 9};  // 3 x 2 in rows of 4
  std::vector<uint8_t> buffer;
  const DoubledImage image = DoublePixels(source, 3, 2, 4, &buffer);
  ASSERT_NE(image.pixels, nullptr);
  // A byte vector promises no 32-byte alignment, so the pixels may begin some way into the buffer;
  // use image.pixels and not buffer.data() to reach them.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(image.pixels) % 32, 0u);
  EXPECT_EQ(image.width, 6);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(image.rowSpan, 8);  // 6 raised to a multiple of 4
  const uint32_t expect[4][6] = {{1, 1, 2, 2, 3, 3}, {1, 1, 2, 2, 3, 3}, {4, 4, 5, 5, 6, 6}, {4, 4, 5, 5, 6, 6}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(image.pixels[y * image.rowSpan + x], expect[y][x]) << x << "," << y;
  const uint8_t* before = buffer.data();
  // The same size must not reallocate, or the pointer held in the first image would be left
  // dangling.
  DoublePixels(source, 3, 2, 4, &buffer);  // the buffer is reused
  EXPECT_EQ(buffer.data(), before);
  EXPECT_EQ(DoublePixels(source, 0, 2, 4, &buffer).pixels, nullptr);
}
