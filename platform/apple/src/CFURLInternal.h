// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The URL object, shared with the bundle code.

#include "CFInternal.h"

struct __CFURL : CFObject {
  __CFURL(CFAllocatorRef allocator, std::string path, bool isDirectory);
  ~__CFURL() override;
  std::string ResolvedPath() const;
  bool Equal(const CFObject& other) const override;
  CFHashCode Hash() const override;
  std::string Describe() const override;

  std::string mPath;  // as given, without trailing slashes (except "/")
  std::string mBase;  // working directory at creation, for a relative path
  bool mIsDirectory;
  CFStringRef mString;  // CFURLGetString's answer, owned
};

// A new file URL for a non-empty path without zero bytes; null otherwise.
CFURLRef MakeFileURL(std::string path, bool isDirectory);
__CFURL* AsURL(CFTypeRef cf);
