// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "state/FxFile.h"

#include "platform/files/SafeOutput.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace fx {
namespace {

// Builds preset and bank files in memory, parses them back, and moves whole files between disk and
// memory. The Put helpers append big-endian fields to a vector, and the At helpers read such
// fields at offsets their callers have checked. Each parser tests the header, then the form tag,
// then the sizes that form needs, and fills a local view that reaches the caller only on success.
// A view holds copied names but only offsets into the parsed bytes, so ProgramValue must be given
// the same buffer.
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kBankFormatVersion = 2;
constexpr std::size_t kChunkPrefixSize = 8;  // "tffp" and 00 00 01 00
constexpr std::size_t kBankReserved = 124;

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out->insert(out->end(), b, b + 4);
}

void PutS32(std::vector<uint8_t>* out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

void PutTag(std::vector<uint8_t>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }

void PutFloat(std::vector<uint8_t>* out, float v) {
  uint32_t bits = 0;
  // Copying the bit pattern keeps the value exact and lets PutU32 fix the byte order: 1.0f is
  // written as 3F 80 00 00.
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(out, bits);
}

void PutName(std::vector<uint8_t>* out, const std::string& name) {
  // The field starts as all zeros and at most 27 of its 28 bytes are filled, so a terminating NUL
  // is always present. A 30-byte name loses its last three bytes.
  uint8_t field[kNameField] = {};
  std::memcpy(field, name.data(), name.size() < kMaxNameLength ? name.size() : kMaxNameLength);
  out->insert(out->end(), field, field + kNameField);
}

void PutChunkPrefix(std::vector<uint8_t>* out) {
  PutTag(out, "tffp");
  PutU32(out, 0x00000100);
}

// Readers below are only called on offsets the caller has checked against the size.
uint32_t U32At(const uint8_t* bytes, std::size_t pos) {
  return (uint32_t{bytes[pos]} << 24) | (uint32_t{bytes[pos + 1]} << 16) | (uint32_t{bytes[pos + 2]} << 8) |
         uint32_t{bytes[pos + 3]};
}

int32_t S32At(const uint8_t* bytes, std::size_t pos) { return static_cast<int32_t>(U32At(bytes, pos)); }

bool TagAt(const uint8_t* bytes, std::size_t pos, const char* tag) {
  return std::memcmp(bytes + pos, tag, 4) == 0;
}

std::string NameAt(const uint8_t* bytes, std::size_t pos) {
  const auto* text = reinterpret_cast<const char*>(bytes + pos);
  // The bounded scan is needed because a file may fill all 28 bytes without a NUL.
  return std::string(text, strnlen(text, kMaxNameLength));
}

bool HasChunkPrefix(const uint8_t* bytes, std::size_t pos, std::size_t available) {
  // The length test must come first, or the tag compare could read past the end. Only the tag is
  // compared, not the four bytes after it.
  return available >= kChunkPrefixSize && TagAt(bytes, pos, "tffp");
}

// The state of an opaque file whose chunk-size field is at pos and whose chunk
// follows it: after the "tffp" prefix when there is one, up to the end of the
// chunk.  Other writers fill the field in their own ways (0, larger than the
// file, negative, or counting the state without its prefix, which ends the
// chunk 8 bytes before the file).  Such a field is not relied on: the state
// runs to the end of the file, as the layout allows.  A field that agrees
// with the file bounds the state.
Status LocateState(const uint8_t* bytes, std::size_t size, std::size_t pos, std::size_t* offset,
                   std::size_t* length) {
  // Without this test the field read would pass the end and size - start would wrap to a huge
  // value.
  if (size < pos + 4) return Status::TooShort;
  const std::size_t start = pos + 4;
  const std::size_t available = size - start;
  const bool prefix = HasChunkPrefix(bytes, start, available);
  const int32_t declared = S32At(bytes, pos);
  const auto field = static_cast<std::size_t>(declared < 0 ? 0 : declared);
  // Take a 168-byte program with a prefix: pos is 56, start 60, available 108. A field of 108 is
  // taken. A field of 100 is the count without prefix (100 + 8 == 108), so the whole 108 is used
  // instead. Both give offset 68 and length 100.
  const bool consistent = declared > 0 && field <= available && (!prefix || field >= kChunkPrefixSize) &&
                          !(prefix && field + kChunkPrefixSize == available);
  // With a prefix, chunk is at least 8 on either branch, so subtracting the prefix below cannot
  // wrap.
  const std::size_t chunk = consistent ? field : available;
  *offset = prefix ? start + kChunkPrefixSize : start;
  *length = prefix ? chunk - kChunkPrefixSize : chunk;
  return Status::Ok;
}

std::size_t ParamProgramSize(int32_t numParams) {
  // Ten parameters give 56 + 40 = 96 bytes. A negative count is taken as 0, because its cast would
  // be enormous; the result is therefore never below 56 and can serve as a divisor in ParseBank.
  return kProgramHeaderSize + 4 * static_cast<std::size_t>(numParams < 0 ? 0 : numParams);
}

// A parameter-form program inside a bank, whose bytes the caller has checked.
Status CheckBankProgram(const uint8_t* bytes, std::size_t pos, int32_t numParams) {
  if (!TagAt(bytes, pos, "CcnK")) return Status::NotFx;
  if (!TagAt(bytes, pos + 8, "FxCk")) return Status::UnknownForm;
  if (U32At(bytes, pos + 12) != kFormatVersion) return Status::BadVersion;
  if (S32At(bytes, pos + 24) != numParams) return Status::WrongParamCount;
  return Status::Ok;
}

// The start every preset and bank file shares: the magic, the byte size, the
// form tag, the format version, the plug-in's ID and version, and a count.
void PutHeader(std::vector<uint8_t>* out, uint32_t byteSize, const char* tag, uint32_t formatVersion,
               const Identity& id, int32_t count) {
  // These seven fields take 28 bytes. The parsers find them by fixed offset (form tag at 8, format
  // version at 12, ID at 16, count at 24), so their order and widths must not change.
  PutTag(out, "CcnK");
  PutU32(out, byteSize);
  PutTag(out, tag);
  PutU32(out, formatVersion);
  PutS32(out, id.uniqueID);
  PutS32(out, id.version);
  PutS32(out, count);
}

}  // namespace

// Appends without clearing, so calls can follow AppendParamBankHeader in one vector. Each call
// adds 56 + 4 * count bytes, the same stride ParseBank steps by. The caller must supply count
// values.
void AppendParamProgram(std::vector<uint8_t>* out, const Identity& id, const std::string& name,
                        const float* values, int32_t count) {
  PutHeader(out, 0, "FxCk", kFormatVersion, id, count);
  PutName(out, name);
  for (int32_t i = 0; i < count; ++i) PutFloat(out, values[i]);
}

bool BuildChunkProgram(std::vector<uint8_t>* out, const Identity& id, int32_t numParams,
                       const std::string& name, const uint8_t* state, std::size_t size) {
  // 60 is the 56-byte header plus the chunk size field. The limit keeps chunkSize + 60 within a
  // signed 32-bit number, which matters because LocateState reads the chunk size as signed.
  constexpr std::size_t kLimit = 0x7FFFFFFF - 60 - kChunkPrefixSize;
  // Refusing before the clear leaves the caller's vector as it was. A null state is accepted when
  // size is 0.
  if (size > kLimit || (size > 0 && !state)) return false;
  const auto chunkSize = static_cast<uint32_t>(size + kChunkPrefixSize);
  // state must not point into *out, since its bytes are read only after this clear.
  out->clear();
  out->reserve(60 + chunkSize);
  PutHeader(out, chunkSize + 60, "FPCh", kFormatVersion, id, numParams);
  PutName(out, name);
  PutU32(out, chunkSize);
  PutChunkPrefix(out);
  if (size > 0) out->insert(out->end(), state, state + size);
  return true;
}

// Adds 28 shared header bytes, the 4-byte index and 124 reserved zeros: the 156 of
// kBankHeaderSize, where the first program or the chunk size field begins.
void AppendParamBankHeader(std::vector<uint8_t>* out, const Identity& id, int32_t numPresets,
                           int32_t currentIndex) {
  PutHeader(out, 0, "FxBk", kBankFormatVersion, id, numPresets);
  PutS32(out, currentIndex);
  out->insert(out->end(), kBankReserved, 0);
}

bool BuildChunkBank(std::vector<uint8_t>* out, const Identity& id, int32_t numPresets, int32_t currentIndex,
                    const uint8_t* presets, std::size_t size) {
  // Same bound as in BuildChunkProgram, with 160 for the 156-byte bank header plus the chunk size
  // field.
  constexpr std::size_t kLimit = 0x7FFFFFFF - 160 - kChunkPrefixSize;
  if (size > kLimit || (size > 0 && !presets)) return false;
  const auto chunkSize = static_cast<uint32_t>(size + kChunkPrefixSize);
  out->clear();
  out->reserve(160 + chunkSize);
  PutHeader(out, chunkSize + 160, "FBCh", kBankFormatVersion, id, numPresets);
  PutS32(out, currentIndex);
  out->insert(out->end(), kBankReserved, 0);
  PutU32(out, chunkSize);
  PutChunkPrefix(out);
  if (size > 0) out->insert(out->end(), presets, presets + size);
  return true;
}

Status ParseProgram(const uint8_t* bytes, std::size_t size, int32_t uniqueID, int32_t numParams,
                    bool acceptOpaque, ProgramView* out) {
  // Twenty bytes reach just past the ID at 16, enough for the checks every form shares. What more
  // is needed depends on the form tag.
  if (!bytes || size < 20) return Status::TooShort;
  if (!TagAt(bytes, 0, "CcnK")) return Status::NotFx;
  if (U32At(bytes, 12) != kFormatVersion) return Status::BadVersion;
  if (S32At(bytes, 16) != uniqueID) return Status::WrongID;
  ProgramView view;
  if (TagAt(bytes, 8, "FxCk")) {
    // Only a shorter file is refused; bytes after the last value are ignored.
    if (size < ParamProgramSize(numParams)) return Status::Truncated;
    view.dataOffset = kProgramHeaderSize;
    view.dataSize = ParamProgramSize(numParams) - kProgramHeaderSize;
  } else if (acceptOpaque && TagAt(bytes, 8, "FPCh")) {
    const Status status = LocateState(bytes, size, kProgramHeaderSize, &view.dataOffset, &view.dataSize);
    if (status != Status::Ok) return status;
    view.opaque = true;
  } else {
    return Status::UnknownForm;
  }
  // The name ends at byte 56, which both branches have shown to be inside the file.
  view.name = NameAt(bytes, 28);
  *out = std::move(view);
  return Status::Ok;
}

Status ParseBank(const uint8_t* bytes, std::size_t size, int32_t uniqueID, int32_t numParams,
                 bool acceptOpaque, BankView* out) {
  if (!bytes || size < 20) return Status::TooShort;
  if (!TagAt(bytes, 0, "CcnK")) return Status::NotFx;
  if (S32At(bytes, 16) != uniqueID) return Status::WrongID;
  const bool params = TagAt(bytes, 8, "FxBk");
  const bool opaque = acceptOpaque && TagAt(bytes, 8, "FBCh");
  if (!params && !opaque) return Status::UnknownForm;
  // Needed before the reads at 24 and 28, and so that size - kBankHeaderSize below cannot wrap.
  if (size < kBankHeaderSize) return Status::TooShort;
  BankView view;
  view.opaque = opaque;
  view.numPresets = S32At(bytes, 24);
  // Passed on as read, with no comparison against numPresets, so a caller must check its range
  // before indexing with it.
  view.currentIndex = S32At(bytes, 28);
  if (opaque) {
    const Status status = LocateState(bytes, size, kBankHeaderSize, &view.dataOffset, &view.dataSize);
    if (status != Status::Ok) return status;
  } else {
    const std::size_t stride = ParamProgramSize(numParams);
    // Dividing the space avoids the overflow that count * stride could have. With ten parameters
    // the stride is 96, so a 1116-byte file has room for (1116 - 156) / 96 = 10 programs and a
    // count of 11 is refused. The sign is tested before the cast.
    if (view.numPresets < 0 ||
        static_cast<std::size_t>(view.numPresets) > (size - kBankHeaderSize) / stride) {
      return Status::Truncated;
    }
    try {
      view.programs.reserve(static_cast<std::size_t>(view.numPresets));
    } catch (const std::bad_alloc&) {
      return Status::Truncated;
    }
    for (int32_t i = 0; i < view.numPresets; ++i) {
      // The count check above keeps this whole stride inside the file. With a stride of 96,
      // program 2 starts at 156 + 192 = 348.
      const std::size_t pos = kBankHeaderSize + static_cast<std::size_t>(i) * stride;
      const Status status = CheckBankProgram(bytes, pos, numParams);
      if (status != Status::Ok) return status;
      ProgramView program;
      program.name = NameAt(bytes, pos + 28);
      // Counted from the start of the bank, not of the program, so ProgramValue takes the bank's
      // bytes.
      program.dataOffset = pos + kProgramHeaderSize;
      program.dataSize = stride - kProgramHeaderSize;
      view.programs.push_back(std::move(program));
    }
  }
  *out = std::move(view);
  return Status::Ok;
}

float ProgramValue(const uint8_t* bytes, const ProgramView& program, int32_t index) {
  // index is not checked here; it must lie in 0 to dataSize / 4 - 1.
  const uint32_t bits = U32At(bytes, program.dataOffset + 4 * static_cast<std::size_t>(index));
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool ReadFileBytes(const char* fileName, std::size_t maxSize, std::vector<uint8_t>* out) {
  if (!fileName || !*fileName || !out) return false;
  std::FILE* file = std::fopen(fileName, "rb");
  if (!file) return false;
  struct stat info {};
  bool ok = fstat(fileno(file), &info) == 0 && info.st_size >= 0 &&
            static_cast<uint64_t>(info.st_size) <= maxSize;
  std::vector<uint8_t> bytes;
  if (ok) {
    try {
      bytes.reserve(static_cast<std::size_t>(info.st_size));
      // Read to the end, but never past maxSize: the size reported up front
      // may be stale for a file that is still growing.
      uint8_t buffer[16384];
      for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        // bytes never exceeds maxSize, so the subtraction cannot wrap. With maxSize 20000, a full
        // first read of 16384 leaves room for 3616, and a longer second read is refused.
        if (got > maxSize - bytes.size()) {
          ok = false;
          break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
        // A short count means end of file or a read error; ferror below tells them apart.
        if (got < sizeof buffer) break;
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (std::ferror(file)) ok = false;
  }
  std::fclose(file);
  // On failure the caller's vector keeps its contents.
  if (ok) *out = std::move(bytes);
  return ok;
}

bool WriteFileBytes(const char* fileName, const std::vector<uint8_t>& bytes) {
  if (!fileName || !*fileName) return false;
  // Required by the call but dropped here; callers learn only success or failure.
  std::string reason;
  return files::WriteFileSafely(fileName, bytes, reason);
}

}  // namespace fx
