// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Which paths name one file: links (also dangling ones), `.` and `..`,
// relative and absolute forms, hard links, and files still to be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/files/SameTarget.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own, holding: file, sub/inner/, deep -> sub/inner, link -> file, dangling -> new.wav,
// sublink -> sub, hard (a hard link to file), up -> ../<folder>/sub; the
// working folder is the test folder meanwhile.
class SameTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/same_target_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = fs::canonical(pattern);
    mPrevious = fs::current_path();
    fs::current_path(mDir);
    std::ofstream("file") << "x";
    fs::create_directories("sub/inner");
    fs::create_symlink("sub/inner", "deep");
    fs::create_symlink("file", "link");
    fs::create_symlink("new.wav", "dangling");
    fs::create_symlink("sub", "sublink");
    fs::create_hard_link("file", "hard");
    fs::create_symlink("../" + mDir.filename().string() + "/sub", "up");
    fs::create_symlink("loop", "loop");
  }
  void TearDown() override {
    fs::current_path(mPrevious);
    fs::remove_all(mDir);
  }
  fs::path mDir, mPrevious;
};

TEST_F(SameTargetTest, ResolvesToAbsolutePathsWithLinksFollowed) {
  const std::string dir = mDir.string();
  const struct {
    const char* path;
    std::string resolved;
  } cases[] = {
      {"file", dir + "/file"},
      {"./sub/../file", dir + "/file"},
      {"link", dir + "/file"},
      {"dangling", dir + "/new.wav"},
      {"sublink/a.wav", dir + "/sub/a.wav"},
      {"deep/../x.wav", dir + "/sub/x.wav"},  // `..` of the link's target, as the system reads it
      {"up/x/../b.wav", dir + "/sub/b.wav"},
      {"missing/dir/../out.wav", dir + "/missing/out.wav"},
      {"sub/", dir + "/sub"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::ResolvedTargetPath(c.path), c.resolved) << c.path;
  EXPECT_EQ(files::ResolvedTargetPath(dir + "/sub/./a.wav"), dir + "/sub/a.wav");
  EXPECT_FALSE(files::ResolvedTargetPath("loop").empty());  // a loop ends, it does not hang
}

TEST_F(SameTargetTest, ComparesTargetsNotSpellings) {
  const std::string dir = mDir.string();
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"out.wav", "./out.wav", true},  // neither exists yet
      {"out.wav", dir + "/out.wav", true},
      {"dangling", "new.wav", true},
      {"link", "file", true},
      {"hard", "file", true},  // another name for the same inode
      {"sublink/x.wav", "sub/x.wav", true},
      {"sub/../file", "link", true},
      {"deep/../x.wav", "sub/x.wav", true},
      {"deep/../x.wav", "x.wav", false},
      {"out.wav", "out.png", false},
      {"file", "sub/file", false},
      {"dangling", "sub/new.wav", false},
      {"sub", "file", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files::SameTarget(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
