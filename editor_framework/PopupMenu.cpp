// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/PopupMenu.h"

#include <cstdio>

PopupMenuItem* PopupMenu::AddItem(PopupMenuItem* item, int index) {
  if (!item) return nullptr;
  const int count = GetNItems();
  // -1 and indexes past the end append, other negative ones go to the front: with 3 items, 7 and
  // -1 become 3 and -5 becomes 0.
  if (index < 0 || index > count) index = index < 0 && index != -1 ? 0 : count;
  mItems.insert(mItems.begin() + index, std::unique_ptr<PopupMenuItem>(item));
  return item;
}

PopupMenuItem* PopupMenu::AddItem(const char* text, int index, int flags) {
  return AddItem(new PopupMenuItem(text, flags), index);
}

PopupMenuItem* PopupMenu::AddSeparator(int index) {
  return AddItem(new PopupMenuItem("", PopupMenuItem::kSeparator), index);
}

PopupMenuItem* PopupMenu::GetItem(int index) {
  return index >= 0 && index < GetNItems() ? mItems[index].get() : nullptr;
}

const char* PopupMenu::GetItemText(int index) const {
  return index >= 0 && index < GetNItems() ? mItems[index]->GetText() : "";
}

void PopupMenu::CheckItem(int index, bool on) {
  if (PopupMenuItem* item = GetItem(index)) item->SetChecked(on);
}

bool PopupMenu::IsItemChecked(int index) const {
  return index >= 0 && index < GetNItems() && mItems[index]->GetChecked();
}

bool PopupMenu::SetPrefix(int prefix) {
  if (prefix < kPrefixNone || prefix > kPrefixThreeDigits) return false;
  mPrefix = prefix;
  return true;
}

std::string PopupMenu::PrefixText(int index) const {
  static const char* const kFormats[] = {"", "%1d: ", "%02d: ", "%03d: "};
  if (mPrefix == kPrefixNone) return std::string();
  char buffer[32];
  // The style is itself the index into kFormats, which SetPrefix keeps within 0..3; item 4 in
  // style 2 gives "05: ".
  std::snprintf(buffer, sizeof buffer, kFormats[mPrefix], index + 1);
  return buffer;
}
