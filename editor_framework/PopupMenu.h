// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The menu model that prompts hand to the platform layer's ShowPopupMenu.

#include <memory>
#include <string>
#include <vector>

class PopupMenu;

class PopupMenuItem {
public:
  enum Flags : int {
    kNoFlags = 0,
    kDisabled = 1 << 0,
    kTitle = 1 << 1,
    kChecked = 1 << 2,
    kSeparator = 1 << 3
  };

  explicit PopupMenuItem(const char* text, int flags = kNoFlags, PopupMenu* submenu = nullptr)
      : mText(text ? text : ""), mSubmenu(submenu), mFlags(flags) {}

  const char* GetText() const { return mText.c_str(); }
  void SetText(const char* text) { mText = text ? text : ""; }
  PopupMenu* GetSubmenu() const { return mSubmenu; }  // not owned by the item
  void SetSubmenu(PopupMenu* submenu) { mSubmenu = submenu; }
  int GetFlags() const { return mFlags; }
  void SetFlags(int flags) { mFlags = flags; }
  bool GetEnabled() const { return !(mFlags & kDisabled); }
  bool GetChecked() const { return mFlags & kChecked; }
  bool GetIsTitle() const { return mFlags & kTitle; }
  bool GetIsSeparator() const { return mFlags & kSeparator; }
  void SetChecked(bool on) { mFlags = on ? (mFlags | kChecked) : (mFlags & ~kChecked); }

private:
  std::string mText;
  PopupMenu* mSubmenu;
  int mFlags;
};

class PopupMenu {
public:
  // Titles may be preceded by their 1-based number: "%1d: ", "%02d: " or "%03d: ".
  enum Prefix : int { kPrefixNone = 0, kPrefixOneDigit = 1, kPrefixTwoDigits = 2, kPrefixThreeDigits = 3 };

  PopupMenu() = default;
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Inserts at `index` (-1 appends; other values are clamped to 0..count, later
  // items move up). Takes ownership and returns the item.
  PopupMenuItem* AddItem(PopupMenuItem* item, int index = -1);
  PopupMenuItem* AddItem(const char* text, int index = -1, int flags = PopupMenuItem::kNoFlags);
  PopupMenuItem* AddSeparator(int index = -1);

  int GetNItems() const { return static_cast<int>(mItems.size()); }
  PopupMenuItem* GetItem(int index);         // null when out of range
  const char* GetItemText(int index) const;  // "" when out of range
  void CheckItem(int index, bool on);        // ignored when out of range
  bool IsItemChecked(int index) const;

  int GetPrefix() const { return mPrefix; }
  // Only 0..3 are valid prefix styles; other values are refused (false).
  bool SetPrefix(int prefix);
  // "%1d: " etc. for the item at `index`, or "" without a prefix style.
  std::string PrefixText(int index) const;

  int GetChosenItemIdx() const { return mChosenItem; }
  void SetChosenItemIdx(int index) { mChosenItem = index; }
  bool GetCanMultiCheck() const { return mCanMultiCheck; }
  void SetMultiCheck(bool on) { mCanMultiCheck = on; }

private:
  int mPrefix = kPrefixNone;
  int mChosenItem = -1;
  bool mCanMultiCheck = false;
  std::vector<std::unique_ptr<PopupMenuItem>> mItems;
};
