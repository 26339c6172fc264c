// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/TestPlugin.h"
#include "state/Base64.h"

// The writers' file sync, parked while a test asks (the real one is the
// system call itself).
std::atomic<bool> gParkSyncs{false};
// Tells the test that a writer has arrived in the sync. It stays true afterwards, so it has to be
// cleared before the next writer is parked.
std::atomic<bool> gParkedInSync{false};
// Takes the place of the C library's function for the whole test program, so every fsync made here
// passes through it. While parking is on, the caller reports its arrival and yields until the flag
// is cleared; then the real system call runs and its result, with errno, reaches the caller
// unchanged.
extern "C" int fsync(int fd) {
  if (gParkSyncs.load()) {
    gParkedInSync.store(true);
    while (gParkSyncs.load()) std::this_thread::yield();
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

using Bytes = std::vector<uint8_t>;

// Each test writes into a folder of its own, removed when it ends.
class PresetFiles : public TestFiles {};
class PresetDumps : public TestFiles {};

// The flag picks the file format: true stores the state as one opaque chunk of doubles, false
// stores one normalized float per parameter.
TestPlugin::Config Form(bool opaque, int presets = 3) {
  TestPlugin::Config config;
  config.stateChunks = opaque;
  config.numPresets = presets;
  return config;
}

// A file that can't be opened gives an empty vector, so a missing file shows up as a size of 0 and
// not as an error.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// Truncating matters for the shortened files, whose old tail would otherwise remain. The stream
// closes when the function returns, so a load right after it sees all bytes.
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads four bytes with the highest first: 00 00 27 DB is 10203. There is no bounds check, so
// callers make sure of the file size first.
uint32_t U32(const Bytes& b, std::size_t pos) {
  return (uint32_t(b[pos]) << 24) | (uint32_t(b[pos + 1]) << 16) | (uint32_t(b[pos + 2]) << 8) | b[pos + 3];
}

// The counterpart of U32, with shifts of 24, 16, 8 and 0, also without a bounds check.
void SetU32(Bytes* b, std::size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[pos + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::string Tag(const Bytes& b, std::size_t pos) { return std::string(b.begin() + pos, b.begin() + pos + 4); }

// Fills every slot with its own values and name; preset 1 is current.
void FillPresets(TestPlugin* plugin) {
  // The second name, used for the current preset, is longer than the 27 characters that a program
  // file can hold.
  const char* names[] = {"bright", "a name longer than twenty-seven chars", "soft"};
  for (int p = 0; p < plugin->PresetCount(); ++p) {
    // Sets the live values first, because the call below fills the next free slot from them.
    plugin->SetSampleValues(p + 1);
    plugin->MakeDefaultPresets(names[p % 3], 1);
  }
  // Needs at least two presets. A failed ASSERT leaves only this helper, not the test that called
  // it.
  ASSERT_TRUE(plugin->RecallPreset(1));
}

// Everything a refused load must leave alone: values, presets, the current
// index, and no preset-change report to the host.
struct Observed {
  std::vector<double> values;
  StateChunk presets;
  int current;
  int presetChanges;
  explicit Observed(TestPlugin& plugin)
      : values(plugin.Values()), current(plugin.CurrentPresetIndex()), presetChanges(plugin.presetChanges) {
    // Takes in all presets with names and states as one chunk, so a change in a slot that isn't
    // current is noticed too.
    plugin.SerializePresets(&presets);
  }
  bool operator==(const Observed& o) const {
    return values == o.values && presets == o.presets && current == o.current &&
           presetChanges == o.presetChanges;
  }
};

// For values that went through a normalized float, which loses digits. The tolerance grows with
// the value: 0.001 around 0, but about 1 around 1000.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-3 * (1.0 + std::fabs(want[i]))) << i;
}

// Reads a preset's state as a row of 8-byte doubles. Five parameters make 40 bytes, read at 0, 8,
// 16, 24 and 32; a rest shorter than 8 bytes is left out.
std::vector<double> BlockValues(const StateChunk& chunk) {
  std::vector<double> values;
  for (int32_t pos = 0; pos + 8 <= chunk.Size(); pos += 8) {
    double v = 0.0;
    chunk.GetValue(&v, pos);
    values.push_back(v);
  }
  return values;
}

}  // namespace

TEST_F(PresetFiles, ProgramRoundTripInParameterForm) {
  TestPlugin source(Form(false));
  FillPresets(&source);
  // The live values now differ from all stored presets, so the file can only match if it is
  // written from the live values. The name still comes from preset 1.
  source.SetSampleValues(5);
  const std::string path = TestFilePath("program.fxp");
  ASSERT_TRUE(source.SaveProgramAsFXP(path.c_str()));

  const Bytes file = ReadAll(path);
  // A header of 56 bytes, whose last 28 are the name, and then 4 bytes per parameter: 76 in all.
  // Checked before the fields are read by position.
  ASSERT_EQ(file.size(), 56u + 4 * 5);
  EXPECT_EQ(Tag(file, 0), "CcnK");
  EXPECT_EQ(U32(file, 4), 0u);
  EXPECT_EQ(Tag(file, 8), "FxCk");
  EXPECT_EQ(U32(file, 12), 1u);
  EXPECT_EQ(Tag(file, 16), "Tstp");
  EXPECT_EQ(U32(file, 20), 10203u);
  EXPECT_EQ(U32(file, 24), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[28])), "a name longer than twenty-s");
  // The 28th byte of the name field has to be zero, which limits the name to 27 characters.
  EXPECT_EQ(file[55], 0);
  const float firstValue = static_cast<float>(source.GetParam(0)->ToNormalized());
  uint32_t bits;
  std::memcpy(&bits, &firstValue, 4);
  // The value is stored as the bits of a float, highest byte first, and holds the normalized
  // position instead of the plain value.
  EXPECT_EQ(U32(file, 56), bits);

  TestPlugin target(Form(false));
  FillPresets(&target);
  ASSERT_TRUE(target.LoadProgramFromFXP(path.c_str()));
  ExpectNear(target.Values(), source.Values());
  EXPECT_STREQ(target.PresetName(1), "a name longer than twenty-s");
  // Loading a program also fills the current preset's slot, so recalling that preset later gives
  // the loaded sound.
  ExpectNear(BlockValues(target.GetPreset(1)->state), source.Values());
  // FillPresets recalled a preset before this, so the count of 1 shows that only the load reports
  // to the host.
  EXPECT_EQ(target.presetChanges, 1);
}

TEST_F(PresetFiles, ProgramRoundTripInOpaqueForm) {
  TestPlugin source(Form(true));
  FillPresets(&source);
  source.SetSampleValues(5);
  const std::string path = TestFilePath("program.fxp");
  ASSERT_TRUE(source.SaveProgramAsFXP(path.c_str()));

  const Bytes file = ReadAll(path);
  // Eight bytes of prefix, a tag and a number, followed by five doubles: 48 bytes. With the
  // 56-byte header and the 4-byte chunk size the file has 108 bytes, which is also what its size
  // field says.
  const uint32_t chunkSize = 8 + 8 * 5;
  ASSERT_EQ(file.size(), 60u + chunkSize);
  EXPECT_EQ(U32(file, 4), chunkSize + 60);
  EXPECT_EQ(Tag(file, 8), "FPCh");
  EXPECT_EQ(U32(file, 56), chunkSize);
  EXPECT_EQ(Tag(file, 60), "tffp");
  EXPECT_EQ(U32(file, 64), 0x100u);

  TestPlugin target(Form(true));
  FillPresets(&target);
  ASSERT_TRUE(target.LoadProgramFromFXP(path.c_str()));
  // Doubles are stored whole in this form, so the values must be equal and not merely close.
  EXPECT_EQ(target.Values(), source.Values());
  EXPECT_EQ(BlockValues(target.GetPreset(1)->state), source.Values());

  // A plug-in without the state-chunk flag does not take the opaque form.
  TestPlugin plain(Form(false));
  EXPECT_FALSE(plain.LoadProgramFromFXP(path.c_str()));
}

TEST_F(PresetFiles, BankRoundTripInParameterForm) {
  TestPlugin source(Form(false));
  FillPresets(&source);
  const std::string path = TestFilePath("bank.fxb");
  ASSERT_TRUE(source.SaveBankAsFXB(path.c_str()));

  const Bytes file = ReadAll(path);
  // A bank header of 156 bytes and then three complete programs of 76 bytes each: 384 bytes.
  ASSERT_EQ(file.size(), 156u + 3 * (56 + 4 * 5));
  EXPECT_EQ(Tag(file, 8), "FxBk");
  // The bank carries format version 2, unlike the 1 in a program file. The fields checked below
  // are the preset count and the current preset.
  EXPECT_EQ(U32(file, 12), 2u);
  EXPECT_EQ(U32(file, 24), 3u);
  EXPECT_EQ(U32(file, 28), 1u);
  // The second program begins at 156 + 76, and its own tag lies 8 bytes further on.
  EXPECT_EQ(Tag(file, 156 + 76 + 8), "FxCk");

  TestPlugin target(Form(false));
  // Live values that match no preset in the file, so they have to be replaced by those of the
  // preset the bank makes current.
  target.SetSampleValues(7);
  ASSERT_TRUE(target.LoadBankFromFXB(path.c_str()));
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(std::string(target.PresetName(p)), std::string(source.PresetName(p)).substr(0, 27));
    ExpectNear(BlockValues(target.GetPreset(p)->state), BlockValues(source.GetPreset(p)->state));
  }
  EXPECT_EQ(target.CurrentPresetIndex(), 1);
  ExpectNear(target.Values(), BlockValues(source.GetPreset(1)->state));
  EXPECT_EQ(target.presetChanges, 1);
}

TEST_F(PresetFiles, BankRoundTripInOpaqueForm) {
  TestPlugin source(Form(true));
  FillPresets(&source);
  const std::string path = TestFilePath("bank.fxb");
  ASSERT_TRUE(source.SaveBankAsFXB(path.c_str()));
  const Bytes file = ReadAll(path);
  EXPECT_EQ(Tag(file, 8), "FBCh");
  // The chunk's size sits at 156 and its data begins at 160, so the size field again covers the
  // whole file.
  EXPECT_EQ(U32(file, 4), U32(file, 156) + 160);
  EXPECT_EQ(Tag(file, 160), "tffp");

  TestPlugin target(Form(true));
  // Makes preset 1 current before the load. Afterwards the live values have to follow the new
  // content of that slot.
  ASSERT_TRUE(target.RecallPreset(1));
  ASSERT_TRUE(target.LoadBankFromFXB(path.c_str()));
  for (int p = 0; p < 3; ++p) {
    // The opaque form keeps the full name; the 27-character limit applies to the fixed name field
    // of the other form.
    EXPECT_EQ(target.GetPreset(p)->name, source.GetPreset(p)->name);
    EXPECT_EQ(target.GetPreset(p)->state, source.GetPreset(p)->state);
  }
  EXPECT_EQ(target.Values(), BlockValues(source.GetPreset(1)->state));
}

// Each case replaces only the chunk-size field and leaves the data complete. For a program,
// "without the 8-byte prefix" turns 48 into 40. The load must ignore the field and still restore
// everything.
TEST_F(PresetFiles, OpaqueFilesWhoseChunkSizeDisagreesLoadToTheEndOfTheFile) {
  struct Case {
    const char* what;
    uint32_t (*field)(uint32_t written);  // the chunk-size field another writer put there
  };
  const Case cases[] = {
      {"zero", [](uint32_t) { return 0u; }},
      {"past the end", [](uint32_t w) { return w + 1; }},
      {"negative", [](uint32_t) { return 0x80000000u; }},
      {"without the 8-byte prefix", [](uint32_t w) { return w - 8; }},
  };
  for (const Case& c : cases) {
    for (const bool bank : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (bank ? ", bank" : ", program"));
      TestPlugin source(Form(true));
      FillPresets(&source);
      source.SetSampleValues(5);
      const std::string path = TestFilePath(bank ? "bank.fxb" : "program.fxp");
      ASSERT_TRUE(bank ? source.SaveBankAsFXB(path.c_str()) : source.SaveProgramAsFXP(path.c_str()));
      Bytes file = ReadAll(path);
      // The field directly follows the header, which is 156 bytes long for a bank and 56 for a
      // program.
      const std::size_t field = bank ? 156 : 56;
      SetU32(&file, field, c.field(U32(file, field)));
      WriteAll(path, file);

      TestPlugin target(Form(true));
      FillPresets(&target);
      ASSERT_TRUE(bank ? target.LoadBankFromFXB(path.c_str()) : target.LoadProgramFromFXP(path.c_str()));
      if (bank) {
        for (int p = 0; p < 3; ++p) EXPECT_EQ(target.GetPreset(p)->state, source.GetPreset(p)->state) << p;
      } else {
        EXPECT_EQ(target.Values(), source.Values());
      }
    }
  }
}

TEST_F(PresetFiles, BadFilesAreRefusedWithNothingChanged) {
  // Each case writes a valid file and then damages one thing. Where bytes are cut from an opaque
  // file the size field is lowered as well, so that the state itself is at fault: 48 - 12 leaves
  // 36 bytes, or 28 after the prefix, where five doubles need 40. Damage in the last preset of a
  // bank checks that the good ones before it aren't taken over either.
  struct Case {
    const char* what;
    bool bank;
    bool opaque;
    void (*spoil)(Bytes*);
  };
  const Case cases[] = {
      {"program: wrong ID", false, false, [](Bytes* b) { (*b)[19] ^= 1; }},
      {"program: truncated values", false, false, [](Bytes* b) { b->pop_back(); }},
      {"program: under 16 bytes", false, false, [](Bytes* b) { b->resize(15); }},
      {"program: header only", false, false, [](Bytes* b) { b->resize(18); }},
      {"program: not CcnK", false, false, [](Bytes* b) { (*b)[0] = 'X'; }},
      {"program: format version 2", false, false, [](Bytes* b) { SetU32(b, 12, 2); }},
      {"program: unknown tag", false, false, [](Bytes* b) { (*b)[9] = 'Q'; }},
      {"program: state too short", false, true,
       [](Bytes* b) { b->resize(b->size() - 12); SetU32(b, 56, U32(*b, 56) - 12); }},
      {"bank: wrong ID", true, false, [](Bytes* b) { (*b)[16] = 'X'; }},
      {"bank: truncated", true, false, [](Bytes* b) { b->resize(b->size() - 1); }},
      {"bank: more presets than the file holds", true, false, [](Bytes* b) { SetU32(b, 24, 4); }},
      {"bank: preset count overflows", true, false, [](Bytes* b) { SetU32(b, 24, 0x7FFFFFFFu); }},
      {"bank: negative preset count", true, false, [](Bytes* b) { SetU32(b, 24, 0xFFFFFFFFu); }},
      {"bank: last preset has another parameter count", true, false,
       [](Bytes* b) { SetU32(b, 156 + 2 * 76 + 24, 4); }},
      {"bank: last preset not FxCk", true, false, [](Bytes* b) { (*b)[156 + 2 * 76 + 8] = 'Z'; }},
      {"bank: preset list cut inside", true, true,
       [](Bytes* b) { b->resize(b->size() - 20); SetU32(b, 156, U32(*b, 156) - 20); }},
  };
  for (const Case& c : cases) {
    TestPlugin source(Form(c.opaque));
    FillPresets(&source);
    const std::string path = TestFilePath(c.bank ? "bank.fxb" : "program.fxp");
    ASSERT_TRUE(c.bank ? source.SaveBankAsFXB(path.c_str()) : source.SaveProgramAsFXP(path.c_str()));
    Bytes file = ReadAll(path);
    c.spoil(&file);
    WriteAll(path, file);

    TestPlugin target(Form(c.opaque));
    FillPresets(&target);
    // Differs from the presets and from the file, so even a partly loaded program would change
    // what is observed. The snapshot has to be taken after this.
    target.SetSampleValues(9);
    const Observed before(target);
    const bool loaded =
        c.bank ? target.LoadBankFromFXB(path.c_str()) : target.LoadProgramFromFXP(path.c_str());
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_TRUE(Observed(target) == before) << c.what;
  }

  // Paths that lead to no file: missing, empty, null, or in a folder that doesn't exist. The calls
  // return false instead of failing in some other way.
  TestPlugin plugin(Form(false));
  EXPECT_FALSE(plugin.LoadProgramFromFXP(TestFilePath("missing.fxp").c_str()));
  EXPECT_FALSE(plugin.LoadBankFromFXB(""));
  EXPECT_FALSE(plugin.LoadBankFromFXB(nullptr));
  EXPECT_FALSE(plugin.SaveProgramAsFXP(""));
  EXPECT_FALSE(plugin.SaveBankAsFXB("/nonexistent-dir/bank.fxb"));
}

TEST_F(PresetFiles, FilesAbove64MiBAreRefusedUnread) {
  TestPlugin source(Form(false));
  const std::string path = TestFilePath("huge.fxp");
  ASSERT_TRUE(source.SaveProgramAsFXP(path.c_str()));
  // A valid program followed by padding: sparse, so nothing large is written.
  std::filesystem::resize_file(path, (std::uintmax_t{64} << 20) + 1);
  TestPlugin target(Form(false));
  target.SetSampleValues(2);
  // Neither loader may touch the values, although the first bytes are a valid program.
  const std::vector<double> before = target.Values();
  EXPECT_FALSE(target.LoadProgramFromFXP(path.c_str()));
  EXPECT_FALSE(target.LoadBankFromFXB(path.c_str()));
  EXPECT_EQ(target.Values(), before);
  // Cut back to exactly 64 MiB. The program is then loaded, and the zeros after its 76 bytes are
  // ignored.
  std::filesystem::resize_file(path, std::uintmax_t{64} << 20);
  EXPECT_TRUE(target.LoadProgramFromFXP(path.c_str()));  // the limit itself is allowed
  std::filesystem::remove(path);
}

TEST_F(PresetFiles, NonFiniteAndOutOfRangeValuesInAProgram) {
  TestPlugin source(Form(false));
  source.SetSampleValues(3);
  const std::string path = TestFilePath("program.fxp");
  ASSERT_TRUE(source.SaveProgramAsFXP(path.c_str()));
  // Values begin at 56 with 4 bytes each, so the offsets below are those of parameters 1, 2 and 4.
  Bytes file = ReadAll(path);
  SetU32(&file, 56 + 4 * 1, 0x7FC00000u);  // NaN
  SetU32(&file, 56 + 4 * 2, 0xFF800000u);  // -inf
  SetU32(&file, 56 + 4 * 4, 0xBF000000u);  // -0.5: below the range
  WriteAll(path, file);

  // No presets at all, so the load can't rely on recalling a slot to tell the plug-in about the
  // new values.
  TestPlugin target(Form(false, 0));
  const std::vector<double> before = target.Values();
  ASSERT_TRUE(target.LoadProgramFromFXP(path.c_str()));
  // A value that isn't finite is skipped and the parameter keeps what it had, while the other
  // parameters are still loaded. A finite one below the range is held to the minimum instead.
  EXPECT_EQ(target.GetParam(1)->Value(), before[1]);
  EXPECT_EQ(target.GetParam(2)->Value(), before[2]);
  EXPECT_NEAR(target.GetParam(0)->Value(), source.GetParam(0)->Value(), 1e-3);
  EXPECT_EQ(target.GetParam(4)->Value(), target.GetParam(4)->Min());
  // With no preset to reload, the plug-in is still told about every parameter.
  EXPECT_EQ(target.changes, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(PresetFiles, BankPresetGoesIntoItsOwnSlotEvenIfTheOldStateIsUnloadable) {
  TestPlugin source(Form(false, 2));
  FillPresets(&source);
  const std::string path = TestFilePath("bank.fxb");
  ASSERT_TRUE(source.SaveBankAsFXB(path.c_str()));

  TestPlugin target(Form(false, 2));
  // Slot 0 gets a valid state and slot 1 the broken one. If the load had to recall the old slot 1
  // before filling it, that would fail and the second program could land in slot 0.
  target.MakeDefaultPresets("kept", 1);
  StateChunk broken;
  // One double makes 8 bytes, where five parameters need 40.
  broken.PutValue(1.0);  // too short to recall
  target.MakePresetFromStateChunk("broken", broken);
  ASSERT_TRUE(target.LoadBankFromFXB(path.c_str()));
  EXPECT_STREQ(target.PresetName(0), "bright");
  EXPECT_EQ(std::string(target.PresetName(1)), std::string(source.PresetName(1)).substr(0, 27));
  ExpectNear(BlockValues(target.GetPreset(1)->state), BlockValues(source.GetPreset(1)->state));
  ExpectNear(BlockValues(target.GetPreset(0)->state), BlockValues(source.GetPreset(0)->state));
}

// The writers park inside the file's sync (see fsync above) while the test
// thread checks the plug-in lock, which the audio thread also takes: it must
// be free while the file is written.
TEST_F(PresetFiles, WritersDoNotHoldThePluginLockWhileWriting) {
  TestPlugin::Config config = Form(false, 4);
  // Many parameters make each file larger than the 4096 bytes checked at the end.
  config.numParams = 2000;
  TestPlugin plugin(config);
  struct Case {
    const char* what;
    bool (*write)(TestPlugin*, const char*);
  };
  const Case cases[] = {
      {"program", [](TestPlugin* p, const char* f) { return p->SaveProgramAsFXP(f); }},
      {"bank", [](TestPlugin* p, const char* f) { return p->SaveBankAsFXB(f); }},
      {"source dump", [](TestPlugin* p, const char* f) { return p->DumpPresetSrcCode(f, nullptr); }},
  };
  for (const Case& c : cases) {
    const std::string path = TestFilePath("parked");
    // Cleared before parking is switched on; otherwise the true left by the previous case would
    // end the wait before this writer got to its sync. The wait below ends only when the writer
    // calls fsync.
    gParkedInSync.store(false);
    gParkSyncs.store(true);
    bool written = false;
    std::thread writer([&] { written = c.write(&plugin, path.c_str()); });
    while (!gParkedInSync.load()) std::this_thread::yield();
    // Tried from a thread other than the writer's, so it fails if the writer holds the lock. It is
    // given back at once, because the writer may still need it.
    const bool lockFree = plugin.Mutex().try_lock();
    if (lockFree) plugin.Mutex().unlock();
    // Has to come before the join: the parked writer can't finish until the flag is cleared.
    gParkSyncs.store(false);
    writer.join();
    // Checked only after the join, so a failure can't leave the writer thread running, and its
    // result is complete when it is read.
    EXPECT_TRUE(lockFree) << c.what;
    EXPECT_TRUE(written) << c.what;
    EXPECT_GT(ReadAll(path).size(), std::size_t{1} << 12) << c.what;
    std::remove(path.c_str());
  }
}

// A save that fails part way (the file-size limit here, as a full disk
// would) or that meets a target it must not replace keeps what was there.
TEST_F(PresetFiles, AFailedSaveKeepsTheOldFile) {
  TestPlugin::Config config = Form(false, 4);
  // Four presets of 56 + 4 * 2000 bytes and the header make 32380 bytes, well above the 1024-byte
  // limit set below.
  config.numParams = 2000;
  TestPlugin plugin(config);
  const std::string path = TestFilePath("kept.fxb");
  ASSERT_TRUE(plugin.SaveBankAsFXB(path.c_str()));
  const Bytes before = ReadAll(path);
  // The limit applies to a whole process, so a child takes it and the test program stays free to
  // write.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process. When it is ignored, the write past the limit fails
    // with an error that the save has to report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Gives 1 if either save claims success. _exit leaves without running the destructors and exit
    // handlers that the child copied from the test program, so the parent's files stay in place.
    _exit(plugin.SaveBankAsFXB(path.c_str()) || plugin.SaveProgramAsFXP(path.c_str()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save past the limit reported success";
  // The same bytes as before, so the failed save neither shortened nor partly replaced the file.
  EXPECT_EQ(ReadAll(path), before);

  const std::string fifo = TestFilePath("pipe.fxb");
  // Removes a leftover from an earlier run, as mkfifo fails when the name already exists.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(plugin.SaveBankAsFXB(fifo.c_str()));  // refused at once, not blocked in an open
  struct stat status2 {};
  // lstat looks at the name itself. It must still be a pipe, so the save didn't put a regular file
  // in its place.
  EXPECT_TRUE(lstat(fifo.c_str(), &status2) == 0 && S_ISFIFO(status2.st_mode));
  std::remove(fifo.c_str());
  std::remove(path.c_str());
}

TEST_F(PresetDumps, Base64LinesHoldTheWholeChunk) {
  TestPlugin plugin(Form(false, 2));
  StateChunk large;
  // 5000 single bytes that run through all 256 values, since 7 is odd, so no byte value goes
  // untested in the encoding.
  for (int i = 0; i < 5000; ++i) large.PutValue(static_cast<uint8_t>(i * 7 + 3));
  plugin.MakePresetFromStateChunk("big", large);
  plugin.MakePresetFromValues("small", plugin.Values().data());

  const std::string path = TestFilePath("blob.txt");
  ASSERT_TRUE(plugin.DumpPresetBlob(path.c_str()));
  const std::string text = ReadText(path);
  const std::string head = "MakePresetFromBlob(\"name\", \"";
  const std::string tail = "\", 5000);\n";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 60);
  // Keeps the subtraction below from wrapping around on a short text, because these sizes are
  // unsigned.
  ASSERT_GE(text.size(), head.size() + tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  const std::string encoded = text.substr(head.size(), text.size() - head.size() - tail.size());
  // Base64 writes 4 characters for each 3 bytes begun: 5002 / 3 gives 1667 groups, or 6668
  // characters. A dump that stops early comes out shorter.
  EXPECT_EQ(encoded.size(), (5000u + 2) / 3 * 4);

  // The line read back gives the same chunk.
  TestPlugin other(Form(false, 1));
  other.MakePresetFromBlob("again", encoded.c_str(), 5000);
  EXPECT_EQ(other.GetPreset(0)->state, large);

  ASSERT_TRUE(plugin.DumpAllPresetsBlob(path.c_str()));
  const std::string all = ReadText(path);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the line for the first preset.
  EXPECT_EQ(all.rfind("MakePresetFromBlob(\"big\", \"", 0), 0u);
  // The second state is five doubles, 40 bytes. In this dump each line carries the preset's own
  // name instead of the fixed "name".
  const std::string small = "MakePresetFromBlob(\"small\", \"" +
                            Base64Encode(plugin.GetPreset(1)->state.Bytes(), 40) + "\", 40);\n";
  EXPECT_EQ(all.substr(all.size() - small.size()), small);

  TestPlugin none(Form(false, 0));
  EXPECT_FALSE(none.DumpPresetBlob(TestFilePath("none.txt").c_str()));
  // With no preset to write the call must fail before it creates the file, so no empty one is left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(TestFilePath("none.txt")));
}

TEST_F(PresetDumps, SourceLineForTheCurrentValues) {
  TestPlugin plugin;
  // Sets the switch and the enum away from 0, so the dump has to show how each type is written:
  // true for a bool, a plain integer for an enum, and six decimals for a double.
  plugin.GetParam(TestPlugin::kSwitch)->SetValue(1.0);
  plugin.GetParam(TestPlugin::kShape)->SetValue(2.0);
  // The names are matched to the parameters by index, so their order has to follow that of the
  // parameters. The 5 in the expected text is the number of pairs after it.
  const char* ids[] = {"kTime", "kLevel", "kBottom", "kSwitch", "kShape"};
  const std::string path = TestFilePath("source.txt");
  ASSERT_TRUE(plugin.DumpPresetSrcCode(path.c_str(), ids));
  EXPECT_EQ(ReadText(path),
            "  MakePresetFromNamedParams(\"name\", 5,\n"
            "    kTime, 20.000000,\n"
            "    kLevel, 90.000000,\n"
            "    kBottom, -60.000000,\n"
            "    kSwitch, true,\n"
            "    kShape, 2);\n");
  EXPECT_FALSE(plugin.DumpPresetSrcCode("/nonexistent-dir/x.txt", ids));
}
