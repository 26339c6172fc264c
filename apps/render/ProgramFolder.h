// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The folder of the running program, where quillon-render looks for the
// files it ships with: beside it in the build tree, or in ../lib/quillon/
// once installed.

#include <filesystem>
#include <system_error>

// Empty when the program's path cannot be read (/proc/self/exe).
inline std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe.parent_path();
}
