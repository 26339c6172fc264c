// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The font layer (fontconfig to find a face, FreeType to open and rasterise it) and the cached
// font that lays out, draws and measures UTF-8 text.

#include "platform/raster/RasterFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPixelOps.h"

using namespace raster_detail;

// fontconfig 2.14 loses a few hundred bytes once per process while parsing its configuration
// files. Under LeakSanitizer that would fail every program that draws text, so that one
// library's leaks are suppressed by default (only in sanitizer builds).
#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_RASTER_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_RASTER_LSAN 1
#endif
#endif
#if defined(QUILLON_RASTER_LSAN)
// The sanitizer runtime finds this hook by its exact C name, so neither the name nor the C linkage
// can change.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

// ---- Font handle -----------------------------------------------------------------------------

class RasterFontHandle {
 public:
  // The face goes before the library that owns it. The null checks let a half-built handle be
  // destroyed, which happens on the early returns of RasterCreateFont.
  ~RasterFontHandle() {
    if (mFace != nullptr) FT_Done_Face(mFace);
    if (mLibrary != nullptr) FT_Done_FreeType(mLibrary);
  }

  FT_Library mLibrary = nullptr;
  FT_Face mFace = nullptr;
  std::string mFamily;
  std::string mFile;
  bool mAntiAlias = true;
  bool mEmbolden = false;      // bold asked for, but the face is not bold
  // One twenty-fourth of the em, at least 1/64 pixel: an em of 24 pixels gives 64, which is one
  // whole pixel.
  FT_Pos mEmboldenStrength = 0;  // 26.6
  bool mTransformed = false;   // rotated or slanted
  // 16.16 fixed point, filled in only when mTransformed is set; Render needs it to turn the extra
  // bold advance.
  FT_Matrix mMatrix{};
  double mAngle = 0.0;         // text direction, radians counter-clockwise
  // Ascent and descent are whole pixels measured before any rotation; their sum is the line
  // height.
  int mAscent = 0;
  int mDescent = 0;
};

namespace {

constexpr int kMaxFontHeight = 2048;
constexpr int kDefaultHeight = 12;

std::mutex& FontconfigMutex() {
  static auto* m = new std::mutex;  // never destroyed, as the resolved answers below
  return *m;
}

// Compares without regard to case. Sizes are checked first because this form of std::equal reads b
// without a bound, and the casts are needed because tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Families that are often asked for but rarely installed on Linux, by the kind of face they
// are. A name that is not installed resolves to the face of its kind that the project installs
// (fonts-dejavu-core, fonts-liberation), so the editor looks the same whatever else is
// installed; fontconfig's own choice is only the last resort.
enum class FaceKind { kSans, kSansMetric, kMono, kSerif };

// An unlisted name, the empty one included, counts as plain sans.
FaceKind KindOf(std::string_view name) {
  static constexpr std::array<const char*, 12> kMono = {
      "Monaco", "Menlo", "Courier", "Courier New", "Consolas", "Lucida Console",
      "Andale Mono", "SF Mono", "Fixedsys", "Lucida Sans Typewriter", "Terminal", "Fixed"};
  static constexpr std::array<const char*, 8> kSerif = {
      "Times", "Times New Roman", "Georgia", "Palatino", "Book Antiqua", "Garamond",
      "Cambria", "New York"};
  static constexpr std::array<const char*, 3> kSansMetric = {"Arial", "Helvetica", "Helvetica Neue"};
  auto listed = [name](const auto& names) {
    return std::any_of(names.begin(), names.end(), [name](const char* n) { return SameName(name, n); });
  };
  if (listed(kMono)) return FaceKind::kMono;
  if (listed(kSerif)) return FaceKind::kSerif;
  if (listed(kSansMetric)) return FaceKind::kSansMetric;
  return FaceKind::kSans;
}

// The installed face the project ships for each kind.
const char* ProjectFaceFor(FaceKind kind) {
  switch (kind) {
    case FaceKind::kMono: return "DejaVu Sans Mono";
    case FaceKind::kSerif: return "DejaVu Serif";
    case FaceKind::kSansMetric: return "Liberation Sans";  // metric-compatible with Arial
    case FaceKind::kSans: break;
  }
  return "DejaVu Sans";
}

// fontconfig's generic family for the kind, when the project's faces are absent.
const char* GenericFamilyFor(FaceKind kind) {
  switch (kind) {
    case FaceKind::kMono: return "monospace";
    case FaceKind::kSerif: return "serif";
    default: return "sans-serif";
  }
}

struct Resolved {
  std::string file;
  int index = 0;
  std::string family;
  // fontconfig answers with its nearest face even for a name that is not installed, so a
  // successful Match alone does not show that the family exists. Resolve tests this flag as well.
  bool hasFamily = false;  // the asked-for name is one of the match's families
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// fontconfig's calls, through one table: linked, or (QUILLON_RASTER_FONTCONFIG_ON_DEMAND, the
// kit of the render's picture object) loaded with dlopen the first time a face is not one of
// the known files below, so that a program that finds its faces there maps neither fontconfig
// nor expat (a sixth of a short plot's start). Null when the library cannot be loaded.
struct FontconfigCalls {
  decltype(&FcInit) init;
  decltype(&FcPatternCreate) patternCreate;
  decltype(&FcPatternDestroy) patternDestroy;
  decltype(&FcPatternAddString) addString;
  decltype(&FcPatternAddInteger) addInteger;
  decltype(&FcPatternAddBool) addBool;
  decltype(&FcConfigSubstitute) configSubstitute;
  decltype(&FcDefaultSubstitute) defaultSubstitute;
  decltype(&FcFontMatch) fontMatch;
  decltype(&FcPatternGetString) getString;
  decltype(&FcPatternGetInteger) getInteger;
};

#if defined(QUILLON_RASTER_FONTCONFIG_ON_DEMAND)
template <typename Call>
bool Bind(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

const FontconfigCalls* LoadFontconfig() {
  void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);  // kept for the process
  if (library == nullptr) return nullptr;
  static FontconfigCalls calls;
  const bool bound = Bind(library, "FcInit", calls.init) && Bind(library, "FcPatternCreate", calls.patternCreate) &&
                     Bind(library, "FcPatternDestroy", calls.patternDestroy) &&
                     Bind(library, "FcPatternAddString", calls.addString) &&
                     Bind(library, "FcPatternAddInteger", calls.addInteger) &&
                     Bind(library, "FcPatternAddBool", calls.addBool) &&
                     Bind(library, "FcConfigSubstitute", calls.configSubstitute) &&
                     Bind(library, "FcDefaultSubstitute", calls.defaultSubstitute) &&
                     Bind(library, "FcFontMatch", calls.fontMatch) &&
                     Bind(library, "FcPatternGetString", calls.getString) &&
                     Bind(library, "FcPatternGetInteger", calls.getInteger);
  return bound ? &calls : nullptr;
}
#endif

const FontconfigCalls* Fontconfig() {
#if defined(QUILLON_RASTER_FONTCONFIG_ON_DEMAND)
  static const FontconfigCalls* const calls = LoadFontconfig();
  return calls;
#else
  static const FontconfigCalls calls = {&FcInit,         &FcPatternCreate,     &FcPatternDestroy,    &FcPatternAddString,
                                        &FcPatternAddInteger, &FcPatternAddBool, &FcConfigSubstitute, &FcDefaultSubstitute,
                                        &FcFontMatch,    &FcPatternGetString,  &FcPatternGetInteger};
  return &calls;
#endif
}

bool Match(const FontconfigCalls& fc, const char* family, bool bold, bool italic, Resolved& out) {
  FcPattern* pattern = fc.patternCreate();
  if (pattern == nullptr) return false;
  if (family != nullptr && *family != '\0') {
    fc.addString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  }
  fc.addInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc.addInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  fc.addBool(pattern, FC_SCALABLE, FcTrue);
  fc.configSubstitute(nullptr, pattern, FcMatchPattern);
  fc.defaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = fc.fontMatch(nullptr, pattern, &result);
  fc.patternDestroy(pattern);
  if (match == nullptr) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  if (fc.getString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
    ok = true;
    out.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (fc.getInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    FcChar8* name = nullptr;
    out.hasFamily = false;
    for (int i = 0; fc.getString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      if (i == 0) out.family = reinterpret_cast<const char*>(name);
      if (family != nullptr && SameName(reinterpret_cast<const char*>(name), family)) {
        out.hasFamily = true;
      }
    }
    fc.getInteger(match, FC_WEIGHT, 0, &out.weight);
    fc.getInteger(match, FC_SLANT, 0, &out.slant);
  }
  fc.patternDestroy(match);
  return ok;
}

// The asked family when it is installed; otherwise the project's face of its kind; otherwise
// what fontconfig picks for the kind.
bool ResolveWithFontconfig(const std::string& face, bool bold, bool italic, Resolved& out) {
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  const FontconfigCalls* fc = Fontconfig();
  if (fc == nullptr || !fc->init()) return false;
  if (!face.empty() && Match(*fc, face.c_str(), bold, italic, out) && out.hasFamily) return true;
  const FaceKind kind = KindOf(face);
  if (Match(*fc, ProjectFaceFor(kind), bold, italic, out) && out.hasFamily) return true;
  return Match(*fc, GenericFamilyFor(kind), bold, italic, out);
}

// Reading the system's font configuration costs milliseconds, most of a first view's or a
// plot's start-up. The faces the project installs sit at Debian's paths, so a face asked for
// by one of their names is opened from its file when that file is there, with the answer
// fontconfig gives for it. Files by style: regular, bold, italic, bold italic.
struct KnownFamily {
  const char* family;
  std::array<const char*, 4> files;
  bool italicIsOblique;
};

constexpr std::array<KnownFamily, 4> kKnownFamilies = {{
    {"DejaVu Sans",
     {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"},
     true},
    {"DejaVu Sans Mono",
     {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf"},
     true},
    {"DejaVu Serif",
     {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf"},
     false},
    {"Liberation Sans",
     {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf"},
     false},
}};

// Names the editor asks for that no Debian package installs outside the folders below (Verdana
// comes with the Microsoft core fonts, Monaco and Menlo only with macOS): where none of those
// folders holds anything, such a name is not installed and falls to its kind's face.
constexpr std::array<const char*, 3> kUnshippedNames = {"Verdana", "Monaco", "Menlo"};
constexpr std::array<const char*, 2> kFoldersTheyCouldBeIn = {"/usr/share/fonts/truetype/msttcorefonts",
                                                              "/usr/local/share/fonts"};

bool Exists(const char* path) { return path != nullptr && access(path, R_OK) == 0; }

// A folder that exists and holds an entry (a file or a folder of fonts).
bool HoldsAnything(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      any = true;
      break;
    }
  }
  closedir(dir);
  return any;
}

bool FontFoldersHoldAnything() {
  for (const char* folder : kFoldersTheyCouldBeIn)
    if (HoldsAnything(folder)) return true;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data != '\0' && HoldsAnything(std::string(data) + "/fonts")) return true;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return false;
  return HoldsAnything(std::string(home) + "/.fonts") || HoldsAnything(std::string(home) + "/.local/share/fonts");
}

bool ResolveKnownFile(const char* family, bool bold, bool italic, Resolved& out) {
  for (const KnownFamily& known : kKnownFamilies) {
    if (!SameName(family, known.family)) continue;
    const char* file = known.files[(bold ? 1 : 0) + (italic ? 2 : 0)];
    if (!Exists(file)) return false;
    out.file = file;
    out.index = 0;
    out.family = known.family;
    out.hasFamily = true;
    out.weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    out.slant = !italic ? FC_SLANT_ROMAN : known.italicIsOblique ? FC_SLANT_OBLIQUE : FC_SLANT_ITALIC;
    return true;
  }
  return false;
}

// The fontconfig answer from the known files alone, when they decide it; false otherwise.
bool ResolveWithoutFontconfig(const std::string& face, bool bold, bool italic, Resolved& out) {
  if (!face.empty() && ResolveKnownFile(face.c_str(), bold, italic, out)) return true;
  const bool unshipped = std::any_of(kUnshippedNames.begin(), kUnshippedNames.end(),
                                     [&face](const char* name) { return SameName(face, name); });
  const bool absent = face.empty() || (unshipped && !FontFoldersHoldAnything());
  return absent && ResolveKnownFile(ProjectFaceFor(KindOf(face)), bold, italic, out);
}

// Answers are kept for the process: fonts are made again for every size and editor.
struct ResolvedEntry {
  std::string face;
  bool bold;
  bool italic;
  Resolved resolved;
};

// Never destroyed: a thread that readies the fonts ahead (the editor's first
// view) may still resolve a face while the process's statics are destroyed.
std::mutex& ResolvedMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::vector<ResolvedEntry>& ResolvedAnswers() {
  static auto* answers = new std::vector<ResolvedEntry>;
  return *answers;
}

bool Resolve(const std::string& face, bool bold, bool italic, Resolved& out) {
  {
    std::lock_guard<std::mutex> lock(ResolvedMutex());
    for (const ResolvedEntry& entry : ResolvedAnswers()) {
      if (entry.bold == bold && entry.italic == italic && entry.face == face) {
        out = entry.resolved;
        return true;
      }
    }
  }
  if (!ResolveWithoutFontconfig(face, bold, italic, out) && !ResolveWithFontconfig(face, bold, italic, out))
    return false;
  std::lock_guard<std::mutex> lock(ResolvedMutex());
  ResolvedAnswers().push_back({face, bold, italic, out});
  return true;
}

// Ascent and descent of the face in font units, as Windows measures a cell.
void CellMetrics(FT_Face face, double& ascent, double& descent) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF. A zero sum is refused too, since the
  // caller divides by ascent + descent.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
    return;
  }
  ascent = face->ascender;
  // FreeType gives the descender as a negative number below the baseline; here descent is a
  // positive distance.
  descent = -face->descender;
  if (ascent + descent <= 0) {
    ascent = face->units_per_EM * 0.8;
    descent = face->units_per_EM * 0.2;
  }
}

}  // namespace

// Resolves a file, opens it in a FreeType library of its own, then sets size, synthetic bold and
// transform. The caller owns the result and frees it with RasterDeleteFont or hands it to a
// RasterCachedFont with kRasterFontOwnsHandle. On failure the unique_ptr frees whatever was
// already opened.
RasterFontHandle* RasterCreateFont(const RasterFontDesc& desc) {
  const bool bold = desc.weight >= 600;
  Resolved resolved;
  if (!Resolve(desc.faceName, bold, desc.italic, resolved)) return nullptr;

  auto font = std::make_unique<RasterFontHandle>();
  if (FT_Init_FreeType(&font->mLibrary) != 0) {
    // Reset so that the destructor does not close a library that never opened; mFace is treated
    // the same way below.
    font->mLibrary = nullptr;
    return nullptr;
  }
  if (FT_New_Face(font->mLibrary, resolved.file.c_str(), resolved.index, &font->mFace) != 0) {
    font->mFace = nullptr;
    return nullptr;
  }
  FT_Face face = font->mFace;
  // Sizing and the transform need outlines, and units_per_EM is a divisor further down.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  font->mFamily = resolved.family;
  font->mFile = resolved.file;

  double ascentUnits = 0.0, descentUnits = 0.0;
  CellMetrics(face, ascentUnits, descentUnits);
  const double cellUnits = ascentUnits + descentUnits;
  const double upem = face->units_per_EM;

  // A positive height is the cell (ascent + descent), a negative one the em size.
  int height = desc.height == 0 ? kDefaultHeight : desc.height;
  // The clamp keeps the sign, which still selects between cell height and em size below.
  height = std::clamp(height, -kMaxFontHeight, kMaxFontHeight);
  double em;
  if (height > 0) {
    // With 2048 units per em, ascent 1900 and descent 500, a height of 24 gives an em of 24 * 2048
    // / 2400 = 20.48 pixels, ascent 19 and descent 5.
    em = height * upem / cellUnits;
    font->mAscent = static_cast<int>(std::lround(height * ascentUnits / cellUnits));
    // Taken as the remainder, not rounded separately, so that ascent + descent is exactly the
    // requested height.
    font->mDescent = height - font->mAscent;
  } else {
    // Here the cell may be taller than the em: with the same units, -20 gives ascent 19 and
    // descent 5, a line height of 24.
    em = -height;
    font->mAscent = static_cast<int>(std::lround(em * ascentUnits / upem));
    font->mDescent = static_cast<int>(std::lround(em * descentUnits / upem));
  }
  em = std::max(em, 1.0);
  double emX = em;
  if (desc.width > 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double avgUnits =
        os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth
                                                                          : upem * 0.5;
    // Picks the horizontal em that makes the average character `width` pixels wide: width 10 with
    // 2048 units per em and an average of 1024 gives 20. The vertical em is unaffected.
    emX = std::clamp(std::min(desc.width, kMaxFontHeight) * upem / avgUnits, 1.0,
                     4.0 * kMaxFontHeight);
  }
  // At 72 dpi one point is one pixel, so the em sizes can be passed as pixels in 26.6.
  if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(emX * 64.0)),
                       static_cast<FT_F26Dot6>(std::lround(em * 64.0)), 72, 72) != 0) {
    return nullptr;
  }

  font->mAntiAlias = desc.quality != kRasterFontQualityNonAntialiased;
  // Only a face lighter than demibold is thickened, so a real bold face is not made bold twice.
  font->mEmbolden = bold && resolved.weight < FC_WEIGHT_DEMIBOLD;
  font->mEmboldenStrength = static_cast<FT_Pos>(std::max(1.0, em * 64.0 / 24.0));
  // Any slant other than roman, oblique included, is accepted as italic and gets no added shear.
  const bool slant = desc.italic && resolved.slant == FC_SLANT_ROMAN;

  // Text direction (tenths of a degree, counter-clockwise) and a synthetic slant if needed.
  const double angle = std::fmod(desc.escapement, 3600) * std::numbers::pi / 1800.0;
  // 900 becomes a quarter turn. A full 3600 wraps to exactly 0, so the font stays untransformed
  // and keeps its hinting.
  font->mAngle = angle;
  if (angle != 0.0 || slant) {
    const double c = std::cos(angle), s = std::sin(angle);
    // A shear of 0.2 moves a point 10 pixels above the baseline 2 pixels to the right.
    const double shear = slant ? 0.2 : 0.0;
    // Rotation R times shear S = [1 shear; 0 1], in FreeType's y-up coordinates.
    const double xx = c, xy = c * shear - s, yx = s, yy = s * shear + c;
    font->mMatrix.xx = static_cast<FT_Fixed>(std::lround(xx * 65536.0));
    font->mMatrix.xy = static_cast<FT_Fixed>(std::lround(xy * 65536.0));
    font->mMatrix.yx = static_cast<FT_Fixed>(std::lround(yx * 65536.0));
    font->mMatrix.yy = static_cast<FT_Fixed>(std::lround(yy * 65536.0));
    font->mTransformed = true;
    // The face keeps this transform, and FT_Load_Glyph applies it to both outline and advance, so
    // glyphs reach Render already turned.
    FT_Set_Transform(face, &font->mMatrix, nullptr);
  }
  return font.release();
}

void RasterDeleteFont(RasterFontHandle* font) { delete font; }

std::string RasterFontFamily(const RasterFontHandle* font) {
  return font != nullptr ? font->mFamily : std::string();
}

std::string RasterFontFile(const RasterFontHandle* font) {
  return font != nullptr ? font->mFile : std::string();
}

// ---- Cached font -----------------------------------------------------------------------------

namespace {

// One rendered glyph. Coverage is packed as width * height bytes without row padding, 0 to 255. A
// blank glyph such as a space has zero width but still an advance.
struct Glyph {
  int left = 0;  // bitmap position relative to the pen, screen coordinates (y down)
  int top = 0;
  int width = 0;
  int height = 0;
  FT_Pos advanceX = 0;  // 26.6, screen coordinates
  FT_Pos advanceY = 0;
  std::vector<uint8_t> coverage;
};

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at p (end exclusive). Invalid sequences give U+FFFD and consume
// the lead byte plus the continuation bytes that were still valid.
char32_t NextCodepoint(const unsigned char*& p, const unsigned char* end) {
  // The caller must ensure p < end, as the lead byte is read without a check. Each call consumes
  // at least one byte, so the decoding loops always progress.
  const unsigned char b0 = *p++;
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  char32_t minimum;
  // C0 and C1 are left out because they could only begin overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1Fu;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0Fu;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07u;
    minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed, so a newline or letter after a cut-off sequence is still
    // decoded by itself.
    if (p == end || (*p & 0xC0u) != 0x80u) return kReplacement;
    const char32_t next = (cp << 6) | (*p & 0x3Fu);
    // Reject overlong forms, surrogates and values past U+10FFFF as soon as they show.
    if (i == 0) {
      // Shifts the bits so far to their final place, giving the lowest code point this prefix can
      // reach. ED A0 gives 0xD800, a surrogate, and F4 90 gives 0x110000, past the limit. The
      // rejected byte stays unread, so E0 80 80 yields three replacement characters.
      const char32_t top = next << (6 * (extra - 1));
      if ((extra == 2 && (top < 0x800 || (top >= 0xD800 && top <= 0xDFFF))) ||
          (extra == 3 && (top < 0x10000 || top > 0x10FFFF))) {
        return kReplacement;
      }
    }
    cp = next;
    ++p;
  }
  return cp >= minimum ? cp : kReplacement;
}

}  // namespace

struct RasterCachedFont::Impl {
  RasterFontHandle* font = nullptr;
  bool owns = false;
  std::array<FT_UInt, 128> asciiIndex{};
  std::array<bool, 128> asciiKnown{};
  std::unordered_map<char32_t, FT_UInt> otherIndex;
  // By glyph index, in pages of 256 made when a glyph of theirs is first drawn: a face has
  // thousands of glyphs, a text uses a few dozen.
  static constexpr FT_UInt kGlyphPage = 256;
  using GlyphPage = std::array<std::unique_ptr<Glyph>, kGlyphPage>;
  std::vector<std::unique_ptr<GlyphPage>> glyphs;
  std::vector<FT_UInt> line;                    // reused for the glyphs of one line

  ~Impl() { Release(); }

  // Glyph indices and bitmaps belong to one face, so all caches are dropped with the handle.
  // asciiIndex can keep old values because asciiKnown guards it.
  void Release() {
    if (owns) RasterDeleteFont(font);
    font = nullptr;
    owns = false;
    asciiKnown.fill(false);
    otherIndex.clear();
    glyphs.clear();
  }

  FT_UInt IndexOf(char32_t cp) {
    if (cp < 128 && asciiKnown[cp]) return asciiIndex[cp];
    if (cp >= 128) {
      auto it = otherIndex.find(cp);
      if (it != otherIndex.end()) return it->second;
    }
    FT_UInt index = FT_Get_Char_Index(font->mFace, cp);
    // A face without U+FFFD shows a question mark instead; the result is stored under U+FFFD, so
    // the lookup happens once per font.
    if (index == 0 && cp == kReplacement) index = FT_Get_Char_Index(font->mFace, U'?');
    if (cp < 128) {
      asciiIndex[cp] = index;
      asciiKnown[cp] = true;
    } else {
      otherIndex.emplace(cp, index);
    }
    return index;
  }

  const Glyph& GlyphOf(FT_UInt index) {
    const size_t page = index / kGlyphPage;
    if (page >= glyphs.size()) glyphs.resize(page + 1);
    if (!glyphs[page]) glyphs[page] = std::make_unique<GlyphPage>();
    std::unique_ptr<Glyph>& slot = (*glyphs[page])[index % kGlyphPage];
    if (!slot) {
      slot = std::make_unique<Glyph>();
      Render(index, *slot);
    }
    return *slot;
  }

  void Render(FT_UInt index, Glyph& g) {
    FT_Face face = font->mFace;
    FT_Int32 load = FT_LOAD_NO_BITMAP | (font->mAntiAlias ? FT_LOAD_TARGET_NORMAL
                                                          : FT_LOAD_TARGET_MONO);
    // Hinting fits outlines to an upright pixel grid, which would distort turned or slanted
    // shapes.
    if (font->mTransformed) load |= FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(face, index, load) != 0) return;
    FT_GlyphSlot slot = face->glyph;
    FT_Vector advance = slot->advance;
    if (font->mEmbolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      // Thickening works on the outline, so it must precede FT_Render_Glyph. The advance grows by
      // the same strength, turned along the text direction, so that bold letters do not crowd each
      // other.
      FT_Outline_Embolden(&slot->outline, font->mEmboldenStrength);
      FT_Vector extra{font->mEmboldenStrength, 0};
      if (font->mTransformed) FT_Vector_Transform(&extra, &font->mMatrix);
      advance.x += extra.x;
      advance.y += extra.y;
    }
    g.advanceX = advance.x;
    // FreeType's y axis points up and the screen's points down, hence the sign change here and for
    // `top`. The advances are stored before rendering, so a glyph that fails to render still moves
    // the pen.
    g.advanceY = -advance.y;
    const FT_Render_Mode mode = font->mAntiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    if (FT_Render_Glyph(slot, mode) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = -slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
      // pitch is the distance between rows in bytes and may exceed the width, so rows are copied
      // one by one.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      uint8_t* dst = g.coverage.data() + static_cast<size_t>(y) * g.width;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
        for (int x = 0; x < g.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        if (bm.num_grays == 256) {
          std::memcpy(dst, src, static_cast<size_t>(g.width));
        } else {
          const int maxGray = std::max(1, bm.num_grays - 1);
          for (int x = 0; x < g.width; ++x) dst[x] = static_cast<uint8_t>(src[x] * 255 / maxGray);
        }
      }
    }
  }
};

RasterCachedFont::RasterCachedFont() : mImpl(std::make_unique<Impl>()) {}
RasterCachedFont::~RasterCachedFont() = default;

void RasterCachedFont::SetFont(RasterFontHandle* font, uint32_t flags) {
  // Setting the same handle again only updates ownership and keeps the cache. Going through
  // Release would delete an owned handle that is about to be used.
  if (font == mImpl->font) {
    mImpl->owns = font != nullptr && (flags & kRasterFontOwnsHandle) != 0;
    return;
  }
  mImpl->Release();
  mImpl->font = font;
  mImpl->owns = font != nullptr && (flags & kRasterFontOwnsHandle) != 0;
}

bool RasterCachedFont::HasFont() const { return mImpl->font != nullptr; }

void RasterCachedFont::SetTextColor(uint32_t pixel) { mColor = pixel; }

int RasterCachedFont::LineHeight() const {
  return mImpl->font != nullptr ? mImpl->font->mAscent + mImpl->font->mDescent : 0;
}

int RasterCachedFont::Ascent() const { return mImpl->font != nullptr ? mImpl->font->mAscent : 0; }

bool RasterCachedFont::DrawText(RasterBitmap* dst, const char* text, int length, RasterRect& rect,
                                uint32_t flags) {
  Impl& impl = *mImpl;
  if (impl.font == nullptr) return false;
  if (text == nullptr) text = "";
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const auto* end = begin + n;
  const bool measure = (flags & kRasterTextMeasure) != 0;
  const int lineHeight = LineHeight();

  // Glyph indices of one line, and its advance width in 26.6 along the text direction.
  std::vector<FT_UInt>& line = impl.line;
  // Sums the advances as a vector, since a rotated font moves the pen on both axes. GlyphOf
  // renders what is not yet cached, so measuring also warms the cache for drawing.
  auto lineAdvance = [&](const std::vector<FT_UInt>& idx, FT_Pos& ax, FT_Pos& ay) {
    ax = ay = 0;
    for (FT_UInt i : idx) {
      const Glyph& g = impl.GlyphOf(i);
      ax += g.advanceX;
      ay += g.advanceY;
    }
  };

  if (measure) {
    // Empty text still counts as one line, and "a\n" as two.
    int widest = 0, lines = 0;
    const unsigned char* p = begin;
    while (true) {
      line.clear();
      while (p < end && *p != '\n') {
        const char32_t cp = NextCodepoint(p, end);
        // Carriage returns and zero bytes add no glyph, so "\r\n" behaves like "\n".
        if (cp != U'\r' && cp != 0) line.push_back(impl.IndexOf(cp));
      }
      FT_Pos ax = 0, ay = 0;
      lineAdvance(line, ax, ay);
      // The vector's length is the width along the text, so the measured rectangle describes the
      // unrotated text.
      const double len = std::hypot(static_cast<double>(ax), static_cast<double>(ay));
      // Rounded up so that a partly used pixel counts: 641 / 64 gives 11.
      widest = std::max(widest, static_cast<int>(std::ceil(len / 64.0)));
      ++lines;
      if (p >= end) break;
      ++p;  // the '\n'
    }
    rect.R = rect.L + widest;
    rect.B = rect.T + lines * lineHeight;
    return true;
  }
  if (dst == nullptr || dst->IsEmpty() || n == 0) return true;
  // Text placed this far away cannot reach a bitmap; skipping it keeps the pen arithmetic in int.
  constexpr int kFar = 1 << 24;
  // llabs widens first, because the absolute value of the smallest int does not fit in an int.
  if (std::llabs(rect.L) > kFar || std::llabs(rect.T) > kFar || std::llabs(rect.R) > kFar) return true;

  // Clip box: the bitmap, and the rectangle unless clipping is off.
  int clipL = 0, clipT = 0, clipR = dst->Width(), clipB = dst->Height();
  if ((flags & kRasterTextNoClip) == 0) {
    clipL = std::max(clipL, rect.L);
    clipT = std::max(clipT, rect.T);
    clipR = std::min(clipR, rect.R);
    clipB = std::min(clipB, rect.B);
    if (clipR <= clipL || clipB <= clipT) return true;
  }
  // Alpha is the low byte of a pixel, so OR-ing in 0xFF makes the colour opaque.
  const uint32_t color = (flags & kRasterTextUseAlpha) != 0 ? mColor : (mColor | 0xFFu);
  const Solid solid(color, 1.0f, kRasterAlpha);
  if (solid.factor == 0) return true;
  const uint32_t opaque = color | 0xFFu;
  // At full strength whole rows go to FullFactorCoverageRow; otherwise each pixel is blended
  // through Solid::Apply.
  const bool full = solid.factor == 255;

  // Text direction d and line-down direction nrm on screen (y down).
  const double ca = std::cos(impl.font->mAngle), sa = std::sin(impl.font->mAngle);
  // The sine changes sign because y points down. At 90 degrees d is (0, -1) and nrm is (1, 0):
  // text runs upwards and each new line lies to the right.
  const double dX = ca, dY = -sa, nX = sa, nY = ca;
  const double boxWidth = static_cast<double>(rect.R) - rect.L;
  const int ascent = Ascent();

  const unsigned char* p = begin;
  for (int lineNo = 0;; ++lineNo) {
    line.clear();
    while (p < end && *p != '\n') {
      const char32_t cp = NextCodepoint(p, end);
      if (cp != U'\r' && cp != 0) line.push_back(impl.IndexOf(cp));
    }
    FT_Pos ax = 0, ay = 0;
    lineAdvance(line, ax, ay);
    const double len = std::hypot(static_cast<double>(ax), static_cast<double>(ay)) / 64.0;
    double shift = 0.0;
    if ((flags & kRasterTextCentre) != 0) {
      shift = std::floor((boxWidth - len) / 2.0);
    } else if ((flags & kRasterTextRight) != 0) {
      shift = boxWidth - std::ceil(len);
    }
    const double down = ascent + static_cast<double>(lineNo) * lineHeight;
    // Pen start on the baseline, 26.6.
    FT_Pos penX = static_cast<FT_Pos>(std::lround((rect.L + shift * dX + down * nX) * 64.0));
    FT_Pos penY = static_cast<FT_Pos>(std::lround((rect.T + shift * dY + down * nY) * 64.0));
    for (FT_UInt index : line) {
      const Glyph& g = impl.GlyphOf(index);
      // Adding 32 before the shift rounds to the nearest pixel, so 672 (10.5 pixels) gives 11. The
      // pen itself keeps its fraction, so rounding errors do not build up along the line.
      const int gx = static_cast<int>((penX + 32) >> 6) + g.left;
      const int gy = static_cast<int>((penY + 32) >> 6) + g.top;
      penX += g.advanceX;
      penY += g.advanceY;
      // Tested after the pen has moved, so that blanks still take up space.
      if (g.width == 0) continue;
      const int x0 = std::max(gx, clipL), x1 = std::min(gx + g.width, clipR);
      const int y0 = std::max(gy, clipT), y1 = std::min(gy + g.height, clipB);
      for (int y = y0; y < y1; ++y) {
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y - gy) * g.width;
        uint32_t* d = dst->Row(y);
        if (full) {
          // x0 - gx skips the coverage columns cut off at the left; the test guards against a
          // glyph lying wholly outside the clip box, where x1 is not greater than x0.
          if (x1 > x0) FullFactorCoverageRow<false>(d + x0, cov + (x0 - gx), x1 - x0, opaque);
          continue;
        }
        for (int x = x0; x < x1; ++x) {
          const uint32_t c = cov[x - gx];
          if (c != 0) d[x] = solid.Apply(d[x], c);
        }
      }
    }
    // Lines end by the same rule as in the measuring loop, so both passes split the text alike.
    if (p >= end) break;
    ++p;
  }
  return true;
}
