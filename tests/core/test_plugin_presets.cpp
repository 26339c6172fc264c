// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TestPlugin.h"
#include "state/Base64.h"

namespace {

TestPlugin::Config WithPresets(int count) {
  TestPlugin::Config config;
  config.numPresets = count;
  return config;
}

// Reads the block as consecutive 8-byte doubles. Fewer than 8 trailing bytes are left out, so a
// 20-byte chunk gives two values.
std::vector<double> BlockValues(const StateChunk& chunk) {
  std::vector<double> values;
  for (int32_t pos = 0; pos + 8 <= chunk.Size(); pos += 8) {
    double v = 0.0;
    chunk.GetValue(&v, pos);
    values.push_back(v);
  }
  return values;
}

// Computes a variant's values without applying them to the plugin, so a test can store or expect
// values that the parameters do not hold.
std::vector<double> SampleValues(const TestPlugin& plugin, int variant) {
  std::vector<double> values;
  for (int i = 0; i < plugin.NumParams(); ++i) values.push_back(TestPlugin::SampleValue(i, variant));
  return values;
}

}  // namespace

TEST(Presets, AnEmptyListAnswersSafely) {
  TestPlugin plugin(WithPresets(0));
  EXPECT_STREQ(plugin.PresetName(0), "");
  EXPECT_STREQ(plugin.PresetName(-1), "");
  EXPECT_FALSE(plugin.RecallPreset(0));
  EXPECT_FALSE(plugin.RecallPresetNamed("x"));
  EXPECT_FALSE(plugin.RecallPresetNamed(""));
  EXPECT_FALSE(plugin.RecallPresetNamed(nullptr));
  // With no slots there is no current preset to change, so the call must leave the list empty
  // instead of creating an entry.
  plugin.ModifyCurrentPreset("renamed");
  EXPECT_EQ(plugin.PresetCount(), 0);
  plugin.InformHostOfAllParams();
  // The loop below indexes this list, so a wrong size has to stop the test here.
  ASSERT_EQ(plugin.informed.size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(plugin.informed[i], std::make_pair(i, plugin.GetParam(i)->ToNormalized()));
}

TEST(Presets, RecallingAnEmptySlotCapturesTheCurrentSettings) {
  TestPlugin plugin(WithPresets(4));
  EXPECT_STREQ(plugin.PresetName(3), "empty");
  auto* editor = new RecordingEditor;
  plugin.AttachEditor(editor);
  plugin.SetSampleValues(1);
  const std::vector<double> values = plugin.Values();
  // Drops the updates caused by SetSampleValues, so that the five counted below come from the
  // recall alone.
  editor->updates.clear();

  ASSERT_TRUE(plugin.RecallPreset(1));
  EXPECT_EQ(plugin.CurrentPresetIndex(), 1);
  EXPECT_TRUE(plugin.GetPreset(1)->initialized);
  EXPECT_STREQ(plugin.PresetName(1), "user preset 1");
  EXPECT_EQ(BlockValues(plugin.GetPreset(1)->state), values);
  EXPECT_EQ(plugin.Values(), values);  // nothing was loaded
  EXPECT_EQ(editor->updates.size(), 5u);

  // Every other name containing "user preset" counts.
  plugin.MakePresetFromValues("my user preset", values.data());  // fills slot 0
  // Slots 0 and 1 now both have names containing the phrase, which makes the next number 3.
  ASSERT_TRUE(plugin.RecallPreset(2));
  EXPECT_STREQ(plugin.PresetName(2), "user preset 3");
}

// Slots 0 and 2 share the name "first" but hold different values, which shows that a lookup by
// name takes the lowest matching index. Names are matched with case.
TEST(Presets, RecallLoadsStoredStatesAndReportsShortOnes) {
  TestPlugin plugin(WithPresets(3));
  const std::vector<double> first = SampleValues(plugin, 1);
  plugin.MakePresetFromValues("first", first.data());
  StateChunk shortBlock;
  shortBlock.PutValue(333.0);
  plugin.MakePresetFromStateChunk("short", shortBlock);
  plugin.MakePresetFromValues("first", SampleValues(plugin, 2).data());  // same name, later

  ASSERT_TRUE(plugin.RecallPresetNamed("first"));
  EXPECT_EQ(plugin.CurrentPresetIndex(), 0);
  EXPECT_EQ(plugin.Values(), first);
  EXPECT_FALSE(plugin.RecallPresetNamed("First"));

  // A short block applies what it can but is not a success.
  EXPECT_FALSE(plugin.RecallPreset(1));
  // The failed recall leaves the current index on slot 0, although parameter 0 has already taken
  // the short block's 333.0. A false result therefore does not mean that the parameters are
  // unchanged.
  EXPECT_EQ(plugin.CurrentPresetIndex(), 0);
  EXPECT_EQ(plugin.GetParam(0)->Value(), 333.0);
  // With three slots the valid indexes are 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(plugin.RecallPreset(3));
  EXPECT_FALSE(plugin.RecallPreset(-1));
}

TEST(Presets, ModifyCurrentPresetStoresTheStateAndRenames) {
  TestPlugin plugin(WithPresets(2));
  plugin.FillEmptyPresets();
  EXPECT_STREQ(plugin.PresetName(1), "Empty");
  plugin.SetSampleValues(2);
  // No recall has happened, so the current preset is still slot 0.
  plugin.ModifyCurrentPreset("lead");
  EXPECT_STREQ(plugin.PresetName(0), "lead");
  EXPECT_EQ(BlockValues(plugin.GetPreset(0)->state), plugin.Values());
  // An empty or null name keeps the old name.
  plugin.ModifyCurrentPreset("");
  plugin.ModifyCurrentPreset(nullptr);
  EXPECT_STREQ(plugin.PresetName(0), "lead");
  // Longer names are cut, not refused: 300 characters leave the first 256.
  plugin.ModifyCurrentPreset(std::string(300, 'n').c_str());
  EXPECT_EQ(std::string(plugin.PresetName(0)), std::string(256, 'n'));
}

TEST(Presets, DropUnfilledPresetsKeepsTheOrderOfTheRest) {
  TestPlugin plugin(WithPresets(3));
  plugin.MakeDefaultPresets("A", 1);
  plugin.RecallPreset(2);  // captures into slot 2, leaving slot 1 empty
  plugin.DropUnfilledPresets();
  // Slots 0 and 2 were filled, so the former slot 2 moves down to index 1.
  ASSERT_EQ(plugin.PresetCount(), 2);
  EXPECT_STREQ(plugin.PresetName(0), "A");
  EXPECT_STREQ(plugin.PresetName(1), "user preset 1");
}

TEST(Presets, MakingPresetsFromValuesAndNamedParams) {
  TestPlugin plugin(WithPresets(3));
  plugin.SetSampleValues(1);
  const std::vector<double> current = plugin.Values();

  // Two-state, integer and enumerated values are whole numbers.
  std::vector<double> values = SampleValues(plugin, 2);
  values[TestPlugin::kShape] = 1.7;
  plugin.MakePresetFromValues("values", values.data());
  // The 1.7 given for this parameter is stored as 1.0, so the fraction is cut off rather than
  // rounded to 2.0.
  values[TestPlugin::kShape] = 1.0;
  EXPECT_EQ(BlockValues(plugin.GetPreset(0)->state), values);

  // Unlisted parameters, indexes that name none and the marker value all keep the current value.
  const int indexes[] = {3, 1, 42, -1};
  // Paired with the indexes by position: parameter 3 gets 1.0, parameter 1 gets the marker and
  // keeps its value, and the two values of 5.0 go nowhere because 42 and -1 are out of range.
  const double given[] = {1.0, 9.999e-08, 5.0, 5.0};
  plugin.MakePresetFromNamedParams("named", 4, indexes, given);
  std::vector<double> want = current;
  want[3] = 1.0;
  EXPECT_EQ(BlockValues(plugin.GetPreset(1)->state), want);
  EXPECT_STREQ(plugin.PresetName(1), "named");

  // A count of 0 allows null arrays and stores the current values unchanged. This fills the last
  // of the three slots, so the next call finds none free and must not overwrite it.
  plugin.MakePresetFromNamedParams("last", 0, nullptr, nullptr);
  plugin.MakePresetFromNamedParams("no room", 0, nullptr, nullptr);
  EXPECT_EQ(BlockValues(plugin.GetPreset(2)->state), current);
  EXPECT_STREQ(plugin.PresetName(2), "last");
}

// A declared library fills the slots in order; each preset holds the
// declared values (whole numbers for the enumerated ones) and the defaults for
// the rest; declarations beyond the slots are left out.
TEST(Presets, MakeFactoryPresetsFillsTheSlotsFromTheDeclarations) {
  TestPlugin plugin(WithPresets(2));
  const std::vector<double> defaults = plugin.Values();
  plugin.MakeFactoryPresets({{"first", {}},
                             {"second", {{TestPlugin::kTime, 5.0}, {TestPlugin::kShape, 2.9}, {99, 1.0}}},
                             {"third", {{TestPlugin::kTime, 7.0}}}});
  ASSERT_EQ(plugin.PresetCount(), 2);
  EXPECT_STREQ(plugin.PresetName(0), "first");
  EXPECT_EQ(BlockValues(plugin.GetPreset(0)->state), defaults);
  std::vector<double> want = defaults;
  want[TestPlugin::kTime] = 5.0;
  want[TestPlugin::kShape] = 2.0;
  EXPECT_STREQ(plugin.PresetName(1), "second");
  EXPECT_EQ(BlockValues(plugin.GetPreset(1)->state), want);
  EXPECT_TRUE(plugin.GetPreset(0)->initialized && plugin.GetPreset(1)->initialized);
  EXPECT_EQ(plugin.Values(), defaults);  // making presets changes no parameter
}

TEST(Presets, MakePresetFromBlobDecodesIntoAZeroFilledBlock) {
  TestPlugin plugin(WithPresets(4));
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 250};
  const std::string text = Base64Encode(bytes, sizeof bytes);
  plugin.MakePresetFromBlob("exact", text.c_str(), 6);
  // Asks for three bytes more than the text decodes to; the size given sets the block's size and
  // the rest stays zero.
  plugin.MakePresetFromBlob("longer", text.c_str(), 9);
  plugin.MakePresetFromBlob("cut", "AQID=BAUG", 6);  // decoding ends at "="
  const StateChunk& exact = plugin.GetPreset(0)->state;
  ASSERT_EQ(exact.Size(), 6);
  EXPECT_EQ(std::memcmp(exact.Bytes(), bytes, 6), 0);
  const StateChunk& longer = plugin.GetPreset(1)->state;
  ASSERT_EQ(longer.Size(), 9);
  EXPECT_EQ(std::vector<uint8_t>(longer.Bytes() + 6, longer.Bytes() + 9), std::vector<uint8_t>(3, 0));
  const StateChunk& cut = plugin.GetPreset(2)->state;
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(std::vector<uint8_t>(cut.Bytes(), cut.Bytes() + 6), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0}));

  // Lengths that cannot be a block use no slot.
  plugin.MakePresetFromBlob("negative", text.c_str(), -1);
  plugin.MakePresetFromBlob("huge", text.c_str(), INT32_MAX);
  EXPECT_FALSE(plugin.GetPreset(3)->initialized);
}

TEST(Presets, UnserializePresetsRestoresWhatSerializePresetsStored) {
  TestPlugin source(WithPresets(3));
  source.MakePresetFromValues("first", SampleValues(source, 1).data());
  source.MakePresetFromValues("", SampleValues(source, 2).data());  // an empty name
  // Slot 2 stays empty but gets a name of its own.
  ASSERT_TRUE(source.RecallPreset(1));
  StateChunk chunk;
  ASSERT_TRUE(source.SerializePresets(&chunk));

  TestPlugin target(WithPresets(3));
  ASSERT_TRUE(target.RecallPreset(1));  // current index 1, as in the source
  // Moves the parameters away from every stored preset, so the final value check can pass only if
  // unserializing loads the current preset.
  target.SetSampleValues(4);
  EXPECT_EQ(target.UnserializePresets(chunk, 0), chunk.Size());
  for (int i = 0; i < 3; ++i) {
    const Preset& want = *source.GetPreset(i);
    const Preset& got = *target.GetPreset(i);
    EXPECT_EQ(got.name, want.name) << i;
    EXPECT_EQ(got.initialized, want.initialized) << i;
    EXPECT_EQ(got.state, want.state) << i;
  }
  EXPECT_EQ(target.Values(), SampleValues(source, 2));  // the current preset's values

  // A cut list fails; the presets read before the cut keep what was read.
  StateChunk cut;
  // Removes the last three bytes, so the list breaks off near its end and the first preset can
  // still be read whole.
  cut.PutBytes(chunk.Bytes(), chunk.Size() - 3);
  TestPlugin partial(WithPresets(3));
  EXPECT_EQ(partial.UnserializePresets(cut, 0), -1);
  EXPECT_EQ(partial.GetPreset(0)->state, source.GetPreset(0)->state);
}
