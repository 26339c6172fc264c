// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "apps/render/MidiFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
}

void AppendBigEndian(Bytes& out, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes Header(int format, int tracks, int division) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  AppendBigEndian(out, static_cast<uint32_t>(format), 2);
  AppendBigEndian(out, static_cast<uint32_t>(tracks), 2);
  AppendBigEndian(out, static_cast<uint32_t>(division), 2);
  return out;
}

// A chunk with its true length.
void AppendChunk(Bytes& out, const char* type, const Bytes& body) {
  out.insert(out.end(), type, type + 4);
  AppendBigEndian(out, static_cast<uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
}

Bytes File(int format, int division, std::initializer_list<Bytes> tracks) {
  Bytes out = Header(format, static_cast<int>(tracks.size()), division);
  for (const Bytes& t : tracks) AppendChunk(out, "MTrk", t);
  return out;
}

MidiSequence ParseOk(const Bytes& bytes) {
  MidiSequence seq;
  std::string reason;
  EXPECT_TRUE(ParseMidiFile(bytes, seq, reason)) << reason;
  return seq;
}

struct Expected {
  double mSeconds;
  int mStatus, mData1, mData2;
};

void ExpectEvents(const MidiSequence& seq, std::initializer_list<Expected> expected) {
  ASSERT_EQ(seq.mEvents.size(), expected.size());
  size_t i = 0;
  for (const Expected& e : expected) {
    const MidiFileEvent& got = seq.mEvents[i++];
    EXPECT_NEAR(got.mSeconds, e.mSeconds, 1e-12) << "event " << i - 1;
    EXPECT_EQ(got.mStatus, e.mStatus) << "event " << i - 1;
    EXPECT_EQ(got.mData1, e.mData1) << "event " << i - 1;
    EXPECT_EQ(got.mData2, e.mData2) << "event " << i - 1;
  }
}

}  // namespace

// Format 1: a tempo track that doubles the tempo after two beats, a note
// track whose times straddle the change, and ties between tracks resolved in
// track order.
TEST(MidiFile, TempoMapAcrossTracks) {
  const Bytes tempoTrack = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // 500000 us/qn at 0
                            0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // 250000 at tick 960
                            0x00, 0xFF, 0x2F, 0x00};
  const Bytes noteTrack = {0x83, 0x60, 0x90, 0x3C, 0x64,   // tick 480: 0.5 s
                           0x87, 0x40, 0x80, 0x3C, 0x00,   // tick 1440: 1.0 + 0.25 s
                           0x83, 0x60, 0x91, 0x40, 0x50,   // tick 1920: 1.5 s
                           0x00, 0xFF, 0x2F, 0x00};
  const Bytes tieTrack = {0x87, 0x40, 0xB2, 0x07, 0x7F,    // tick 960, same tick as the tempo change
                          0x00, 0xFF, 0x2F, 0x00};
  const MidiSequence seq = ParseOk(File(1, 480, {tempoTrack, noteTrack, tieTrack}));
  EXPECT_EQ(seq.mFormat, 1);
  EXPECT_EQ(seq.mTrackCount, 3);
  EXPECT_EQ(seq.mTempoChanges, 2);
  ExpectEvents(seq, {{0.5, 0x90, 0x3C, 0x64}, {1.0, 0xB2, 0x07, 0x7F}, {1.25, 0x80, 0x3C, 0}, {1.5, 0x91, 0x40, 0x50}});
  EXPECT_EQ(seq.NoteOnCount(), 2);
  EXPECT_NEAR(seq.mEndSeconds, 1.5, 1e-12);
}

// Thousands of notes at the tick of a tempo change made in another track,
// and a track ending between two notes: the notes at the change keep the
// time before it, the one after it runs at the new tempo from there.
TEST(MidiFile, BurstAtATempoChange) {
  const Bytes tempoTrack = {0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // 250000 us/qn at tick 480
                            0x00, 0xFF, 0x2F, 0x00};
  Bytes noteTrack = {0x83, 0x60, 0x90, 0x3C, 0x64};  // tick 480: 0.5 s
  constexpr int kNotes = 5000;
  for (int i = 1; i < kNotes; ++i) Append(noteTrack, {0x00, 0x3C, 0x64});
  Append(noteTrack, {0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});  // tick 960: 0.75 s
  const Bytes shortTrack = {0x85, 0x50, 0xFF, 0x2F, 0x00};  // ends at tick 720
  const MidiSequence seq = ParseOk(File(1, 480, {tempoTrack, noteTrack, shortTrack}));
  ASSERT_EQ(seq.mEvents.size(), static_cast<size_t>(kNotes + 1));
  for (int i = 0; i < kNotes; ++i) ASSERT_EQ(seq.mEvents[static_cast<size_t>(i)].mSeconds, 0.5) << i;
  EXPECT_EQ(seq.mEvents.back().mSeconds, 0.75);
  EXPECT_EQ(seq.mEvents.back().mStatus, 0x80);
  EXPECT_EQ(seq.NoteOnCount(), kNotes);
  EXPECT_EQ(seq.mTempoChanges, 1);
  EXPECT_EQ(seq.mEndSeconds, 0.75);
}

// Running status across note, one-data-byte and meta/sysex events; a note-on
// with velocity 0 is kept as it is (the plug-in reads it as a note-off).
TEST(MidiFile, RunningStatusAndSkippedEvents) {
  const Bytes track = {0x00, 0x90, 0x3C, 0x40,        // note-on
                       0x60, 0x3E, 0x41,              // running: note-on
                       0x00, 0xFF, 0x01, 0x02, 'h', 'i',  // text meta in between
                       0x00, 0x3C, 0x00,              // running again: note-on, velocity 0
                       0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,  // sysex, skipped
                       0x00, 0xF7, 0x01, 0x42,        // escaped sysex, skipped
                       0x00, 0xC5, 0x05,              // program change, one data byte
                       0x00, 0x06,                    // running: program change
                       0x00, 0xD5, 0x70,              // channel aftertouch
                       0x00, 0xE5, 0x00, 0x40,        // pitch wheel
                       0x00, 0xFF, 0x2F, 0x00,
                       0x00, 0x90, 0x3C, 0x40};       // after end of track: ignored
  const MidiSequence seq = ParseOk(File(0, 96, {track}));
  const double t = 0.5 / 96 * 0x60;  // 96 ticks at 120 bpm and 96 per quarter: 0.5 s
  ExpectEvents(seq, {{0, 0x90, 0x3C, 0x40}, {t, 0x90, 0x3E, 0x41}, {t, 0x90, 0x3C, 0x00},
                     {t, 0xC5, 0x05, 0}, {t, 0xC5, 0x06, 0}, {t, 0xD5, 0x70, 0}, {t, 0xE5, 0x00, 0x40}});
  EXPECT_EQ(seq.NoteOnCount(), 2);
}

TEST(MidiFile, SmpteDivisionAndUnknownChunks) {
  // 25 frames per second, 40 ticks per frame: 1000 ticks per second, tempo ignored.
  Bytes file = Header(1, 1, 0xE728);
  AppendChunk(file, "XFIH", {1, 2, 3});  // an unknown chunk before the track
  AppendChunk(file, "MTrk", {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x83, 0x74, 0x90, 0x30, 0x7F});
  const MidiSequence seq = ParseOk(file);
  ExpectEvents(seq, {{0.5, 0x90, 0x30, 0x7F}});
}

TEST(MidiFile, LongerHeaderAndMissingEndOfTrack) {
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xAA, 0xBB};
  AppendChunk(file, "MTrk", {0x00, 0x90, 0x3C, 0x40});
  ExpectEvents(ParseOk(file), {{0, 0x90, 0x3C, 0x40}});
}

struct MalformedCase {
  const char* mName;
  Bytes mBytes;
  const char* mReason;  // expected part of the reason
};

Bytes WithTrack(const Bytes& header, const Bytes& track) {
  Bytes out = header;
  AppendChunk(out, "MTrk", track);
  return out;
}

Bytes TruncatedTrackChunk() {
  Bytes out = Header(0, 1, 96);
  Append(out, {'M', 'T', 'r', 'k', 0, 0, 0x01, 0x00, 0x00, 0x90, 0x3C});  // declares 256 bytes
  return out;
}

TEST(MidiFile, MalformedFilesGiveReasons) {
  const Bytes h0 = Header(0, 1, 96);
  const MalformedCase cases[] = {
      {"empty", {}, "no MThd header"},
      {"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no MThd header"},
      {"short header chunk", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1, 0, 96}, "at least 6"},
      {"header beyond file", {'M', 'T', 'h', 'd', 0, 0, 0, 9, 0, 0, 0, 1, 0, 96}, "header chunk is truncated"},
      {"format 2", WithTrack(Header(2, 1, 96), {0x00, 0xFF, 0x2F, 0x00}), "format 2 is not supported"},
      {"format 0, two tracks", Header(0, 2, 96), "declares 2 tracks"},
      {"no tracks", Header(1, 0, 96), "declares 0 tracks"},
      {"division 0", WithTrack(Header(0, 1, 0), {0x00, 0xFF, 0x2F, 0x00}), "division of 0"},
      {"bad smpte rate", WithTrack(Header(0, 1, 0xEC28), {0x00, 0xFF, 0x2F, 0x00}), "invalid SMPTE"},
      {"missing track", Header(1, 1, 96), "declares 1 tracks but ends after 0"},
      {"track chunk beyond file", TruncatedTrackChunk(), "track 1 is truncated: it declares 256 bytes but 3"},
      {"message cut", WithTrack(h0, {0x00, 0x90, 0x3C}), "track 1 ends inside a channel message"},
      {"delta cut", WithTrack(h0, {0x81}), "ends inside a delta time"},
      {"meta data beyond track", WithTrack(h0, {0x00, 0xFF, 0x01, 0x10, 'a'}), "ends inside meta event data"},
      {"meta length cut", WithTrack(h0, {0x00, 0xFF, 0x01}), "ends inside a meta event length"},
      {"sysex beyond track", WithTrack(h0, {0x00, 0xF0, 0x05, 0x01}), "ends inside system-exclusive data"},
      {"five-byte quantity", WithTrack(h0, {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}),
       "longer than four bytes"},
      {"huge meta length", WithTrack(h0, {0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F}), "ends inside meta event"},
      {"data without status", WithTrack(h0, {0x00, 0x3C, 0x40}), "with no running status"},
      {"status in data", WithTrack(h0, {0x00, 0x90, 0x3C, 0x90}), "where a data byte belongs"},
      {"short tempo", WithTrack(h0, {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "tempo event of 2 bytes"},
      {"tempo zero", WithTrack(h0, {0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), "tempo of 0"},
      {"realtime status", WithTrack(h0, {0x00, 0xF8}), "status byte 0xF8 is not allowed"},
  };
  for (const MalformedCase& c : cases) {
    MidiSequence seq;
    std::string reason;
    EXPECT_FALSE(ParseMidiFile(c.mBytes, seq, reason)) << c.mName;
    EXPECT_NE(reason.find(c.mReason), std::string::npos) << c.mName << ": " << reason;
  }
}

TEST(MidiFile, LoadNamesReadErrorsAndMalformedFiles) {
  MidiSequence seq;
  std::string reason;
  EXPECT_FALSE(LoadMidiFile("/nonexistent/notes.mid", seq, reason));
  EXPECT_EQ(reason, "No such file or directory");

  EXPECT_FALSE(LoadMidiFile("/", seq, reason));
  EXPECT_EQ(reason, "is a directory");

  const std::string path = testing::TempDir() + "malformed.mid";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("MThd", f);
  std::fclose(f);
  EXPECT_FALSE(LoadMidiFile(path, seq, reason));
  EXPECT_EQ(reason, "malformed MIDI file: not a Standard MIDI File (no MThd header)");
  std::remove(path.c_str());
}
