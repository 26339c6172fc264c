// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// quillon-render --plot on small renders with known notes: the picture is
// read back with libpng and probed where the layout puts each part.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <png.h>
#include <sndfile.h>

#include "apps/render/PlotData.h"
#include "apps/render/PlotPicture.h"
#include "platform/raster/RasterFont.h"

namespace fs = std::filesystem;
namespace pc = plot_colors;

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 2.0;
// 96000 frames, the length of the input written by WriteWav and the default range of the picture.
constexpr int64_t kFrames = static_cast<int64_t>(kSeconds * kRate);

// Notes at 120 beats a minute, 480 ticks a beat: a tick is 1/960 s.
struct Note {
  // Both times are in seconds from the start of the render.
  double mOn;
  double mOff;
};
// All four edges fall on whole ticks (480, 960, 1200, 1440) and whole frames, so no rounding
// shifts them. The notes must stay in order and apart, because WriteMidi writes the events in this
// order with unsigned deltas.
const std::vector<Note> kNotes = {{0.5, 1.0}, {1.25, 1.5}};

struct Picture {
  int mWidth = 0;
  int mHeight = 0;
  std::vector<uint32_t> mRgba;  // R, G, B, A from the low byte up

  // There is no bounds check: x and y must lie within the picture, and a picture that failed to
  // load has no pixels at all.
  uint32_t At(int x, int y) const { return mRgba[static_cast<size_t>(y) * mWidth + x]; }
  // The colour as the raster kit packs it (A, R, G, B in memory).
  bool Is(int x, int y, uint32_t kit) const {
    // Alpha is left out of the comparison; the three colour channels must match exactly, so a
    // blended pixel does not count.
    const uint32_t p = At(x, y);
    return (p & 0xFF) == RasterRed(kit) && ((p >> 8) & 0xFF) == RasterGreen(kit) &&
           ((p >> 16) & 0xFF) == RasterBlue(kit);
  }
  bool Dark(int x, int y) const {
    // True when the three channels average below 150 of 255, which catches text ink whatever its
    // exact shade.
    const uint32_t p = At(x, y);
    return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 3 * 150;
  }
};

// Reads a PNG through libpng's simplified API. A file that can't be opened adds a test failure and
// gives an empty picture of size 0 by 0.
Picture ReadPng(const fs::path& path) {
  Picture picture;
  png_image image{};
  // libpng checks the version before it reads anything, and the other fields must start at zero.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path;
    return picture;
  }
  // Set between the two read calls: it asks libpng to convert whatever the file holds to four
  // bytes a pixel, which is what lets one uint32_t stand for one pixel.
  image.format = PNG_FORMAT_RGBA;
  picture.mWidth = static_cast<int>(image.width);
  picture.mHeight = static_cast<int>(image.height);
  picture.mRgba.resize(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 means tightly packed rows, matching the y * width + x that At computes.
  if (!png_image_finish_read(&image, nullptr, picture.mRgba.data(), 0, nullptr))
    ADD_FAILURE() << "cannot decode " << path;
  return picture;
}

// A file that can't be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes two seconds of stereo float samples. Unless silent, both channels carry the same sine at
// 0.6 of full scale, stepping 0.02 radians a frame, which is about 153 Hz at 48000 Hz.
void WriteWav(const fs::path& path, bool silent) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  info.samplerate = kRate;
  info.channels = 2;
  std::vector<float> samples(static_cast<size_t>(2 * kFrames), 0.0f);
  if (!silent)
    for (int64_t f = 0; f < kFrames; ++f)
      samples[2 * f] = samples[2 * f + 1] = static_cast<float>(0.6 * std::sin(0.02 * static_cast<double>(f)));
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_writef_float(file, samples.data(), kFrames);
  sf_close(file);
}

// Appends a MIDI variable-length quantity: seven bits a byte, highest group first, the top bit set
// on all but the last byte. 480 gives 0x60 from its low bits, then 3 is put in front as 0x83, so
// the bytes are 83 60. Zero gives a single 00.
void PutVarLen(std::string& out, uint32_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  out += bytes;
}

// Writes a format 0 file with one track. It holds no tempo event, so the MIDI default of 120 beats
// a minute applies, and with 480 ticks a beat that makes the 960 ticks a second used below.
void WriteMidi(const fs::path& path, const std::vector<Note>& notes, int velocity) {
  struct Event {
    uint32_t tick;
    uint8_t status, velocity;
  };
  std::vector<Event> events;
  for (const Note& n : notes) {
    events.push_back({static_cast<uint32_t>(std::lround(n.mOn * 960)), 0x90, static_cast<uint8_t>(velocity)});
    events.push_back({static_cast<uint32_t>(std::lround(n.mOff * 960)), 0x80, 0});
  }
  std::string track;
  uint32_t now = 0;
  for (const Event& e : events) {
    // Delta times count from the previous event. The subtraction is unsigned, so an event earlier
    // than the one before it would wrap to a huge delta.
    PutVarLen(track, e.tick - now);
    now = e.tick;
    track += {static_cast<char>(e.status), 60, static_cast<char>(e.velocity)};
  }
  // The end-of-track event. The length is given because the string starts with a zero byte, at
  // which a plain literal would end.
  track += std::string("\x00\xFF\x2F\x00", 4);
  // The 14 header bytes: the tag, a length of 6, format 0, one track, and 0x01E0 for 480 ticks a
  // beat. The explicit length keeps the zeros inside.
  std::string file("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
  file += "MTrk";
  // The chunk length is big-endian and counts the whole track, so it can be written only once the
  // track is complete.
  for (int shift : {24, 16, 8, 0}) file += static_cast<char>((track.size() >> shift) & 0xFF);
  file += track;
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the program is run on it.
  std::ofstream(path, std::ios::binary) << file;
}

// Gives each test a folder of its own and the means to run the render program there and read back
// its picture and its error text.
class PlotTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time out of each
    // other's folders.
    mDir = fs::temp_directory_path() / ("quillon-plot-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, since some tests check that
    // files do not exist.
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }

  // Runs the program in the test's folder; returns its exit status.
  int Run(const std::string& args) {
    // The cd happens in the child shell, so the relative file names in the arguments refer to the
    // test's folder while the test's own working directory stays put.
    const std::string command = "cd '" + mDir.string() + "' && '" QUILLON_RENDER_EXE "' " + args +
                                " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    // Replaced on each run, so a failure message shows the errors of the latest one.
    mErr = ReadBytes(mDir / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A render of the two notes with an envelope that opens and closes at once.
  Picture Render(const std::string& extra, const std::string& size = "", bool silent = false, int velocity = 100) {
    // The inputs are written anew for each render, so a test can mix silent, loud and soft ones.
    // With zero attack, decay and release and full sustain, the gain steps at the notes, which is
    // what lets tests predict it column by column.
    WriteWav(mDir / "in.wav", silent);
    WriteMidi(mDir / "notes.mid", kNotes, velocity);
    // With no size the option is left out altogether, so the program's default size gets tested
    // too.
    const std::string sizeArg = size.empty() ? "" : " --plot-size " + size;
    EXPECT_EQ(Run("in.wav -m notes.mid -o out.wav --plot plot.png" + sizeArg +
                  " -s 'attack time=0' -s 'release time=0' -s 'decay time=0' -s 'sustain level=100' " + extra),
              0)
        << mErr;
    return ReadPng(mDir / "plot.png");
  }

  fs::path mDir;
  std::string mErr;
};

// The topmost row of the gain curve in a column (the panel's bottom when none).
int CurveTop(const Picture& p, const PlotLayout& l, int x) {
  // Rows count downward, so the first match from the top is the highest gain drawn in that column.
  for (int y = l.mGain.mY; y < l.mGain.Bottom(); ++y)
    if (p.Is(x, y, pc::kGain)) return y;
  return l.mGain.Bottom();
}

// True when the curve reaches above the middle of the gain scale. A column without any curve
// yields the panel's bottom and so counts as low.
bool High(const Picture& p, const PlotLayout& l, int x) { return CurveTop(p, l, x) < l.GainY(0.5); }

// Columns counted from the panel's left edge, in the order of kNotes; add the panel's mX to get a
// picture column.
struct Expected {
  std::vector<int> mOn;
  std::vector<int> mOff;
};

Expected ColumnsOfNotes(const PlotColumns& columns) {
  Expected e;
  for (const Note& n : kNotes) {
    // Seconds become frames first: 0.5 s is frame 24000. The range of the columns must hold all
    // the notes, as ColumnOf answers -1 outside it.
    e.mOn.push_back(columns.ColumnOf(std::llround(n.mOn * kRate)));
    e.mOff.push_back(columns.ColumnOf(std::llround(n.mOff * kRate)));
  }
  return e;
}

// The reduction on its own: every frame lands in the column ColumnOf names,
// whatever the blocks, and the columns tile the range in order (with gaps
// only where the range has fewer frames than the picture has columns).
TEST(PlotColumnsTest, BlocksOfAnySizeFillTheColumnsTheFramesBelongTo) {
  struct Case {
    int64_t first, end;
    int columns;
  };
  // The cases cover a range that starts past 0, very few frames, exactly one frame a column (5999
  // of each), many frames a column, and fewer frames than columns.
  for (const Case& c : {Case{1000, 1000 + 50'000, 1134}, Case{0, 7, 3}, Case{5, 6004, 5999}, Case{0, 90'001, 7},
                       Case{0, 100, 1134}}) {
    for (int blockSize : {1, 37, 512, 4096}) {
      SCOPED_TRACE(std::to_string(c.columns) + " columns, blocks of " + std::to_string(blockSize));
      PlotColumns columns(c.first, c.end, c.columns);
      std::vector<float> frames(static_cast<size_t>(blockSize));
      // Starting 700 frames early and running past the end gives blocks that lie wholly outside
      // the range and blocks that straddle its edges; the frames outside must leave no trace.
      for (int64_t start = c.first - 700; start < c.end + 700; start += blockSize) {  // also outside the range
        // Each sample's value is its own frame number, small enough for a float to hold exactly,
        // so a column's minimum, maximum and last value tell which frames went into it.
        for (int i = 0; i < blockSize; ++i) frames[static_cast<size_t>(i)] = static_cast<float>(start + i);
        PlotBlock block;
        block.mFirstFrame = start;
        block.mFrames = blockSize;
        // One input channel, one output channel and the gain share the ramp. The other channels
        // are left unset, and the check below expects the other input to stay unseen.
        block.mIn[0] = block.mOut[1] = block.mGain = frames.data();
        columns.Add(block);
      }
      // Starting at -1 makes the first frame's column 0 wherever gaps are not allowed.
      int previous = -1;
      for (int64_t f = c.first; f < c.end; ++f) {
        const int col = columns.ColumnOf(f);
        const bool gaps = c.end - c.first < c.columns;
        ASSERT_TRUE(col == previous || col == previous + 1 || (gaps && col > previous)) << "frame " << f;
        const PlotColumn& column = columns.Columns()[static_cast<size_t>(col)];
        if (col != previous) {
          // The ramp rises, so a column's minimum is the first frame that belongs to it; a frame
          // put in the wrong neighbour would show up here.
          ASSERT_EQ(column.mIn[0].mMin, static_cast<float>(f)) << "column " << col;
        }
        ASSERT_TRUE(column.mIn[0].mSeen && column.mOut[1].mSeen && !column.mIn[1].mSeen);
        ASSERT_LE(static_cast<float>(f), column.mGain.mMax);
        previous = col;
      }
      EXPECT_EQ(previous, c.columns - 1);
      // The last gain of the last column is that of the range's last frame: for 1000 to 51000 it
      // is 50999.
      EXPECT_EQ(columns.Columns().back().mGainLast, static_cast<float>(c.end - 1));
      EXPECT_EQ(columns.ColumnOf(c.first - 1), -1);
      EXPECT_EQ(columns.ColumnOf(c.end), -1);
    }
  }
}

TEST_F(PlotTest, GainRisesAndFallsAtTheNotesAndTheMarksSitThere) {
  struct Case {
    std::string size;
    std::string range;
    PlotSize plotSize;
    // The range in seconds, which must say the same as the option text in range, or the whole
    // render where that is empty.
    double start, end;
  };
  const Case cases[] = {{"", "", {1200, 600}, 0.0, kSeconds},
                        {"640x300", "0.25,1.75", {640, 300}, 0.25, 1.75},
                        {"200x120", "", {200, 120}, 0.0, kSeconds}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + c.size + " range " + c.range);
    const Picture p = Render(c.range.empty() ? "" : "--plot-range " + c.range, c.size);
    const PlotLayout l = LayoutPlot(c.plotSize);
    ASSERT_EQ(p.mWidth, c.plotSize.mWidth);
    ASSERT_EQ(p.mHeight, c.plotSize.mHeight);
    // No blocks are added here: the object serves only to map frames to columns the way the
    // picture does.
    const PlotColumns columns(std::llround(c.start * kRate), std::llround(c.end * kRate), l.Columns());
    const Expected e = ColumnsOfNotes(columns);
    const int x0 = l.mGain.mX;
    for (size_t n = 0; n < kNotes.size(); ++n) {
      // Low up to the column before the note-on, high from the one after;
      // high up to the note-off's column, low from the one after.
      EXPECT_FALSE(High(p, l, x0 + e.mOn[n] - 1)) << "note " << n;
      // The columns of the edges themselves are left out, since such a column can hold frames from
      // both sides of the step.
      EXPECT_TRUE(High(p, l, x0 + e.mOn[n] + 1)) << "note " << n;
      EXPECT_TRUE(High(p, l, x0 + e.mOff[n] - 1)) << "note " << n;
      EXPECT_FALSE(High(p, l, x0 + e.mOff[n] + 1)) << "note " << n;
    }
    // Midway through the first note the gain is fully open, and midway between the left edge and
    // that note it is closed; three pixels allow for the thickness of the line.
    EXPECT_NEAR(CurveTop(p, l, x0 + (e.mOn[0] + e.mOff[0]) / 2), l.GainY(1.0), 3);
    EXPECT_NEAR(CurveTop(p, l, x0 + e.mOn[0] / 2), l.GainY(0.0), 3);

    // The marks: note-ons and note-offs exactly in their columns, nowhere else.
    std::vector<int> ons, offs;
    // Marks grow upward from the bottom of their strip, so a row near its foot meets even a short
    // one.
    const int row = l.mMarks.Bottom() - 2;
    for (int c2 = 0; c2 < l.Columns(); ++c2) {
      if (p.Is(x0 + c2, row, pc::kNoteOn)) ons.push_back(c2);
      if (p.Is(x0 + c2, row, pc::kNoteOff)) offs.push_back(c2);
    }
    // Comparing whole lists checks the count and order too: a mark two columns wide or a stray one
    // would add an entry.
    EXPECT_EQ(ons, e.mOn);
    EXPECT_EQ(offs, e.mOff);
  }
}

TEST_F(PlotTest, InverseMirrorsTheCurveAndVelocitySetsTheMarksHeight) {
  const Picture normal = Render("");
  const Picture inverse = Render("-s inverse=on");
  // Only this render uses velocity 64 and turns velocity on; the other two play at 100 with it
  // off.
  const Picture soft = Render("-s velocity=on", "", false, 64);
  // The default layout has to match the size the program draws when no --plot-size is given.
  const PlotLayout l = LayoutPlot({});
  const PlotColumns columns(0, kFrames, l.Columns());
  const Expected e = ColumnsOfNotes(columns);
  int compared = 0;
  for (int c = 0; c < l.Columns(); ++c) {
    bool nearEdge = false;
    for (size_t n = 0; n < kNotes.size(); ++n)
      nearEdge = nearEdge || std::abs(c - e.mOn[n]) <= 1 || std::abs(c - e.mOff[n]) <= 1;
    // Columns at an edge or next to one may contain both levels, so high and low are not opposites
    // there. Four edges of three columns skip 12 at most.
    if (nearEdge) continue;
    const int x = l.mGain.mX + c;
    ASSERT_NE(High(normal, l, x), High(inverse, l, x)) << "column " << c;
    // Mirrored about the middle of 0..1.
    EXPECT_NEAR(l.GainY(0.0) - CurveTop(normal, l, x), CurveTop(inverse, l, x) - l.GainY(1.0), 3) << "column " << c;
    ++compared;
  }
  // Makes sure the loop really compared the bulk of the picture and did not skip its way to
  // success.
  EXPECT_GT(compared, l.Columns() * 9 / 10);

  // Velocity 64 of 127: the note-on mark rises about half the strip.
  auto height = [&](const Picture& p, int column) {
    // Counts upward from the strip's bottom row and stops at the first pixel of another colour, so
    // only an unbroken mark is measured.
    int h = 0;
    for (int y = l.mMarks.Bottom() - 1; y >= l.mMarks.mY && p.Is(l.mMarks.mX + column, y, pc::kNoteOn); --y) ++h;
    return h;
  };
  const int full = height(normal, e.mOn[0]);
  EXPECT_GE(full, l.mMarks.mH - 3);
  // 64/127 is about 0.504, so the soft mark should be just over half as high, give or take two
  // pixels.
  EXPECT_NEAR(height(soft, e.mOn[0]), full * 64.0 / 127.0, 2.0);
  EXPECT_NEAR(height(inverse, e.mOn[0]), full, 0);  // velocity off: every mark full height
  // ...and the gain follows the velocity.
  EXPECT_NEAR(CurveTop(soft, l, l.mGain.mX + (e.mOn[0] + e.mOff[0]) / 2), l.GainY(64.0 / 127.0), 3);
}

TEST_F(PlotTest, ASilentInputIsAFlatLineAndTheSameRenderGivesTheSameBytes) {
  const Picture p = Render("", "", true);
  const PlotLayout l = LayoutPlot({});
  for (const PlotRect* panel : {&l.mInput, &l.mOutput}) {
    const uint32_t color = panel == &l.mInput ? pc::kInput : pc::kOutput;
    // Each panel has two lanes, one a channel, and silence should draw exactly one row in each, at
    // its zero line.
    const int zero0 = PlotLayout::LaneZeroY(*panel, 0);
    const int zero1 = PlotLayout::LaneZeroY(*panel, 1);
    for (int x = panel->mX; x < panel->Right(); ++x) {
      ASSERT_TRUE(p.Is(x, zero0, color) && p.Is(x, zero1, color)) << "column " << x - panel->mX;
      for (int y = panel->mY; y < panel->Bottom(); ++y)
        if (y != zero0 && y != zero1) {
          ASSERT_FALSE(p.Is(x, y, color)) << x << "," << y;
        }
    }
  }
  // Read before the next render overwrites the file. The second comparison is of raw bytes, so
  // anything that varies from run to run, even outside the pixels, would fail it.
  const std::string first = ReadBytes(mDir / "plot.png");
  Render("", "", true);
  EXPECT_EQ(ReadBytes(mDir / "plot.png"), first);
}

TEST_F(PlotTest, TickLabelsAreCentredOnTheirTicks) {
  for (const PlotSize size : {PlotSize{1200, 600}, PlotSize{3000, 900}, PlotSize{200, 120}}) {
    SCOPED_TRACE(std::to_string(size.mWidth) + "x" + std::to_string(size.mHeight));
    const Picture p = Render("", std::to_string(size.mWidth) + "x" + std::to_string(size.mHeight));
    const PlotLayout l = LayoutPlot(size);
    // Ticks: the axis colour just below the axis line.
    std::vector<int> ticks;
    for (int x = l.mGain.mX; x < l.mGain.Right(); ++x)
      if (p.Is(x, l.mAxisY + l.mTickLength, pc::kAxis)) ticks.push_back(x);
    // The test ends here with fewer than two ticks, as the comparison below would then prove
    // little.
    ASSERT_GE(ticks.size(), 2u);
    // Labels: runs of dark ink in the label band, split where a gap wider
    // than half the font leaves no ink.
    std::vector<std::pair<int, int>> labels;
    // Starts wide enough for the first ink found to open a label, so labels.back() always has
    // something to extend.
    int gap = l.mFontPx;
    for (int x = 0; x < p.mWidth; ++x) {
      bool ink = false;
      // The band is one and a half font heights tall, cut at the picture's lower edge so that Dark
      // is not asked for rows beyond it; the scan stops at the first dark pixel.
      for (int y = l.mLabelY; y < std::min(p.mHeight, l.mLabelY + l.mFontPx * 3 / 2) && !ink; ++y) ink = p.Dark(x, y);
      if (!ink) {
        ++gap;
        continue;
      }
      // With a 12-pixel font, six blank columns stay within a label and seven begin a new one.
      if (gap > l.mFontPx / 2) labels.push_back({x, x});
      labels.back().second = x;
      gap = 0;
    }
    std::vector<int> centres;
    for (const auto& [from, to] : labels)
      if ((from + to) / 2 >= l.mGain.mX - l.mFontPx) centres.push_back((from + to) / 2);  // not the axis's name
    // Labels and ticks are paired by index below, which is valid only when there are equally many.
    ASSERT_EQ(centres.size(), ticks.size());
    // The tolerance grows with the font: 12 pixels allow 4 columns, in whole-number division.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(centres[i], ticks[i], 2 + l.mFontPx / 6) << "tick " << i;
  }
}

TEST_F(PlotTest, BadOptionsAreRefusedBeforeAnythingIsWritten) {
  // Both inputs are valid, so a refusal comes from the plot options alone.
  WriteWav(mDir / "in.wav", false);
  WriteMidi(mDir / "notes.mid", kNotes, 100);
  struct Case {
    std::string args;
    std::string message;
    int status = 2;  // a usage error; 1 where the run finds the fault
  };
  const Case cases[] = {
      {"--plot p.png --plot-size 199x120", "--plot-size 199x120: must be from 200x120 to 8000x4000 pixels"},
      {"--plot p.png --plot-size 8000x4001", "must be from 200x120 to 8000x4000 pixels"},
      {"--plot p.png --plot-size 1200", "--plot-size 1200: must be WIDTHxHEIGHT in pixels"},
      {"--plot p.png --plot-size 12x-5", "must be WIDTHxHEIGHT"},
      {"--plot p.png --plot-range 2,1", "--plot-range 2,1: the end must come after the start"},
      {"--plot p.png --plot-range 1,1", "the end must come after the start"},
      {"--plot p.png --plot-range -1,1", "the start must not be negative"},
      {"--plot p.png --plot-range one,2", "must be START,END in seconds"},
      {"--plot p.png --plot-range 0x10,0x20", "must be START,END in seconds"},
      {"--plot p.png --plot-range 1,inf", "must be START,END in seconds"},
      {"--plot p.png --plot-range 1e-300,2e-300", "--plot-range 1e-300,2e-300 is empty: it holds no sample at 48000 Hz", 1},
      {"--plot p.png --plot-range 3,4", "starts at 3 s, at or after the end of the render (2 s)", 1},
      {"--plot-size 800x400", "--plot-size: needs --plot FILE.png"},
      {"--plot-range 0,1", "--plot-range: needs --plot FILE.png"},
      {"--plot -", "the picture needs a file"},
      {"--plot nowhere/p.png", "--plot nowhere/p.png: folder nowhere: No such file or directory", 1},
      {"--plot .", "--plot .: exists and is not a regular file", 1},
      {"--plot in.wav", "is another file of this render"},
      {"--plot out.wav", "is another file of this render"},
      {"--plot ./out.wav", "is another file of this render"},  // neither exists yet
      {"--plot link.png", "is another file of this render"},  // a dangling link to the output
      {"--plot ../" + mDir.filename().string() + "/notes.mid", "is another file of this render"},
  };
  // The target is relative to the link's own folder. It stays dangling through all the rows,
  // because no row may create out.wav.
  fs::create_symlink("out.wav", mDir / "link.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run("in.wav -m notes.mid -o out.wav " + c.args), c.status);
    EXPECT_NE(mErr.find(c.message), std::string::npos) << mErr;
    // A refused run must leave neither the sound file nor the picture behind; a leftover would
    // also spoil the rows that follow.
    EXPECT_FALSE(fs::exists(mDir / "out.wav"));
    EXPECT_FALSE(fs::exists(mDir / "p.png"));
  }
}

// The picture's kit maps fontconfig only for a face that is not at its
// Debian path, and then finds it through it as the editor's kit does.
TEST(PlotFonts, FontconfigIsLoadedOnlyForAFaceNotAtItsDebianPath) {
  if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu Sans is not installed";
  // RTLD_NOLOAD loads nothing: dlopen then returns a handle only if the library is already in the
  // process.
  auto loaded = [] { return dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
  // If the library were there from the start, the later checks could not tell who loaded it.
  ASSERT_FALSE(loaded()) << "something else in the test loads fontconfig";
  auto open = [](const char* face) {
    RasterFontDesc desc;
    desc.height = -12;
    desc.faceName = face;
    RasterFontHandle* font = RasterCreateFont(desc);
    // The path is copied into a string before the font is deleted.
    const std::string file = RasterFontFile(font);
    RasterDeleteFont(font);
    return file;
  };
  // This face has to come first: once the generic name has brought fontconfig in, its absence can
  // no longer be checked.
  EXPECT_EQ(open("DejaVu Sans"), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  EXPECT_FALSE(loaded());
  EXPECT_FALSE(open("sans-serif").empty());  // a generic name only fontconfig answers
  EXPECT_TRUE(loaded());
}

}  // namespace
