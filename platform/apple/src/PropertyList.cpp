// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// A small XML property-list reader.  It reads from a byte range without
// relying on a terminating zero, never looks past the end, limits nesting,
// knows only the predefined and numeric entities (no document type
// definitions are expanded) and turns every malformed input into a null
// result.

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "CFInternal.h"

namespace {

// Turns the bytes of an XML property list into Core Foundation objects. ParsePropertyList runs a
// PlistReader over the range, and CFPropertyListCreateWithData feeds it from a CFData. The reader
// is a recursive descent over one forward-moving cursor: Read handles the prologue and the
// optional plist wrapper, ReadValue picks a branch by tag name, and ReadArray and ReadDictionary
// call ReadValue again for their children. Leaf text is gathered by ReadText and converted by the
// Make functions. A failure at any level is passed up as null or false, with no attempt to resume.
constexpr int kMaxDepth = 64;

// One reader serves one parse, since Read uses up the cursor. The bytes are borrowed, not copied,
// so they must outlive it.
class PlistReader {
public:
  PlistReader(const char* bytes, size_t length) : mPos(bytes), mEnd(bytes + length) {}

  CFPropertyListRef Read() {
    if (StartsWith("\xEF\xBB\xBF")) mPos += 3;
    if (!SkipMisc()) return nullptr;
    Tag tag;
    if (!ReadTag(tag) || tag.mClosing) return nullptr;
    CFHolder result;
    if (tag.mName == "plist") {
      if (!tag.mEmpty) {
        if (!SkipMisc()) return nullptr;
        Tag inner;
        if (!ReadTag(inner)) return nullptr;
        if (inner.mClosing) return nullptr;  // an empty plist has no value
        result.Reset(ReadValue(inner, 0));
        if (!result.Get()) return nullptr;
        if (!SkipMisc()) return nullptr;
        Tag close;
        if (!ReadTag(close) || !close.mClosing || close.mName != "plist") return nullptr;
      } else {
        return nullptr;
      }
    } else {
      // A value without the plist wrapper is accepted too, so a document that is just an empty
      // dict element gives an empty dictionary.
      result.Reset(ReadValue(tag, 0));
      if (!result.Get()) return nullptr;
    }
    // Only what SkipMisc passes over may follow the root. A second root element leaves mPos short
    // of mEnd, and the result already built is dropped.
    if (!SkipMisc() || mPos != mEnd) return nullptr;
    return result.Release();
  }

private:
  struct Tag {
    std::string mName;
    bool mClosing = false;
    bool mEmpty = false;  // <name/>
  };

  size_t Left() const { return static_cast<size_t>(mEnd - mPos); }
  bool StartsWith(const char* text) const {
    size_t n = std::strlen(text);
    // The length is compared first, so memcmp stays within the range.
    return Left() >= n && std::memcmp(mPos, text, n) == 0;
  }
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void SkipSpace() {
    while (mPos < mEnd && IsSpace(*mPos)) ++mPos;
  }
  // Moves past the next occurrence of terminator; false when there is none.
  bool SkipPast(const char* terminator) {
    size_t n = std::strlen(terminator);
    while (Left() >= n) {
      // Moving one byte at a time finds a terminator that overlaps a partial match: in "]]]>" the
      // comparison fails at the first bracket and succeeds at the second.
      if (std::memcmp(mPos, terminator, n) == 0) {
        mPos += n;
        return true;
      }
      ++mPos;
    }
    return false;
  }

  // Whitespace, comments, processing instructions and a document type
  // declaration (whose internal subset is skipped, never used).
  bool SkipMisc() {
    // Repeats until nothing matches, so these items may come in any order and number. A true
    // result only says that mPos stands at something else, perhaps the end; the caller has to test
    // what is there.
    for (;;) {
      SkipSpace();
      if (StartsWith("<!--")) {
        mPos += 4;
        if (!SkipPast("-->")) return false;
      } else if (StartsWith("<?")) {
        mPos += 2;
        if (!SkipPast("?>")) return false;
      } else if (StartsWith("<!DOCTYPE")) {
        mPos += 9;
        char quote = 0;
        int brackets = 0;
        // A '>' ends the declaration only outside quotes and brackets. With one entity declared in
        // the internal subset, the '>' of that entity is met with brackets at 1 and passed over,
        // and the one after ']' is met at 0 and ends the loop.
        for (;;) {
          if (mPos >= mEnd) return false;
          char c = *mPos++;
          if (quote) {
            if (c == quote) quote = 0;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '[') {
            ++brackets;
          } else if (c == ']') {
            if (--brackets < 0) return false;
          } else if (c == '>' && brackets == 0) {
            break;
          }
        }
      } else {
        return true;
      }
    }
  }

  // At '<': reads <name attr="...">, <name .../> or </name>.
  bool ReadTag(Tag& tag) {
    tag = Tag();
    if (mPos >= mEnd || *mPos != '<') return false;
    ++mPos;
    if (mPos < mEnd && *mPos == '/') {
      tag.mClosing = true;
      ++mPos;
    }
    // The cast is needed because isalnum is undefined for negative values, which bytes from 0x80
    // up become where char is signed.
    while (mPos < mEnd && (std::isalnum(static_cast<unsigned char>(*mPos)) || *mPos == '_' || *mPos == ':' ||
                           *mPos == '-' || *mPos == '.')) {
      tag.mName += *mPos++;
      if (tag.mName.size() > 64) return false;
    }
    if (tag.mName.empty()) return false;
    for (;;) {
      SkipSpace();
      if (mPos >= mEnd) return false;
      char c = *mPos;
      if (c == '>') {
        ++mPos;
        return true;
      }
      if (c == '/' && !tag.mClosing) {
        ++mPos;
        if (mPos >= mEnd || *mPos != '>') return false;
        ++mPos;
        tag.mEmpty = true;
        return true;
      }
      // A closing tag may have white space before its '>', but no attributes and no slash.
      if (tag.mClosing) return false;
      // An attribute: name = "value" or 'value'; the value is not used.
      size_t nameLength = 0;
      while (mPos < mEnd && !IsSpace(*mPos) && *mPos != '=' && *mPos != '>' && *mPos != '/') {
        ++mPos;
        ++nameLength;
      }
      if (nameLength == 0) return false;
      SkipSpace();
      if (mPos >= mEnd || *mPos != '=') return false;
      ++mPos;
      SkipSpace();
      if (mPos >= mEnd || (*mPos != '"' && *mPos != '\'')) return false;
      char quote = *mPos++;
      // Scanning to the matching quote keeps a '>' or '/' inside the value from ending the tag.
      while (mPos < mEnd && *mPos != quote) {
        if (*mPos == '<') return false;
        ++mPos;
      }
      if (mPos >= mEnd) return false;
      ++mPos;
    }
  }

  // At '&': one entity, appended decoded.
  bool ReadEntity(std::string& out) {
    ++mPos;
    static const struct {
      const char* mName;
      char mChar;
    } kNamed[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    // The names include their semicolon, so "&lt" without one matches nothing here and then fails
    // the '#' test below.
    for (const auto& entity : kNamed) {
      if (StartsWith(entity.mName)) {
        mPos += std::strlen(entity.mName);
        out += entity.mChar;
        return true;
      }
    }
    if (mPos >= mEnd || *mPos != '#') return false;
    ++mPos;
    bool hex = mPos < mEnd && (*mPos == 'x' || *mPos == 'X');
    if (hex) ++mPos;
    uint32_t cp = 0;
    int digits = 0;
    while (mPos < mEnd && *mPos != ';') {
      char c = *mPos++;
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return false;
      cp = cp * (hex ? 16u : 10u) + d;
      // Tested after each digit so that cp cannot overflow: the largest value kept, 0x10FFFF,
      // times 16 plus 15 is 0x10FFFFF, well within 32 bits. For "&#x41;" cp goes 4, then 4 * 16 +
      // 1 = 65, the letter A.
      if (cp > 0x10FFFF) return false;
      ++digits;
    }
    if (mPos >= mEnd || digits == 0) return false;
    ++mPos;  // ';'
    // Zero and the surrogate range are not characters in XML, and surrogates have no valid UTF-8
    // form.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    AppendUTF8(out, cp);
    return true;
  }

  // Character data up to the closing tag </name>, with entities, CDATA
  // sections and comments; no child elements.
  bool ReadText(const std::string& name, std::string& text) {
    text.clear();
    for (;;) {
      if (mPos >= mEnd) return false;
      char c = *mPos;
      if (c == '&') {
        if (!ReadEntity(text)) return false;
      } else if (c == '<') {
        if (StartsWith("<![CDATA[")) {
          mPos += 9;
          const char* start = mPos;
          if (!SkipPast("]]>")) return false;
          // SkipPast leaves mPos behind the three-byte terminator, hence the 3 taken off. The
          // section is copied as it stands, so an ampersand in it is not decoded.
          text.append(start, static_cast<size_t>(mPos - 3 - start));
        } else if (StartsWith("<!--")) {
          mPos += 4;
          if (!SkipPast("-->")) return false;
        } else {
          Tag close;
          // Any tag other than the matching closing one fails, which is how child elements are
          // refused.
          if (!ReadTag(close) || !close.mClosing || close.mName != name) return false;
          return IsValidUTF8(text);
        }
      } else {
        text += c;
        ++mPos;
      }
    }
  }

  // An empty-element tag has no closing tag to search for, so ReadText must not run. The empty
  // text is a valid string, but MakeInteger and MakeReal refuse it.
  bool ReadTextOf(const Tag& tag, std::string& text) {
    if (tag.mEmpty) {
      text.clear();
      return true;
    }
    return ReadText(tag.mName, text);
  }

  static std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
  }

  static CFTypeRef MakeInteger(const std::string& raw) {
    std::string text = Trim(raw);
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" is therefore read in base 10,
    // where parsing stops at the 'x' and the end check refuses it.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
    if (i >= text.size()) return nullptr;
    uint64_t magnitude = 0;
    // An unsigned from_chars takes no sign, so the second one in "--5" is an error. Comparing end
    // with the end of the text refuses trailing characters, as in "12a".
    auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return nullptr;
    int64_t value;
    if (negative) {
      if (magnitude > 0x8000000000000000ULL) return nullptr;
      // The magnitude 2^63 does not fit in int64_t, so the lowest value is assigned directly
      // instead of being negated.
      value = magnitude == 0x8000000000000000ULL ? INT64_MIN : -static_cast<int64_t>(magnitude);
    } else {
      if (magnitude > static_cast<uint64_t>(INT64_MAX)) return nullptr;
      value = static_cast<int64_t>(magnitude);
    }
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
  }

  static CFTypeRef MakeReal(const std::string& raw) {
    std::string text = Trim(raw);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    if (text.empty()) return nullptr;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out-of-range values are refused rather than silently made infinite.
    if (error != std::errc() || end != text.data() + text.size()) return nullptr;
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
  }

  static CFTypeRef MakeData(const std::string& text) {
    std::vector<UInt8> bytes;
    uint32_t accumulator = 0;
    int bits = 0;
    int padding = 0;
    for (unsigned char c : text) {
      if (IsSpace(static_cast<char>(c))) continue;
      int value;
      if (c >= 'A' && c <= 'Z') value = c - 'A';
      else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
      else if (c >= '0' && c <= '9') value = c - '0' + 52;
      else if (c == '+') value = 62;
      else if (c == '/') value = 63;
      else if (c == '=') {
        if (++padding > 2) return nullptr;
        continue;
      } else {
        return nullptr;
      }
      if (padding) return nullptr;  // nothing follows the padding
      // Each character adds six bits, and a byte is taken off the top once eight are there. For
      // "TQ==", T is 19 and Q is 16, so the accumulator becomes 19 * 64 + 16 = 1232 with 12 bits;
      // shifting right by 4 gives 77, the letter M, and the low 4 bits are left unused.
      accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes.push_back(static_cast<UInt8>(accumulator >> bits));
        accumulator &= (1u << bits) - 1;
      }
    }
    return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  }

  CFTypeRef ReadValue(const Tag& tag, int depth) {
    // The root has depth 0 and each container adds one, so a value at depth 64 is read and one at
    // 65 fails the whole parse. This bounds the recursion and with it the stack.
    if (tag.mClosing || depth > kMaxDepth) return nullptr;
    const std::string& name = tag.mName;
    std::string text;
    if (name == "string" || name == "key") {
      if (!ReadTextOf(tag, text)) return nullptr;
      return MakeString(text);
    }
    if (name == "integer") {
      if (!ReadTextOf(tag, text)) return nullptr;
      return MakeInteger(text);
    }
    if (name == "real") {
      if (!ReadTextOf(tag, text)) return nullptr;
      return MakeReal(text);
    }
    if (name == "data") {
      if (!ReadTextOf(tag, text)) return nullptr;
      return MakeData(text);
    }
    if (name == "true" || name == "false") {
      // White space between the opening and closing tags is tolerated; any other content is
      // refused.
      if (!ReadTextOf(tag, text) || !Trim(text).empty()) return nullptr;
      return name == "true" ? kCFBooleanTrue : kCFBooleanFalse;
    }
    if (name == "array") return ReadArray(tag, depth);
    if (name == "dict") return ReadDictionary(tag, depth);
    return nullptr;
  }

  // Skips whitespace and comments between elements and reads the next tag.
  bool NextTag(Tag& tag) {
    // Unlike SkipMisc, this does not pass over processing instructions, so one inside an array or
    // dict makes ReadTag fail on its empty name.
    for (;;) {
      SkipSpace();
      if (StartsWith("<!--")) {
        mPos += 4;
        if (!SkipPast("-->")) return false;
        continue;
      }
      return ReadTag(tag);
    }
  }

  CFTypeRef ReadArray(const Tag& tag, int depth) {
    CFHolder array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    if (tag.mEmpty) return array.Release();
    for (;;) {
      Tag child;
      if (!NextTag(child)) return nullptr;
      // The closing tag must name this element; a dict end met here is a nesting error.
      if (child.mClosing) return child.mName == "array" ? array.Release() : nullptr;
      CFHolder value(ReadValue(child, depth + 1));
      if (!value.Get()) return nullptr;
      // The array's callbacks retain the value, so it stays alive after the holder gives up its
      // own reference.
      CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void*>(array.Get())), value.Get());
    }
  }

  // Pairs of <key> and a value; a repeated key keeps the later value.
  CFTypeRef ReadDictionary(const Tag& tag, int depth) {
    CFHolder dictionary(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (tag.mEmpty) return dictionary.Release();
    for (;;) {
      Tag keyTag;
      if (!NextTag(keyTag)) return nullptr;
      if (keyTag.mClosing) return keyTag.mName == "dict" ? dictionary.Release() : nullptr;
      if (keyTag.mName != "key") return nullptr;
      CFHolder key(ReadValue(keyTag, depth + 1));
      if (!key.Get()) return nullptr;
      Tag valueTag;
      // A key must be followed by a value: the end of the dict or another key in its place refuses
      // the whole list.
      if (!NextTag(valueTag) || valueTag.mClosing || valueTag.mName == "key") return nullptr;
      CFHolder value(ReadValue(valueTag, depth + 1));
      if (!value.Get()) return nullptr;
      CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(dictionary.Get())), key.Get(),
                           value.Get());
    }
  }

  const char* mPos;
  const char* mEnd;
};

}  // namespace

CFPropertyListRef ParsePropertyList(const char* bytes, size_t length) {
  if (!bytes) return nullptr;
  return PlistReader(bytes, length).Read();
}

// The allocator and the options are not used, and containers come from the mutable create
// functions whatever is asked for. A null result signals failure, and format is written only on
// success.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
  if (error) *error = nullptr;
  if (CFGetTypeID(data) != CFDataGetTypeID()) return nullptr;
  CFPropertyListRef result =
      ParsePropertyList(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                        static_cast<size_t>(CFDataGetLength(data)));
  if (result && format) *format = kCFPropertyListXMLFormat_v1_0;
  return result;
}
