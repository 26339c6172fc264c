// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Sets the process's C locale for one test, as a host application may, and
// puts the previous one back.  Active() is false when none of the names is
// installed on this machine.

#include <clocale>
#include <initializer_list>
#include <string>

class ScopedLocale {
public:
  ScopedLocale(int category, std::initializer_list<const char*> names) : mCategory(category) {
    const char* current = std::setlocale(category, nullptr);
    mPrevious = current ? current : "C";
    for (const char* name : names)
      if (std::setlocale(category, name)) {
        mActive = true;
        break;
      }
  }
  ~ScopedLocale() { std::setlocale(mCategory, mPrevious.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool Active() const { return mActive; }

private:
  int mCategory;
  std::string mPrevious;
  bool mActive = false;
};
