// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Byte layouts of preset (fxp) and bank (fxb) files.  Every multi-byte field
// is big-endian and tags are four ASCII bytes.  The builders make whole files
// in memory; the parsers check a whole file against its size (and every
// length field inside it without overflow) before the caller takes anything
// from it, so a truncated or inconsistent file is refused before it can
// change a preset or a parameter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

// Larger files are refused without being read.
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;
// Program names: 28 bytes in the file, at most 27 characters.
inline constexpr std::size_t kNameField = 28;
inline constexpr std::size_t kMaxNameLength = kNameField - 1;
// Where the values or the chunk size field begin.
inline constexpr std::size_t kProgramHeaderSize = 56;
inline constexpr std::size_t kBankHeaderSize = 156;

enum class Status {
  Ok,
  TooShort,       // not even the fixed header fields
  NotFx,          // "CcnK" missing
  BadVersion,     // a program whose format version is not 1
  WrongID,        // made for another plug-in
  UnknownForm,    // a tag this reader does not take
  WrongParamCount,
  Truncated,      // a length or count reaches past the end of the file
};

struct Identity {
  int32_t uniqueID = 0;
  int32_t version = 0;  // decimal digits: major * 10000 + minor * 100 + patch
};

// ---- Building ----

// A program in parameter form: size field 0, "FxCk", one normalised single per parameter.
void AppendParamProgram(std::vector<uint8_t>* out, const Identity& id, const std::string& name,
                        const float* values, int32_t count);
// A program in opaque form; the chunk is "tffp", 00 00 01 00, then state.  False when it cannot be
// represented (sizes beyond 32 bits).
bool BuildChunkProgram(std::vector<uint8_t>* out, const Identity& id, int32_t numParams,
                       const std::string& name, const uint8_t* state, std::size_t size);
// The 156-byte header of a bank in parameter form; the caller appends the programs.
void AppendParamBankHeader(std::vector<uint8_t>* out, const Identity& id, int32_t numPresets,
                           int32_t currentIndex);
// A bank in opaque form around the stored preset list.
bool BuildChunkBank(std::vector<uint8_t>* out, const Identity& id, int32_t numPresets, int32_t currentIndex,
                    const uint8_t* presets, std::size_t size);

// ---- Parsing ----

struct ProgramView {
  bool opaque = false;
  std::string name;             // at most kMaxNameLength characters
  std::size_t dataOffset = 0;   // parameter form: the first single; opaque form: the first state byte
  std::size_t dataSize = 0;     // bytes
};

struct BankView {
  bool opaque = false;
  int32_t numPresets = 0;
  int32_t currentIndex = 0;
  std::size_t dataOffset = 0;         // opaque form: the stored preset list
  std::size_t dataSize = 0;
  std::vector<ProgramView> programs;  // parameter form, numPresets of them
};

// numParams is the plug-in's parameter count: a parameter-form program must hold that many values.
// The opaque forms are taken only when acceptOpaque is set.
Status ParseProgram(const uint8_t* bytes, std::size_t size, int32_t uniqueID, int32_t numParams,
                    bool acceptOpaque, ProgramView* out);
Status ParseBank(const uint8_t* bytes, std::size_t size, int32_t uniqueID, int32_t numParams,
                 bool acceptOpaque, BankView* out);

// Value index of a parameter-form program that ParseProgram or ParseBank accepted.
float ProgramValue(const uint8_t* bytes, const ProgramView& program, int32_t index);

// ---- Files ----

// Reads a whole file of at most maxSize bytes; larger files are refused before any byte is read.
bool ReadFileBytes(const char* fileName, std::size_t maxSize, std::vector<uint8_t>* out);
// Writes bytes as the whole content of the file through the safe-output path: the old file
// stays until the new one is complete.  False when the file cannot be written.
bool WriteFileBytes(const char* fileName, const std::vector<uint8_t>& bytes);

}  // namespace fx
