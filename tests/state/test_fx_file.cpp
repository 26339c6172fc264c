// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "state/FxFile.h"

namespace {

// These tests build program and bank files in memory with the fx writers, parse them back and
// compare the views with known offsets, sizes and values. Both the parameter form and the opaque
// chunk form are covered. Damaged input is made by overwriting or cutting the bytes of a valid
// file, so one deviation at a time reaches the parser. The last test goes to disk to check the
// size limit on reading.
constexpr int32_t kID = 0x54737470;  // "Tstp"

// Writes big-endian, highest byte first: 11 becomes 00 00 00 0B. The four bytes at pos must
// already exist, because the vector is not grown here.
void SetU32(std::vector<uint8_t>* b, std::size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[pos + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::vector<uint8_t> ChunkProgram(const std::vector<uint8_t>& state) {
  std::vector<uint8_t> file;
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_TRUE(fx::BuildChunkProgram(&file, {kID, 10203}, 2, "chunk", state.data(), state.size()));
  return file;
}

}  // namespace

TEST(FxFile, ParsedProgramsPointAtTheirData) {
  const float values[] = {0.25f, 1.0f};
  std::vector<uint8_t> file;
  fx::AppendParamProgram(&file, {kID, 10203}, "params", values, 2);
  fx::ProgramView view;
  ASSERT_EQ(fx::ParseProgram(file.data(), file.size(), kID, 2, false, &view), fx::Status::Ok);
  EXPECT_FALSE(view.opaque);
  EXPECT_EQ(view.name, "params");
  // The view locates the values but does not replace the file, so the same bytes have to be passed
  // in again. Both values are exact in binary, which allows a plain equality check.
  EXPECT_EQ(fx::ProgramValue(file.data(), view, 0), 0.25f);
  EXPECT_EQ(fx::ProgramValue(file.data(), view, 1), 1.0f);
  // The plug-in's parameter count decides how many values must be there.
  EXPECT_EQ(fx::ParseProgram(file.data(), file.size(), kID, 3, false, &view), fx::Status::Truncated);

  const std::vector<uint8_t> opaque = ChunkProgram({9, 8, 7});
  ASSERT_EQ(fx::ParseProgram(opaque.data(), opaque.size(), kID, 2, true, &view), fx::Status::Ok);
  EXPECT_TRUE(view.opaque);
  // The size field at 56 takes 4 bytes and the prefix another 8, so the state starts at 56 + 4 + 8
  // = 68.
  EXPECT_EQ(view.dataOffset, 68u);
  EXPECT_EQ(view.dataSize, 3u);
  // The same bytes parsed with the flag off: the chunk form is then refused, not read as
  // parameters.
  EXPECT_EQ(fx::ParseProgram(opaque.data(), opaque.size(), kID, 2, false, &view), fx::Status::UnknownForm);
}

TEST(FxFile, ChunkSizesFromOtherWritersFallBackToTheEndOfTheFile) {
  struct Case {
    const char* what;
    uint32_t chunkSize;
    bool cutPrefix;  // replace the "tffp" prefix by plain bytes
    std::size_t offset, size;
  };
  // The file below holds a chunk of 8 + 3 bytes behind the size field at 56.
  // A field that agrees with the file bounds the state; any other runs it to
  // the end of the file.
  const Case cases[] = {
      {"as written", 11, false, 68, 3},
      {"shorter than the file", 9, false, 68, 1},
      {"without the prefix", 11, true, 60, 11},
      {"without the prefix, shorter", 10, true, 60, 10},
      {"the state alone, prefix left out", 3, false, 68, 3},
      {"zero", 0, false, 68, 3},
      {"zero, without the prefix", 0, true, 60, 11},
      {"prefix cut by the size", 5, false, 68, 3},
      {"one past the end", 12, false, 68, 3},
      {"largest positive", 0x7FFFFFFF, false, 68, 3},
      {"negative", 0xFFFFFFF0, false, 68, 3},
  };
  // With 11 bytes behind the field, a size of 9 covers the prefix and leaves 9 - 8 = 1 byte of
  // state. A size of 5 cannot even cover the prefix and 12 passes the end, so both give the full 3
  // bytes. Once the prefix is broken, the state starts at 60 and those 8 bytes count as part of
  // it.
  for (const Case& c : cases) {
    std::vector<uint8_t> file = ChunkProgram({1, 2, 3});
    SetU32(&file, 56, c.chunkSize);
    if (c.cutPrefix) file[60] = 'x';
    fx::ProgramView view;
    ASSERT_EQ(fx::ParseProgram(file.data(), file.size(), kID, 2, true, &view), fx::Status::Ok) << c.what;
    EXPECT_EQ(view.dataOffset, c.offset) << c.what;
    EXPECT_EQ(view.dataSize, c.size) << c.what;
  }
  // A field that counts a longer state without its prefix.
  std::vector<uint8_t> longer = ChunkProgram(std::vector<uint8_t>(16, 1));
  // 16 would also fit as prefix plus 8 bytes of state, but it equals the whole state length behind
  // the prefix, and that reading must win or half the state would be lost.
  SetU32(&longer, 56, 16);
  fx::ProgramView view;
  ASSERT_EQ(fx::ParseProgram(longer.data(), longer.size(), kID, 2, true, &view), fx::Status::Ok);
  EXPECT_EQ(view.dataOffset, 68u);
  EXPECT_EQ(view.dataSize, 16u);

  // The same for a bank, whose chunk-size field is at 156.
  const uint8_t list[] = {4, 5, 6, 7};
  std::vector<uint8_t> bank;
  ASSERT_TRUE(fx::BuildChunkBank(&bank, {kID, 10203}, 1, 0, list, sizeof list));
  // The prefix and list take 12 bytes, so 4 counts the list alone, 13 is one past the end and
  // 0x80000000 is negative as a signed number. The list starts at 156 + 4 + 8 = 168.
  for (const uint32_t chunkSize : {0u, 4u, 13u, 0x80000000u}) {
    SetU32(&bank, 156, chunkSize);
    fx::BankView bankView;
    ASSERT_EQ(fx::ParseBank(bank.data(), bank.size(), kID, 2, true, &bankView), fx::Status::Ok) << chunkSize;
    EXPECT_EQ(bankView.dataOffset, 168u) << chunkSize;
    EXPECT_EQ(bankView.dataSize, 4u) << chunkSize;
  }
  // Too short for the chunk size field itself.
  std::vector<uint8_t> file = ChunkProgram({});
  // Leaves two of the four bytes of the size field at 56.
  file.resize(58);
  EXPECT_EQ(fx::ParseProgram(file.data(), file.size(), kID, 2, true, &view), fx::Status::TooShort);
}

TEST(FxFile, BanksInParameterFormAreCheckedWhole) {
  const float values[] = {0.5f};
  std::vector<uint8_t> file;
  fx::AppendParamBankHeader(&file, {kID, 10203}, 2, 1);
  fx::AppendParamProgram(&file, {kID, 10203}, "one", values, 1);
  fx::AppendParamProgram(&file, {kID, 10203}, "two", values, 1);
  fx::BankView bank;
  ASSERT_EQ(fx::ParseBank(file.data(), file.size(), kID, 1, false, &bank), fx::Status::Ok);
  ASSERT_EQ(bank.programs.size(), 2u);
  EXPECT_EQ(bank.currentIndex, 1);
  EXPECT_EQ(bank.programs[1].name, "two");
  EXPECT_EQ(fx::ProgramValue(file.data(), bank.programs[1], 0), 0.5f);

  std::vector<uint8_t> bad = file;
  // The bank header takes 156 bytes and the first program 56 + 4 for its single value. Damaging
  // the second program shows that a valid first one is not enough for the bank to pass.
  SetU32(&bad, 156 + 60 + 12, 3);  // second program's format version
  EXPECT_EQ(fx::ParseBank(bad.data(), bad.size(), kID, 1, false, &bank), fx::Status::BadVersion);
  bad = file;
  // Ends inside the 156-byte bank header.
  bad.resize(150);
  EXPECT_EQ(fx::ParseBank(bad.data(), bad.size(), kID, 1, false, &bank), fx::Status::TooShort);
  EXPECT_EQ(fx::ParseBank(file.data(), file.size(), kID + 1, 1, false, &bank), fx::Status::WrongID);
}

TEST(FxFile, ReadFileBytesRefusesFilesAboveTheLimit) {
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = ::testing::TempDir() + "/fx_read_" + std::to_string(getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("0123456789", f);
  std::fclose(f);
  std::vector<uint8_t> bytes = {1};
  // The file has 10 bytes, so a limit of 9 refuses it and a limit of 10 still accepts it.
  EXPECT_FALSE(fx::ReadFileBytes(path.c_str(), 9, &bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>{1});  // untouched
  ASSERT_TRUE(fx::ReadFileBytes(path.c_str(), 10, &bytes));
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_FALSE(fx::ReadFileBytes((path + ".missing").c_str(), 10, &bytes));
  EXPECT_FALSE(fx::ReadFileBytes(nullptr, 10, &bytes));
  std::remove(path.c_str());
}
