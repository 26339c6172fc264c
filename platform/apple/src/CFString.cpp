// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Strings: UTF-8 text with its UTF-16 length, conversion from and to the
// supported encodings, formatting with %@, and the constant strings behind
// CFSTR.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "CFInternal.h"

// Stores text as UTF-8 and, when it goes beyond ASCII, a second copy decoded to UTF-16, so that
// lengths and indexes can be answered in 16-bit units. The exported creation functions check or
// convert their input to UTF-8 before building an object, and reading converts back per encoding.
// Formatting walks the format once, takes the variadic arguments in order and checks the result as
// UTF-8. Constant strings come from one mutex-guarded table that hands out the same object for the
// same text.
struct __CFString : CFObject {
  __CFString(CFAllocatorRef allocator, std::string utf8, bool immortal = false)
      : CFObject(kTypeIDString, allocator, immortal), mText(std::move(utf8)) {
    mAscii = true;
    for (unsigned char c : mText) {
      if (c >= 0x80) {
        mAscii = false;
        break;
      }
    }
    if (mAscii) {
      mLength = static_cast<CFIndex>(mText.size());
    } else {
      DecodeUTF16();
      mLength = static_cast<CFIndex>(mUTF16.size());
    }
  }

  bool Equal(const CFObject& other) const override {
    // Comparing bytes compares code points, since UTF-8 has one valid form for each. Nothing is
    // normalised: a precomposed accented letter differs from a letter with a combining accent.
    return mText == static_cast<const __CFString&>(other).mText;
  }
  CFHashCode Hash() const override { return HashBytes(mText.data(), mText.size()); }
  std::string Describe() const override { return mText; }

  // Expects well-formed UTF-8: the lead byte alone decides the sequence length, and the following
  // bytes are masked without a check. The bytes F0 9F 98 80 give U+1F600; less 0x10000 that is
  // 0xF600, whose top bits make the unit D83D and low ten bits DE00, so one character counts as
  // two in mLength.
  void DecodeUTF16() {
    size_t i = 0;
    while (i < mText.size()) {
      auto c = static_cast<unsigned char>(mText[i]);
      uint32_t cp;
      size_t n;
      if (c < 0x80) {
        cp = c;
        n = 1;
      } else if (c < 0xE0) {
        cp = c & 0x1Fu;
        n = 2;
      } else if (c < 0xF0) {
        cp = c & 0x0Fu;
        n = 3;
      } else {
        cp = c & 0x07u;
        n = 4;
      }
      for (size_t k = 1; k < n && i + k < mText.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(mText[i + k]) & 0x3Fu);
      i += n;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        mUTF16.push_back(static_cast<UniChar>(0xD800 + (cp >> 10)));
        mUTF16.push_back(static_cast<UniChar>(0xDC00 + (cp & 0x3FF)));
      } else {
        mUTF16.push_back(static_cast<UniChar>(cp));
      }
    }
  }

  std::string mText;               // UTF-8, may hold zero bytes
  std::vector<UniChar> mUTF16;     // only for text beyond ASCII
  CFIndex mLength = 0;             // UTF-16 code units
  bool mAscii = true;
};

namespace {

__CFString* AsString(CFTypeRef cf) { return As<__CFString>(cf, kTypeIDString); }

// Converts bytes in encoding to UTF-8; false when they are not valid there.
bool ToUTF8(const unsigned char* bytes, size_t length, CFStringEncoding encoding, std::string& out) {
  out.clear();
  switch (encoding) {
    case kCFStringEncodingUTF8: {
      std::string_view view(reinterpret_cast<const char*>(bytes), length);
      // A leading byte-order mark is not part of the text.
      if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
      if (!IsValidUTF8(view)) return false;
      out.assign(view);
      return true;
    }
    case kCFStringEncodingASCII:
      for (size_t i = 0; i < length; ++i)
        if (bytes[i] >= 0x80) return false;
      out.assign(reinterpret_cast<const char*>(bytes), length);
      return true;
    case kCFStringEncodingISOLatin1:
      for (size_t i = 0; i < length; ++i) AppendUTF8(out, bytes[i]);
      return true;
    default:
      return false;
  }
}

// Converts UTF-8 text to encoding; false when a character has no form there.
bool FromUTF8(const __CFString& str, CFStringEncoding encoding, std::string& out) {
  switch (encoding) {
    case kCFStringEncodingUTF8:
      out = str.mText;
      return true;
    case kCFStringEncodingASCII:
      if (!str.mAscii) return false;
      out = str.mText;
      return true;
    case kCFStringEncodingISOLatin1: {
      if (str.mAscii) {
        out = str.mText;
        return true;
      }
      out.clear();
      for (UniChar unit : str.mUTF16) {
        // Above 0xFF there is no Latin-1 byte; surrogate halves land here too, so characters
        // beyond U+FFFF are refused. The partly filled out must then be ignored, as
        // CFStringGetCString does.
        if (unit > 0xFF) return false;
        out += static_cast<char>(unit);
      }
      return true;
    }
    default:
      return false;
  }
}

// --------------------------------------------------------------- formatting

// Formats one printf conversion with a single argument of type T.
template <typename T>
void AppendPrintf(std::string& out, const std::string& conversion, T value) {
  char small[128];
  // snprintf returns the length needed without the terminating zero, so 127 characters still fit
  // in small, and 128 call for the second pass into a buffer of n + 1 bytes.
  int n = std::snprintf(small, sizeof small, conversion.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::snprintf(big.data(), big.size(), conversion.c_str(), value);
  out.append(big.data(), static_cast<size_t>(n));
}

// The printf conversions plus %@ (an object's description).  Width and
// precision given as * take an int argument.  An unknown conversion is
// copied as text and takes no argument; %n writes nothing.
std::string FormatText(const std::string& format, va_list* args) {
  // Each specification is rebuilt as its own small format in conversion and run through snprintf
  // alone, so %@ can sit among the standard ones. va_arg has to follow the caller's arguments in
  // order and type; a conversion that takes too few or too many shifts the rest.
  std::string out;
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    size_t start = i++;
    std::string conversion = "%";
    while (i < n && std::strchr("-+ #0'", format[i])) conversion += format[i++];
    if (i < n && format[i] == '*') {
      // A * width becomes digits in the rebuilt conversion, so AppendPrintf needs only one
      // argument. A width of -5 yields "%-5d", which printf reads as left-aligned in 5 columns.
      conversion += std::to_string(va_arg(*args, int));
      ++i;
    } else {
      while (i < n && format[i] >= '0' && format[i] <= '9') conversion += format[i++];
    }
    if (i < n && format[i] == '.') {
      conversion += format[i++];
      if (i < n && format[i] == '*') {
        conversion += std::to_string(va_arg(*args, int));
        ++i;
      } else {
        while (i < n && format[i] >= '0' && format[i] <= '9') conversion += format[i++];
      }
    }
    std::string length;
    while (i < n && std::strchr("hlLqjzt", format[i])) length += format[i++];
    if (i >= n) {
      // The format ended inside a conversion, so what there is of it is copied as text: "50%"
      // stays "50%".
      out.append(format, start, std::string::npos);
      break;
    }
    char conv = format[i++];
    switch (conv) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
      case 'c': {
        bool isSigned = conv == 'd' || conv == 'i';
        if (conv == 'c') {
          AppendPrintf(out, conversion + 'c', va_arg(*args, int));
        } else if (length == "ll" || length == "q" || length == "j") {
          if (isSigned) AppendPrintf(out, conversion + "lld", va_arg(*args, long long));
          else AppendPrintf(out, conversion + "ll" + conv, va_arg(*args, unsigned long long));
        } else if (length == "l" || length == "z" || length == "t") {
          if (isSigned) AppendPrintf(out, conversion + "ld", va_arg(*args, long));
          else AppendPrintf(out, conversion + "l" + conv, va_arg(*args, unsigned long));
        } else {
          // int and shorter promote to int.
          if (isSigned) AppendPrintf(out, conversion + length + 'd', va_arg(*args, int));
          else AppendPrintf(out, conversion + length + conv, va_arg(*args, unsigned int));
        }
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == "L") AppendPrintf(out, conversion + 'L' + conv, va_arg(*args, long double));
        else AppendPrintf(out, conversion + conv, va_arg(*args, double));
        break;
      case 's': {
        const char* text = va_arg(*args, const char*);
        AppendPrintf(out, conversion + 's', text ? text : "(null)");
        break;
      }
      case '@': {
        CFTypeRef object = va_arg(*args, CFTypeRef);
        std::string text = DescribeText(object);
        // The description goes through %s, so a width works for %@ as well, counted in UTF-8
        // bytes: "%5@" pads a three-letter text with two spaces.
        AppendPrintf(out, conversion + 's', text.c_str());
        break;
      }
      case 'C': {
        unsigned unit = va_arg(*args, unsigned int);
        AppendUTF8(out, unit & 0xFFFFu);
        break;
      }
      case 'p':
        AppendPrintf(out, conversion + 'p', va_arg(*args, void*));
        break;
      // The pointer is still taken from the list, or later conversions would read the wrong
      // arguments.
      case 'n':
        (void)va_arg(*args, void*);
        break;
      default:
        out.append(format, start, i - start);
        break;
    }
  }
  return out;
}

// Constant strings: one per text, never freed.
struct ConstantTable {
  std::mutex mMutex;
  std::unordered_map<std::string, __CFString*> mStrings;
};

ConstantTable& Constants() {
  // Created on the first call, so constant strings can be requested during static initialisation,
  // as kCFRunLoopCommonModes does. It is not deleted, which keeps the table usable by code that
  // runs at exit.
  static ConstantTable* table = new ConstantTable;
  return *table;
}

}  // namespace

// ------------------------------------------------------------------ helpers

bool IsValidUTF8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 could only start overlong forms of ASCII, and F5 upwards would exceed U+10FFFF, so
    // neither range is accepted as a lead byte. Two-byte sequences therefore need no minimum check
    // later.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07u;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Rejects values written in more bytes than they need, such as E0 80 80 for 0, and values past
    // the Unicode limit.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += len;
  }
  return true;
}

CFStringRef MakeString(std::string_view utf8) { return new __CFString(nullptr, std::string(utf8)); }

std::string StringText(CFTypeRef cf) {
  __CFString* str = AsString(cf);
  return str ? str->mText : std::string();
}

// ------------------------------------------------------------------ exports

const CFStringRef kCFRunLoopDefaultMode = __CFStringMakeConstantString("kCFRunLoopDefaultMode");
const CFStringRef kCFRunLoopCommonModes = __CFStringMakeConstantString("kCFRunLoopCommonModes");

CFTypeID CFStringGetTypeID(void) { return kTypeIDString; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding) {
  if (!cStr) return nullptr;
  return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr),
                                 static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
  if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
  std::string utf8;
  if (!ToUTF8(bytes, static_cast<size_t>(numBytes), encoding, utf8)) return nullptr;
  return new __CFString(alloc, std::move(utf8));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
  std::string utf8;
  for (CFIndex i = 0; i < numChars; ++i) {
    uint32_t unit = chars[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < numChars && chars[i + 1] >= 0xDC00 &&
        chars[i + 1] <= 0xDFFF) {
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second half is then
      // skipped, or the next round would take it for an unpaired surrogate and add U+FFFD.
      AppendUTF8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (chars[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUTF8(utf8, 0xFFFD);  // an unpaired surrogate has no UTF-8 form
    } else {
      AppendUTF8(utf8, unit);
    }
  }
  return new __CFString(alloc, std::move(utf8));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str) {
  __CFString* source = AsString(str);
  if (!source) return nullptr;
  return new __CFString(alloc, source->mText);
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format,
                                     ...) {
  va_list args;
  va_start(args, format);
  CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, args);
  va_end(args);
  return result;
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments) {
  __CFString* formatString = AsString(format);
  if (!formatString) return nullptr;
  va_list args;
  // The copy leaves the caller's list as it was, and it also gives FormatText a true va_list to
  // point at: where va_list is an array type, the parameter has decayed to a pointer and
  // &arguments would have another type.
  va_copy(args, arguments);
  std::string text = FormatText(formatString->mText, &args);
  va_end(args);
  // printf conversions of arbitrary bytes (%s, %c) may break the encoding.
  if (!IsValidUTF8(text)) return nullptr;
  return new __CFString(alloc, std::move(text));
}

CFIndex CFStringGetLength(CFStringRef str) {
  __CFString* s = AsString(str);
  return s ? s->mLength : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx) {
  __CFString* s = AsString(str);
  if (!s || idx < 0 || idx >= s->mLength) return 0;
  return s->mAscii ? static_cast<UniChar>(static_cast<unsigned char>(s->mText[static_cast<size_t>(idx)]))
                   : s->mUTF16[static_cast<size_t>(idx)];
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  if (!buffer || bufferSize <= 0) return false;
  // From here on a failure leaves an empty C string in the buffer, not partial text.
  buffer[0] = 0;
  __CFString* s = AsString(str);
  if (!s) return false;
  std::string bytes;
  if (!FromUTF8(*s, encoding, bytes)) return false;
  // One byte must remain for the terminating zero: "abc" needs a bufferSize of 4.
  if (static_cast<CFIndex>(bytes.size()) >= bufferSize) return false;
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = 0;
  return true;
}

// The pointer leads into the string object itself and dies with it. Null is an ordinary answer:
// non-ASCII text has no stored Latin-1 bytes, for example, so callers need CFStringGetCString as a
// fallback.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
  __CFString* s = AsString(str);
  if (!s) return nullptr;
  if (encoding == kCFStringEncodingUTF8 || (s->mAscii && (encoding == kCFStringEncodingASCII ||
                                                          encoding == kCFStringEncodingISOLatin1)))
    return s->mText.c_str();
  return nullptr;
}

// The result leaves out the terminating zero: for 10 units in UTF-8 it is 30, and
// CFStringGetCString then needs a buffer of 31.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (length < 0) return kCFNotFound;
  // A UTF-16 unit takes at most three UTF-8 bytes (a pair takes four).
  return encoding == kCFStringEncodingUTF8 ? length * 3 : length;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
  // Works on copies, so lowering the case leaves the strings untouched. Only A to Z are folded,
  // other option bits are ignored, and an argument that is not a string compares as empty text.
  // The order is by UTF-8 bytes, which is code point order; UTF-16 order would differ, placing
  // U+10000 before U+FFFD.
  std::string x = StringText(a);
  std::string y = StringText(b);
  if (options & kCFCompareCaseInsensitive) {
    for (char& c : x)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (char& c : y)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  int order = x.compare(y);
  return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
  if (!cStr) return nullptr;
  ConstantTable& table = Constants();
  // The lock spans lookup and insertion; otherwise two threads could both miss and create
  // different objects for one text, and callers could no longer compare constants by pointer.
  std::lock_guard<std::mutex> lock(table.mMutex);
  auto found = table.mStrings.find(cStr);
  if (found != table.mStrings.end()) return found->second;
  std::string text(cStr);
  if (!IsValidUTF8(text)) return nullptr;
  // The string takes its own copy of text before the move below empties it. The true argument
  // marks the object immortal, matching a table that does not drop its entries.
  auto* str = new __CFString(nullptr, text, true);
  table.mStrings.emplace(std::move(text), str);
  return str;
}
