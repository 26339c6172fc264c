// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Bundles made by the test in a temporary directory: Info.plist values,
// the executable's functions, resources, lookup by identifier, and bundles
// that must not be made.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds small bundles on disk and checks what the CFBundle calls make of them. The fixture gives
// each test its own directory; MakeBundle fills in a bundle whose Info.plist text the test
// chooses, and Open turns its path into a CFBundleRef or null. The tests then follow a bundle from
// its property list to its loaded code, its resources and its lookup by identifier, and go through
// inputs that must be refused. The last test does without the fixture and asks about the running
// program itself.
std::string Text(CFStringRef s) {
  char buffer[1024];
  return s && CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<null>";
}

// The path comes back as UTF-8 bytes, resolved against the URL's base; a null URL or a failed
// conversion gives "<null>", which no expected path equals.
std::string PathOf(CFURLRef url) {
  UInt8 buffer[4096];
  return url && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer) ? reinterpret_cast<char*>(buffer)
                                                                                     : "<null>";
}

// Both arguments go into the XML unescaped, so they must not contain markup characters. The
// AudioComponents array holds one dictionary, which is the count of 1 the first test expects.
std::string InfoPlist(const std::string& identifier, const std::string& executable) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>" + identifier + "</string>"
         "<key>CFBundleExecutable</key><string>" + executable + "</string>"
         "<key>AudioComponents</key><array><dict><key>type</key><string>aumf</string></dict></array>"
         "</dict></plist>\n";
}

class BundleTest : public ::testing::Test {
protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep parallel runs and neighbouring tests apart. A
    // directory left by an earlier process with the same id is removed before use.
    mRoot = fs::temp_directory_path() / ("quillon-bundle-" + std::to_string(getpid()) + "-" + info->name());
    fs::remove_all(mRoot);
    fs::create_directories(mRoot);
  }
  void TearDown() override { fs::remove_all(mRoot); }

  // Makes name/Contents with the given Info.plist text, the test executable
  // as Contents/MacOS/TestBundleExecutable and one resource.
  fs::path MakeBundle(const std::string& name, const std::string& plist) {
    fs::path bundle = mRoot / name;
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::create_directories(bundle / "Contents" / "Resources" / "img");
    std::ofstream(bundle / "Contents" / "Info.plist") << plist;
    // The copy has this file name whatever the plist says, so a plist naming another executable
    // yields a bundle whose executable is missing. copy_file throws when the target exists, so a
    // name can be used once per test.
    fs::copy_file(TEST_BUNDLE_EXECUTABLE, bundle / "Contents" / "MacOS" / "TestBundleExecutable");
    std::ofstream(bundle / "Contents" / "Resources" / "knob.png") << "png";
    std::ofstream(bundle / "Contents" / "Resources" / "img" / "led.png") << "png";
    return bundle;
  }

  // The caller owns the returned reference and must release it when it is not null. The URL is
  // needed only for the creation and is released here in either case.
  static CFBundleRef Open(const fs::path& path) {
    std::string text = path.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                                           static_cast<CFIndex>(text.size()), true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return bundle;
  }

  fs::path mRoot;
};

}  // namespace

TEST_F(BundleTest, ReadsInfoAndLoadsTheExecutable) {
  fs::path path = MakeBundle("Test.component", InfoPlist("com.example.test-bundle", "TestBundleExecutable"));
  CFBundleRef bundle = Open(path);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(CFGetTypeID(bundle), CFBundleGetTypeID());
  EXPECT_EQ(Text(CFBundleGetIdentifier(bundle)), "com.example.test-bundle");
  CFTypeRef components = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("AudioComponents"));
  ASSERT_EQ(CFGetTypeID(components), CFArrayGetTypeID());
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(components)), 1);

  // Creating the bundle does not load its code; the first function lookup below does, which is why
  // this check has to come before it.
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
  auto entry = reinterpret_cast<int (*)(int)>(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestBundle_Entry")));
  ASSERT_NE(entry, nullptr);
  // The entry returns value * 2 + 1, so 20 gives 41: the pointer really leads into the copied
  // library.
  EXPECT_EQ(entry(20), 41);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("NoSuchFunction")), nullptr);
  // The executable links the stand-in dynamically: its constant strings are ours.
  auto name = reinterpret_cast<CFStringRef (*)()>(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestBundle_Name")));
  ASSERT_NE(name, nullptr);
  // This compares pointers, not text: the constant string in the library and the one in this
  // program must be the same object.
  EXPECT_EQ(name(), CFSTR("test bundle"));

  CFURLRef bundleURL = CFBundleCopyBundleURL(bundle);
  // The temporary directory may be reached through a symbolic link, so the expected path is made
  // canonical before comparing.
  EXPECT_EQ(PathOf(bundleURL), fs::canonical(path).string());
  CFRelease(bundleURL);
  CFURLRef knob = CFBundleCopyResourceURL(bundle, CFSTR("knob"), CFSTR("png"), nullptr);
  EXPECT_EQ(PathOf(knob), fs::canonical(path / "Contents/Resources/knob.png").string());
  CFRelease(knob);
  // Here the extension is part of the name, the type is null and the last argument names a
  // subdirectory of Resources.
  CFURLRef led = CFBundleCopyResourceURL(bundle, CFSTR("led.png"), nullptr, CFSTR("img"));
  EXPECT_NE(led, nullptr);
  if (led) CFRelease(led);
  EXPECT_EQ(CFBundleCopyResourceURL(bundle, CFSTR("missing"), CFSTR("png"), nullptr), nullptr);

  // Found by identifier, and the same object when made again for the directory.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.test-bundle")), bundle);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.none")), nullptr);
  CFBundleRef again = Open(path);
  EXPECT_EQ(again, bundle);
  // Opening the same directory again hands out a second reference to the same object, so this
  // release leaves the first one valid.
  CFRelease(again);

  // The function stays callable after the creator's release.
  CFRelease(bundle);
  // 1 * 2 + 1 is 3. The lookup after it must still find the bundle although the test has given up
  // both of its references.
  EXPECT_EQ(entry(1), 3);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.test-bundle")), bundle);
}

TEST_F(BundleTest, BrokenBundlesAreRefused) {
  fs::path noPlist = mRoot / "Empty.component";
  fs::create_directories(noPlist / "Contents");
  // Contents exists but holds no Info.plist, which is enough to refuse the bundle.
  EXPECT_EQ(Open(noPlist), nullptr);
  EXPECT_EQ(Open(mRoot / "DoesNotExist.component"), nullptr);

  // An Info.plist that is not a regular file: a directory, or a named pipe
  // nobody writes to (opening it must not wait for a writer).
  fs::create_directories(mRoot / "DirPlist.component" / "Contents" / "Info.plist");
  EXPECT_EQ(Open(mRoot / "DirPlist.component"), nullptr);
  fs::create_directories(mRoot / "Pipe.component" / "Contents");
  ASSERT_EQ(mkfifo((mRoot / "Pipe.component" / "Contents" / "Info.plist").c_str(), 0600), 0);
  EXPECT_EQ(Open(mRoot / "Pipe.component"), nullptr);

  const std::string good = InfoPlist("com.example.broken", "TestBundleExecutable");
  // Each text must make creation fail, not just later lookups. The third needs its explicit length
  // because it begins with a zero byte, which would otherwise end the string at once; 17 counts
  // the 16 written bytes and the terminator.
  const std::string broken[] = {
      good.substr(0, good.size() / 2),                 // cut short
      "<plist><array><string>x</string></array></plist>",  // top level is not a dictionary
      std::string("\x00\x01\x02 binary noise", 17),
      "<plist><dict><key>CFBundleIdentifier</key><string>&bogus;</string></dict></plist>",
  };
  int n = 0;
  for (const std::string& plist : broken) {
    // The counter gives every bundle its own directory, so no object made for an earlier path can
    // answer for a later one.
    fs::path path = MakeBundle("Broken" + std::to_string(n++) + ".component", plist);
    EXPECT_EQ(Open(path), nullptr) << plist;
  }

  // An executable name that leads out of Contents/MacOS is not loaded.
  fs::path escape = MakeBundle("Escape.component", InfoPlist("com.example.escape", "../MacOS/TestBundleExecutable"));
  // The path does lead to an existing file, since ../MacOS returns to the same directory. The
  // failed load therefore comes from the form of the name, while the bundle itself is still
  // created.
  CFBundleRef bundle = Open(escape);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestBundle_Entry")), nullptr);
  EXPECT_FALSE(CFBundleLoadExecutable(bundle));
  CFRelease(bundle);

  // A missing executable loads nothing either.
  fs::path missing = MakeBundle("Missing.component", InfoPlist("com.example.missing", "NotThere"));
  bundle = Open(missing);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestBundle_Entry")), nullptr);
  CFRelease(bundle);
}

// The main bundle is borrowed, so it is not released, and asking twice gives the same object. Its
// identifier is the program's file name, read from the /proc/self/exe link, and the lookup by that
// identifier must lead back to it.
TEST(MainBundle, IsTheRunningProgram) {
  CFBundleRef main = CFBundleGetMainBundle();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main, CFBundleGetMainBundle());
  std::string program = fs::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(Text(CFBundleGetIdentifier(main)), program);
  CFStringRef id = CFStringCreateWithCString(nullptr, program.c_str(), kCFStringEncodingUTF8);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(id), main);
  CFRelease(id);
  // Functions of the program itself are found.
  EXPECT_NE(CFBundleGetFunctionPointerForName(main, CFSTR("CFRetain")), nullptr);
}
