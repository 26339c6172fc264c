// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// XML property lists: every value type, entities and markup that may appear
// around values, and malformed or hostile input that must give no result.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Parses from a heap block of exactly the text's size, so that a read past
// the end is caught by the address sanitizer.
CFPropertyListRef Parse(const std::string& text) {
  std::vector<UInt8> bytes(text.begin(), text.end());
  // An empty text gives length 0, possibly with a null pointer, and must be refused like other
  // malformed input.
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
  CFRelease(data);
  // The caller owns a non-null result and has to release it. Null means that the text was refused.
  return list;
}

// Gives a marker instead of failing, so a wrong type shows up as a readable mismatch in the
// comparison. The buffer includes the terminating null; a string whose UTF-8 form does not fit
// comes back as the other marker.
std::string Text(CFTypeRef s) {
  char buffer[512];
  if (CFGetTypeID(s) != CFStringGetTypeID()) return "<not a string>";
  return CFStringGetCString(static_cast<CFStringRef>(s), buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer
                                                                                                       : "<long>";
}

// The result is borrowed from the dictionary: it must not be released and is good only while the
// dictionary lives. Only the temporary key is owned here.
const void* Get(CFTypeRef dict, const char* key) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  const void* v = CFDictionaryGetValue(static_cast<CFDictionaryRef>(dict), k);
  CFRelease(k);
  return v;
}

// Serves two tests: one compares its values, the other cuts and mutates it. A change here must
// keep the document valid and agree with the expectations below.
const char kFull[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Example//DTD PLIST 1.0//EN" "http://example.invalid/PropertyList-1.0.dtd">
<!-- a comment before the root -->
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key>
  <string>com.KorvelSound.audiounit.Quillon</string>
  <key>escaped</key><string>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#233;&#x1F600;</string>
  <key>cdata</key><string><![CDATA[<not markup> & raw]]></string>
  <key>empty</key><string/>
  <key>count</key><integer> -42 </integer>
  <key>hex</key><integer>0x1F</integer>
  <key>big</key><integer>9223372036854775807</integer>
  <key>ratio</key><real>2.5e-1</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>blob</key><data>
    AAEC
    /w==
  </data>
  <key>list</key>
  <array>
    <integer>1</integer>
    <!-- between values -->
    <dict><key>type</key><string>aumf</string></dict>
    <array/>
  </array>
  <key>count</key><integer>7</integer>
</dict>
</plist>
)";

}  // namespace

TEST(PropertyList, ReadsEveryValueType) {
  CFPropertyListFormat format = 0;
  // strlen leaves out the terminating null, which is not part of the document.
  std::vector<UInt8> bytes(kFull, kFull + strlen(kFull));
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, 0, &format, nullptr);
  // The list has to stand on its own from here on, since the input is released before any value is
  // read.
  CFRelease(data);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
  ASSERT_EQ(CFGetTypeID(list), CFDictionaryGetTypeID());

  EXPECT_EQ(Text(Get(list, "CFBundleIdentifier")), "com.KorvelSound.audiounit.Quillon");
  // &#233; is U+00E9, in UTF-8 the bytes C3 A9, and &#x1F600; lies beyond the 16-bit range and
  // takes the four bytes F0 9F 98 80.
  EXPECT_EQ(Text(Get(list, "escaped")), "a <b> & \"c\" 'd' \xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(Text(Get(list, "cdata")), "<not markup> & raw");
  EXPECT_EQ(Text(Get(list, "empty")), "");

  int64_t i = 0;
  // The earlier count, -42 with spaces around it, must parse as well, because one bad value
  // refuses the whole document.
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(Get(list, "count")), kCFNumberSInt64Type, &i));
  EXPECT_EQ(i, 7);  // a repeated key keeps the later value
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(Get(list, "hex")), kCFNumberSInt64Type, &i));
  // 0x1F is 16 + 15.
  EXPECT_EQ(i, 31);
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(Get(list, "big")), kCFNumberSInt64Type, &i));
  // The largest value that fits. One more is among the refused cases of the next test.
  EXPECT_EQ(i, INT64_MAX);
  double d = 0;
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(Get(list, "ratio")), kCFNumberFloat64Type, &d));
  // 0.25 is a power of two and so exact in binary, which makes the plain comparison valid.
  EXPECT_EQ(d, 0.25);
  // Booleans are compared by address, as Core Foundation has one shared object for each of the two
  // values.
  EXPECT_EQ(Get(list, "yes"), kCFBooleanTrue);
  EXPECT_EQ(Get(list, "no"), kCFBooleanFalse);

  auto blob = static_cast<CFDataRef>(Get(list, "blob"));
  ASSERT_EQ(CFGetTypeID(blob), CFDataGetTypeID());
  ASSERT_EQ(CFDataGetLength(blob), 4);
  // The line breaks and indentation inside the element are skipped. AAEC decodes to 0, 1, 2, and
  // /w== to the single byte 255, its padding standing for the two missing bytes.
  EXPECT_EQ(std::vector<UInt8>(CFDataGetBytePtr(blob), CFDataGetBytePtr(blob) + 4),
            (std::vector<UInt8>{0, 1, 2, 255}));

  auto array = static_cast<CFArrayRef>(Get(list, "list"));
  ASSERT_EQ(CFGetTypeID(array), CFArrayGetTypeID());
  ASSERT_EQ(CFArrayGetCount(array), 3);
  // The comment in the array takes no place: the integer is at index 0, this dictionary at 1 and
  // the empty array at 2.
  EXPECT_EQ(Text(Get(CFArrayGetValueAtIndex(array, 1), "type")), "aumf");
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(CFArrayGetValueAtIndex(array, 2))), 0);
  // The blob, the array and the other values read above are borrowed from the list and end with
  // it.
  CFRelease(list);

  // A bare value without the plist element is accepted too.
  CFPropertyListRef bare = Parse("<array><string>x</string></array>");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(bare)), 1);
  CFRelease(bare);
}

TEST(PropertyList, MalformedInputGivesNoResult) {
  // Several cases sit just past a limit: &#x110000; is one above the last code point, 10FFFF, and
  // 9223372036854775808 is one above INT64_MAX. The twenty-digit reference exceeds even 64 bits,
  // so a parser that adds up digits must check the range as it goes. 1e999 is beyond the largest
  // double, about 1.8e308.
  const char* cases[] = {
      "",
      "   ",
      "<plist version=\"1.0\"></plist>",
      "<plist><dict></plist>",
      "<plist><dict><key>a</key></dict></plist>",                        // key without value
      "<plist><dict><string>a</string></dict></plist>",                  // value without key
      "<plist><dict><key>a</key><key>b</key></dict></plist>",
      "<plist><string>a</string><string>b</string></plist>",             // two values
      "<plist><string>a</string></plist><string>b</string>",
      "<plist><string>a<b/></string></plist>",                           // markup inside text
      "<plist><string>a</strin></plist>",
      "<plist><string>&unknown;</string></plist>",                       // no entity definitions
      "<plist><string>&amp</string></plist>",
      "<plist><string>&#0;</string></plist>",
      "<plist><string>&#xD800;</string></plist>",                        // a surrogate
      "<plist><string>&#x110000;</string></plist>",
      "<plist><string>&#99999999999999999999;</string></plist>",
      "<plist><string>&#;</string></plist>",
      "<plist><string>\xC3</string></plist>",                            // invalid UTF-8
      "<plist><integer>9223372036854775808</integer></plist>",           // overflow
      "<plist><integer>12abc</integer></plist>",
      "<plist><integer></integer></plist>",
      "<plist><integer>0x</integer></plist>",
      "<plist><real>1.5x</real></plist>",
      "<plist><real>1e999</real></plist>",
      "<plist><real/></plist>",
      "<plist><data>ab$c</data></plist>",
      "<plist><data>AA==AA</data></plist>",
      "<plist><true>yes</true></plist>",
      "<plist><date>2024-01-01T00:00:00Z</date></plist>",                // not a supported type
      "<plist><string>a</string>",
      "<plist><string>unterminated",
      "<plist><!-- unterminated comment",
      "<!DOCTYPE plist [ <!ENTITY a \"b\"> <plist><string>&a;</string></plist>",
      "<plist><string attr=\"unterminated></string></plist>",
      "<plist><string attr></string></plist>",
      "<plist><string><![CDATA[never closed</string></plist>",
      "garbage<plist/>",
      "<plist/>",
  };
  for (const char* text : cases) {
    CFPropertyListRef list = Parse(text);
    EXPECT_EQ(list, nullptr) << text;
    if (list) CFRelease(list);
  }
}

TEST(PropertyList, NestingIsLimited) {
  // Builds balanced text, so depth is the only ground on which it can be refused.
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s;
  };
  // The limit lies somewhere from 60 to 99 levels; the test does not fix the exact number.
  CFPropertyListRef ok = Parse(nested(60));
  EXPECT_NE(ok, nullptr);
  if (ok) CFRelease(ok);
  EXPECT_EQ(Parse(nested(100)), nullptr);
  // Far deeper than any stack would allow if the depth were not checked.
  std::string arrays;
  for (int i = 0; i < 200000; ++i) arrays += "<array>";
  // These arrays are never closed and would be refused anyway. What counts is that the parser
  // returns instead of exhausting the stack.
  EXPECT_EQ(Parse(arrays), nullptr);
  std::string deep;
  // Repeats this for dictionaries, where each level is nested as the value of a key.
  for (int i = 0; i < 100000; ++i) deep += "<dict><key>k</key>";
  EXPECT_EQ(Parse(deep), nullptr);
}

TEST(PropertyList, TruncatedAndMutatedInputNeverCrashes) {
  const std::string full = kFull;
  // Every prefix that stops before the closing element is incomplete.
  size_t closing = full.rfind("</plist>");
  // Stops short of the closing tag, so each prefix lacks at least the whole of it. Length 0 covers
  // empty input.
  for (size_t n = 0; n < closing; ++n) {
    CFPropertyListRef list = Parse(full.substr(0, n));
    EXPECT_EQ(list, nullptr) << "prefix of " << n << " bytes";
    if (list) CFRelease(list);
  }
  // Random byte changes: any result is fine as long as nothing breaks.
  std::mt19937 random(1234);
  // The generator has a fixed seed and a sequence set by the C++ standard, so a failing round can
  // be repeated.
  for (int round = 0; round < 3000; ++round) {
    std::string mutated = full;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = random() % mutated.size();
      switch (random() % 3) {
        case 0: mutated[at] = static_cast<char>(random() % 256); break;
        // Near the end fewer bytes may go, as erase stops at the end of the string.
        case 1: mutated.erase(at, 1 + random() % 8); break;
        // The literal has twelve characters, so the index never reaches its terminating null. If
        // characters are added, the 12 must follow.
        default: mutated.insert(at, 1, "<>&/;=\"'!?[]"[random() % 12]); break;
      }
      // An erase can take the last byte, and the next edit would then compute a remainder by zero.
      if (mutated.empty()) mutated = "<";
    }
    CFPropertyListRef list = Parse(mutated);
    if (list) CFRelease(list);
  }
}
