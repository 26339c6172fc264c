// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/TestPlugin.h"

namespace {

// Drives the plug-in base class through TestPlugin the way a host adapter would, and checks what
// the host, the processor and the editor get to see. The block tests choose channels by text, set
// the block size, mark channels as connected, attach the host's float buffers and then run a
// block: inputs are widened to double, the process callback works on them, and its outputs are
// narrowed back into the host's buffers. Unconnected channels use scratch memory kept by the
// plug-in. Later tests cover parameter changes, state comparison, identity, MIDI forwarding and
// the editor's lifetime, using the calls that TestPlugin records.
TestPlugin::Config Channels(const char* text) {
  TestPlugin::Config config;
  config.channels = text;
  return config;
}

// Runs one block the way the adapter does and returns the host's output buffers.
struct Block {
  std::vector<std::vector<float>> in;
  std::vector<std::vector<float>> out;
  // These point into the vectors above, so a copy of a Block would still point at the buffers of
  // the one it was copied from.
  std::vector<const float*> inPtrs;
  std::vector<float*> outPtrs;

  // An input sample tells its channel and frame: channel 1, frame 2 holds 100 * 2 + 2 = 202.
  // Outputs start at -9, which the tests don't produce, so a sample nobody wrote stays
  // recognizable.
  Block(int numIn, int numOut, int frames) {
    for (int c = 0; c < numIn; ++c) {
      in.emplace_back();
      for (int i = 0; i < frames; ++i) in.back().push_back(static_cast<float>(100 * (c + 1) + i));
    }
    out.assign(static_cast<std::size_t>(numOut), std::vector<float>(static_cast<std::size_t>(frames), -9.0f));
    // Pointers are taken only after all samples are in place, since push_back can move a vector's
    // memory while it grows.
    for (auto& b : in) inPtrs.push_back(b.data());
    for (auto& b : out) outPtrs.push_back(b.data());
  }
};

}  // namespace

// The channel counts are the largest found in any configuration, so "1-1 2-2" has 2 inputs and 2
// outputs. A count of -1 is kept in the list but adds no channel. A null text gives no
// configurations and no channels.
TEST(PluginBaseChannels, ParsesChannelConfigurationText) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, int>> configs;
    int inputs, outputs;
  };
  const Case cases[] = {
      {"2-2", {{2, 2}}, 2, 2},
      {"1-1 2-2", {{1, 1}, {2, 2}}, 2, 2},
      {"1-2", {{1, 2}}, 1, 2},
      {"0-1 x-3", {{0, 1}, {0, 0}}, 0, 1},  // reading stops at a count it cannot read
      {"-1-2", {{-1, 2}}, 0, 2},
      {nullptr, {}, 0, 0},
  };
  for (const Case& c : cases) {
    TestPlugin plugin(Channels(c.text));
    std::vector<std::pair<int, int>> got;
    // Turned into pairs so that the whole list can be compared at once, including its order and
    // length.
    for (const ChannelIO& io : plugin.ChannelConfigurations()) got.emplace_back(io.inputs, io.outputs);
    EXPECT_EQ(got, c.configs) << (c.text ? c.text : "(none)");
    EXPECT_EQ(plugin.NumInChannels(), c.inputs);
    EXPECT_EQ(plugin.NumOutChannels(), c.outputs);
  }
}

// A request must fit one configuration as a whole: with "1-1 2-2", 1 input and 2 outputs fail
// although each count occurs somewhere. A negative count leaves only its own side open, so -1,1
// still fails for "2-2". Without configurations even -1,-1 finds nothing.
TEST(PluginBaseChannels, LegalIOTreatsNegativeCountsAsAny) {
  struct Case {
    const char* text;
    int inputs, outputs;
    bool legal;
  };
  const Case cases[] = {
      {"2-2", 2, 2, true},   {"2-2", 1, 1, false},  {"2-2", -1, 2, true},     {"2-2", 2, -1, true},
      {"2-2", -1, -1, true}, {"2-2", -1, 1, false}, {"2-2", 1, -1, false},    {"1-1 2-2", 2, 2, true},
      {"1-1 2-2", 1, 2, false}, {nullptr, -1, -1, false},
  };
  for (const Case& c : cases) {
    TestPlugin plugin(Channels(c.text));
    EXPECT_EQ(plugin.LegalIO(c.inputs, c.outputs), c.legal)
        << (c.text ? c.text : "(none)") << " " << c.inputs << "," << c.outputs;
  }
}

TEST(PluginBaseChannels, DefaultProcessingCopiesInputsAndSilencesTheRest) {
  // One input and two outputs, with no process callback set: output 0 gets the input, while output
  // 1 has no matching input and must be written with zeros over the -9 mark.
  TestPlugin plugin(Channels("1-2"));
  plugin.SetMaxBlockSize(4);
  plugin.SetInputsConnected(0, 1, true);
  plugin.SetOutputsConnected(0, 2, true);
  Block block(1, 2, 4);
  plugin.AttachInputs(0, 1, block.inPtrs.data(), 4);
  plugin.AttachOutputs(0, 2, block.outPtrs.data());
  plugin.RunBlock(4);
  EXPECT_EQ(block.out[0], block.in[0]);
  EXPECT_EQ(block.out[1], std::vector<float>(4, 0.0f));
}

TEST(PluginBaseChannels, UnconnectedChannelsAreSkippedAndUseTheirScratch) {
  // Channel 1 is disconnected on both sides, in the middle, so a mix-up between channel numbers
  // and host buffer numbers shows.
  TestPlugin plugin(Channels("3-3"));
  plugin.SetMaxBlockSize(4);
  plugin.SetInputsConnected(0, 3, true);
  plugin.SetInputsConnected(1, 1, false);
  plugin.SetOutputsConnected(0, 3, true);
  plugin.SetOutputsConnected(1, 1, false);
  EXPECT_FALSE(plugin.IsInChannelConnected(1));
  EXPECT_TRUE(plugin.IsOutChannelConnected(2));
  // An index past the last channel counts as not connected.
  EXPECT_FALSE(plugin.IsOutChannelConnected(7));

  Block block(2, 2, 4);  // one host buffer for each connected channel
  std::vector<double> seen[3];
  plugin.process = [&](double** in, double** out, int frames) {
    for (int c = 0; c < 3; ++c) {
      seen[c].assign(in[c], in[c] + frames);
      // Adding 0.5 is exact for these small numbers in float as well, so the outputs can be
      // compared for equality.
      for (int i = 0; i < frames; ++i) out[c][i] = in[c][i] + 0.5;
    }
  };
  // Three channels are named but the array holds two pointers: the next pointer is used up only by
  // a connected channel. Channel 2 therefore reads buffer 1, the one with the 200s.
  plugin.AttachInputs(0, 3, block.inPtrs.data(), 4);
  plugin.AttachOutputs(0, 3, block.outPtrs.data());
  plugin.RunBlock(4);
  EXPECT_EQ(seen[0], (std::vector<double>{100, 101, 102, 103}));
  EXPECT_EQ(seen[1], std::vector<double>(4, 0.0));  // the scratch, zeros after SetMaxBlockSize
  EXPECT_EQ(seen[2], (std::vector<double>{200, 201, 202, 203}));
  EXPECT_EQ(block.out[0], (std::vector<float>{100.5f, 101.5f, 102.5f, 103.5f}));
  EXPECT_EQ(block.out[1], (std::vector<float>{200.5f, 201.5f, 202.5f, 203.5f}));
}

TEST(PluginBaseChannels, SetMaxBlockSizeClearsScratchOnlyOnAChange) {
  TestPlugin plugin(Channels("1-1"));
  plugin.SetMaxBlockSize(4);
  plugin.SetInputsConnected(0, 1, true);
  plugin.SetOutputsConnected(0, 1, true);
  Block block(1, 1, 4);
  // Attaching already converts the host's samples into the scratch. That is why they can still be
  // read after the channel is disconnected.
  plugin.AttachInputs(0, 1, block.inPtrs.data(), 4);
  plugin.SetInputsConnected(0, 1, false);  // now reads the scratch, which holds the last block

  std::vector<double> seen;
  plugin.process = [&](double** in, double**, int frames) { seen.assign(in[0], in[0] + frames); };
  // The same size again must leave the scratch alone, so the old samples 100 to 103 are still
  // there.
  plugin.SetMaxBlockSize(4);
  plugin.RunBlock(4);
  EXPECT_EQ(seen, (std::vector<double>{100, 101, 102, 103}));
  // A new size gives the scratch a new length and sets all of it to zero, the first four frames
  // too.
  plugin.SetMaxBlockSize(8);
  EXPECT_EQ(plugin.BlockSize(), 8);
  plugin.RunBlock(8);
  EXPECT_EQ(seen, std::vector<double>(8, 0.0));
}

TEST(PluginBaseChannels, BadRequestsFromTheAdapterDoNoHarm) {
  TestPlugin plugin(Channels("2-2"));
  plugin.SetMaxBlockSize(4);
  plugin.SetInputsConnected(-3, 100, true);  // clipped to the channels that exist
  // Starting at 1, this reaches only output 1 and leaves output 0 unconnected, so a single host
  // buffer is enough below.
  plugin.SetOutputsConnected(1, 100, true);
  EXPECT_TRUE(plugin.IsInChannelConnected(0) && plugin.IsInChannelConnected(1));
  EXPECT_FALSE(plugin.IsOutChannelConnected(0));

  int framesSeen = -1;
  std::vector<double> seen;
  plugin.process = [&](double** in, double** out, int frames) {
    framesSeen = frames;
    seen.assign(in[0], in[0] + frames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i) out[c][i] = 1.0;
  };
  // No buffer array: the inputs read silence.  A block longer than the
  // block size is cut to it, and the exact-size host buffer is not overrun.
  std::vector<float> host(4, 0.0f);
  // Just one pointer, for the one connected output. Attaching 50 channels must not read a second
  // entry.
  float* outs[] = {host.data()};
  plugin.AttachInputs(0, 2, nullptr, 1000);
  plugin.AttachOutputs(0, 50, outs);
  plugin.RunBlock(1000);
  // 1000 frames were asked for, but the processor is told 4, the length its buffers really have.
  EXPECT_EQ(framesSeen, 4);
  EXPECT_EQ(seen, std::vector<double>(4, 0.0));
  EXPECT_EQ(host, std::vector<float>(4, 1.0f));

  // No output array: processing runs, nothing is copied anywhere.
  plugin.AttachOutputs(0, 2, nullptr);
  plugin.RunBlock(4);
  plugin.PassThroughBlock(-7);
  EXPECT_EQ(framesSeen, 4);

  // Before any block size there are no samples to touch.
  TestPlugin fresh;
  // These calls have no expectation after them; the check is that they return without touching
  // memory. With no block size set, the scratch has no frames, so a length of 64 must be cut to
  // nothing.
  fresh.SetInputsConnected(0, 2, true);
  fresh.SetOutputsConnected(0, 2, true);
  fresh.RunBlock(64);
  fresh.PassThroughBlock(64);
}

TEST(PluginBaseChannels, PassThroughCopiesWithoutCallingTheProcessor) {
  TestPlugin plugin(Channels("2-2"));
  plugin.SetMaxBlockSize(8);
  plugin.SetInputsConnected(0, 2, true);
  plugin.SetOutputsConnected(0, 2, true);
  bool processed = false;
  // Would set the flag if the pass-through went by way of the processor.
  plugin.process = [&](double**, double**, int) { processed = true; };
  Block block(2, 2, 8);
  plugin.AttachInputs(0, 2, block.inPtrs.data(), 8);
  plugin.AttachOutputs(0, 2, block.outPtrs.data());
  plugin.PassThroughBlock(8);
  EXPECT_FALSE(processed);
  EXPECT_EQ(block.out[0], block.in[0]);
  EXPECT_EQ(block.out[1], block.in[1]);
}

// Converting on demand: the plug-in converts the stretches it asks for, reads
// the host's buffers only as far as they were attached, delivers only inside
// RunBlock, and the pass-through copies the host's buffers (also crossed
// ones, where each output is the other channel's input).
TEST(PluginBaseChannels, ConvertingOnDemandReadsAndDeliversOnlyWhatWasAsked) {
  TestPlugin plugin(Channels("2-2"));
  // In this mode the plug-in's own code calls WidenInputs and NarrowOutputs for the frames it
  // needs, instead of having whole blocks converted around it.
  plugin.SetConvertsOnDemand(true);
  plugin.SetMaxBlockSize(8);
  plugin.SetInputsConnected(0, 2, true);
  plugin.SetOutputsConnected(0, 2, true);
  Block block(2, 2, 8);
  bool hostSeen[2] = {};
  plugin.process = [&](double** in, double** out, int frames) {
    hostSeen[0] = plugin.HostInput(0, frames) != nullptr;
    // The buffers were attached with 8 frames, so asking for 9 gives null and not a pointer that
    // is too short.
    hostSeen[1] = plugin.HostInput(1, frames + 1) != nullptr;  // longer than attached
    // The arguments are the first frame and the end, which is not included: frames 2 to 7 are
    // converted here, and frames 2 to 6 are delivered by the call with frames - 1 below.
    plugin.WidenInputs(2, frames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i) out[c][i] = in[c][i] + 0.5;
    plugin.NarrowOutputs(2, frames - 1);
  };
  plugin.AttachInputs(0, 2, block.inPtrs.data(), 8);
  plugin.AttachOutputs(0, 2, block.outPtrs.data());
  plugin.RunBlock(8);
  EXPECT_TRUE(hostSeen[0]);
  EXPECT_FALSE(hostSeen[1]);
  // Frames 0-1 were never converted (the scratch's zeros), 7 never delivered.
  EXPECT_EQ(block.out[0], (std::vector<float>{-9, -9, 102.5f, 103.5f, 104.5f, 105.5f, 106.5f, -9}));
  // The host's buffers are only lent for one block, so the pointers must not be handed out later.
  EXPECT_EQ(plugin.HostInput(0, 1), nullptr);  // forgotten after the block

  // Outside RunBlock nothing reaches the host's buffers.
  block.out[1].assign(8, -9.0f);
  // Null inputs are fine here because the block has zero frames, so the callback's loops read
  // nothing through them.
  double* ins[] = {nullptr, nullptr};
  std::vector<double> scratch(8, 0.0);
  double* outs[] = {scratch.data(), scratch.data()};
  // Calls the processing directly, without RunBlock around it. The buffers attached earlier still
  // exist, so a delivery by mistake would replace the -9 marks.
  plugin.ProcessAudio(ins, outs, 0);
  plugin.NarrowOutputs(0, 8);
  EXPECT_EQ(block.out[1], std::vector<float>(8, -9.0f));

  struct Case {
    const char* what;
    bool crossed;
    int attached;  // frames the inputs were attached with
  };
  for (const Case& c : {Case{"separate", false, 8}, Case{"crossed", true, 8}, Case{"short input", false, 5}}) {
    SCOPED_TRACE(c.what);
    Block fresh(2, 2, 8);
    // Copied before the pass-through, since in the crossed case the input buffers are also the
    // output buffers and get overwritten.
    std::vector<float> expected[2] = {fresh.in[0], fresh.in[1]};
    // Output 0 is the memory of input 1 and the other way round. Copying one channel after the
    // other would put the 100s over input 1 before it was read, and both channels would end up
    // with the 100s.
    float* crossed[] = {fresh.in[1].data(), fresh.in[0].data()};
    std::vector<const float*> ins2 = fresh.inPtrs;
    // Converted before the pass-through: what a stretch of the short input read.
    plugin.process = [](double**, double**, int) {};
    // With 5 attached frames out of 8, the pass-through is asked for the same 5, and just those
    // are compared.
    plugin.AttachInputs(0, 2, ins2.data(), c.attached);
    plugin.AttachOutputs(0, 2, c.crossed ? crossed : fresh.outPtrs.data());
    plugin.PassThroughBlock(c.attached);
    float* const* outs2 = c.crossed ? crossed : fresh.outPtrs.data();
    for (int ch = 0; ch < 2; ++ch) {
      expected[ch].resize(static_cast<std::size_t>(c.attached));
      EXPECT_EQ(std::vector<float>(outs2[ch], outs2[ch] + c.attached), expected[ch]) << ch;
    }
  }
}

// Block lengths that end at and partway through a vector step: inputs widen
// exactly, outputs round as a single conversion does (specials included), and
// nothing past the block is read or written.
TEST(PluginBaseChannels, SampleConversionsAreExactAtEveryBlockLength) {
  constexpr int kBlock = 40;
  constexpr int kSlack = 3;  // host output entries past the block, which must keep their mark
  constexpr float kMark = -9.0f;
  const float inf = std::numeric_limits<float>::infinity();
  // Negative zero, a number below the normal float range, infinities and NaN: values that a faulty
  // conversion could change without an ordinary comparison noticing.
  const float specialIn[] = {-0.0f, 1e-40f, -3.4e38f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 0.1f};
  // The first two lie exactly halfway between neighbouring floats and must go to the even one: 1 +
  // 2^-24 becomes 1, while 1 + 3 * 2^-24 becomes 1 + 2^-22. 5e-324 is far too small for a float
  // and becomes 0.
  const double specialOut[] = {1.0 + 0x1p-24, 1.0 + 0x3p-24, -1.0 / 3.0, 1e-40, 5e-324, -0.0,
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  // The specials fill the first frames and are shifted by one per channel, so the same value sits
  // at a different place of a vector step in each channel. Ordinary numbers follow.
  const auto inValue = [&](int c, int i) {
    return i < 7 ? specialIn[(i + c) % 7] : static_cast<float>(0.37 * i - c);
  };
  const auto outValue = [&](int c, int i) { return i < 8 ? specialOut[(i + c) % 8] : 0.1 * i + c * 1e-9; };
  // Compares bits because == takes -0.0 for 0.0 and finds a NaN unequal to itself. A float fills
  // four of the eight bytes and the others stay zero, so two floats still compare properly.
  const auto bitsOf = [](auto value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
  };

  TestPlugin plugin(Channels("2-2"));
  plugin.SetMaxBlockSize(kBlock);
  plugin.SetInputsConnected(0, 2, true);
  plugin.SetOutputsConnected(0, 2, true);
  for (const int frames : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, kBlock}) {
    SCOPED_TRACE(frames);
    // Inputs exactly the block long, so reading past them is caught.
    std::vector<float> in[2];
    std::vector<float> out[2];
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < frames; ++i) in[c].push_back(inValue(c, i));
      out[c].assign(static_cast<std::size_t>(frames + kSlack), kMark);
    }
    std::vector<double> seen[2];
    // The callback refers to the arrays of this round of the loop, so it has to be set anew in
    // each round before the block runs.
    plugin.process = [&](double** ins, double** outs, int n) {
      for (int c = 0; c < 2; ++c) {
        seen[c].assign(ins[c], ins[c] + n);
        for (int i = 0; i < n; ++i) outs[c][i] = outValue(c, i);
      }
    };
    const float* ins[] = {in[0].data(), in[1].data()};
    float* outs[] = {out[0].data(), out[1].data()};
    plugin.AttachInputs(0, 2, ins, frames);
    plugin.AttachOutputs(0, 2, outs);
    plugin.RunBlock(frames);
    for (int c = 0; c < 2; ++c) {
      // Stops here if the length is wrong, since the loop below indexes by frames.
      ASSERT_EQ(seen[c].size(), static_cast<std::size_t>(frames));
      for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(bitsOf(seen[c][i]), bitsOf(static_cast<double>(in[c][i]))) << c << ":" << i;
        // The reference is one plain cast for each sample, so a conversion of several samples at
        // once has to round in the same way.
        EXPECT_EQ(bitsOf(out[c][i]), bitsOf(static_cast<float>(outValue(c, i)))) << c << ":" << i;
      }
      for (int i = frames; i < frames + kSlack; ++i) EXPECT_EQ(out[c][i], kMark) << c << ":" << i;
    }
  }
}

TEST(PluginBaseParams, SetParameterFromGUIReportsThePositionAsPassed) {
  TestPlugin plugin;
  const int shape = TestPlugin::kShape;
  // The stored value is rounded, but the report carries 0.6 as it was passed, not a position
  // worked out again from the rounded value.
  plugin.SetParameterFromGUI(shape, 0.6);  // rounds to 1
  EXPECT_EQ(plugin.GetParam(shape)->Value(), 1.0);
  ASSERT_EQ(plugin.informed.size(), 1u);
  EXPECT_EQ(plugin.informed[0], std::make_pair(shape, 0.6));
  EXPECT_EQ(plugin.changes, std::vector<int>{shape});

  // A refused value and an unknown index change and report nothing.
  plugin.SetParameterFromGUI(shape, std::numeric_limits<double>::quiet_NaN());
  plugin.SetParameterFromGUI(99, 0.5);
  plugin.SetParameterFromGUI(-1, 0.5);
  EXPECT_EQ(plugin.GetParam(shape)->Value(), 1.0);
  EXPECT_EQ(plugin.informed.size(), 1u);
  EXPECT_EQ(plugin.changes.size(), 1u);
  EXPECT_EQ(plugin.GetParam(99), nullptr);
}

TEST(PluginBaseParams, NotifyAllParametersRunsEveryChangeInOrder) {
  TestPlugin plugin;
  plugin.NotifyAllParameters();
  // One change for each of the five parameters, by rising index.
  EXPECT_EQ(plugin.changes, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(PluginBaseParams, StateMatchesComparesInSinglePrecision) {
  TestPlugin plugin;
  plugin.SetSampleValues(1);
  // Two entries that belong to something else come first, so the start offset 2 passed below
  // really matters.
  std::vector<double> values = {7.0, 7.0};
  for (double v : plugin.Values()) values.push_back(v);
  EXPECT_TRUE(plugin.StateMatches(values.data(), 2));
  values[2] += 1e-9;  // lost in single precision
  EXPECT_TRUE(plugin.StateMatches(values.data(), 2));
  // Large enough to survive the conversion to float: near 100 neighbouring floats are less than
  // 0.00001 apart.
  values[3] += 0.01;
  EXPECT_FALSE(plugin.StateMatches(values.data(), 2));
  EXPECT_FALSE(plugin.StateMatches(nullptr, 0));
  TestPlugin::Config none;
  none.numParams = 0;
  // With no parameters there is nothing to compare, so even a null pointer matches; with
  // parameters it does not.
  EXPECT_TRUE(TestPlugin(none).StateMatches(nullptr, 0));
}

TEST(PluginBaseIdentity, VersionAndNames) {
  TestPlugin::Config config;
  // 65536 is 0x010000, one byte each for 1, 0 and 0. The decimal form gives each part two digits:
  // 1 * 10000 + 0 * 100 + 0 = 10000.
  config.version = 65536;
  TestPlugin plugin(config);
  EXPECT_EQ(plugin.GetVersion(false), 65536);
  EXPECT_EQ(plugin.GetVersion(true), 10000);
  EXPECT_EQ(TestPlugin().GetVersion(true), 10203);
  EXPECT_STREQ(plugin.EffectName(), "Test effect");
  EXPECT_STREQ(plugin.ManufacturerName(), "Test maker");
  EXPECT_EQ(plugin.UniqueID(), int32_t(FourCC("Tstp")));
  EXPECT_EQ(plugin.GetHostCode(), -1);
  EXPECT_EQ(plugin.GetPluginApi(), kApiAU);
  // Starts out non-empty to show that the buffer is set to an empty string even when the call
  // returns false.
  char note[8] = "x";
  EXPECT_FALSE(plugin.GetMidiNoteName(60, note, sizeof note));
  EXPECT_STREQ(note, "");
}

// With no handling of its own, the plug-in passes a message on unchanged, including its offset of
// 12 frames within the block.
TEST(PluginBaseMidi, DefaultForwardsIncomingMessages) {
  TestPlugin plugin;
  plugin.OnMidiMessage(MidiMessage::MakeNoteOn(60, 90, 12, 0));
  ASSERT_EQ(plugin.sent.size(), 1u);
  EXPECT_EQ(plugin.sent[0].offset, 12);
  EXPECT_EQ(plugin.sent[0].data2, 90);
}

TEST(PluginBaseEditor, AttachEditorPushesPositionsThenMakesSurfaces) {
  TestPlugin plugin;
  plugin.SetSampleValues(2);
  // A raw pointer without a delete, because the plug-in takes over the editor when it is attached.
  auto* editor = new RecordingEditor;
  plugin.AttachEditor(nullptr);
  EXPECT_EQ(plugin.Editor(), nullptr);
  plugin.AttachEditor(editor);
  EXPECT_EQ(plugin.Editor(), editor);
  ASSERT_EQ(editor->updates.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(editor->updates[i].index, i);
    EXPECT_TRUE(editor->updates[i].normalized);
    EXPECT_EQ(editor->updates[i].value, plugin.GetParam(i)->ToNormalized());
  }
  EXPECT_EQ(editor->surfacesMade, 6);  // after all five updates

  // Forgets the updates from attaching, so the next count covers the refresh alone. Attaching
  // sends normalized positions, the refresh sends plain values.
  editor->updates.clear();
  plugin.RefreshEditorValues();
  ASSERT_EQ(editor->updates.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(editor->updates[i].normalized);
    EXPECT_EQ(editor->updates[i].value, plugin.GetParam(i)->Value());
  }
}

TEST(PluginBaseEditor, DestructorDeletesTheEditorBeforeAnythingElse) {
  auto plugin = std::make_unique<TestPlugin>();
  // Not a start value of the variables below, so reading 321 back proves that the callback ran and
  // met a live parameter.
  plugin->GetParam(0)->SetValue(321.0);
  double seenByEditor = 0.0;
  int paramsSeen = 0;
  auto* editor = new RecordingEditor;
  // The editor's controls may read the plug-in while they go away.
  editor->onDestroy = [&, p = plugin.get()] {
    paramsSeen = p->NumParams();
    seenByEditor = p->GetParam(0)->Value();
  };
  plugin->AttachEditor(editor);
  plugin.reset();
  // Five parameters seen from the editor's destructor mean that the parameter list was still whole
  // at that time.
  EXPECT_EQ(paramsSeen, 5);
  EXPECT_EQ(seenByEditor, 321.0);
}
