// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/MidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note (120 bpm)

// A point of the time map besides the channel messages: a tempo change, or
// the end of a track (which counts for the sequence's length).  Kept apart
// from the messages, so a file of millions of notes is held once.
struct TimeMark {
  uint64_t mTick = 0;
  uint32_t mTempo = 0;  // microseconds per quarter note; 0 for a track's end
};

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

uint32_t ReadBigEndian(std::span<const uint8_t> bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// Reads the events of one track chunk, bytes [begin, end) of the file.
class TrackReader {
public:
  TrackReader(std::span<const uint8_t> file, size_t begin, size_t end, int trackNumber)
      : mFile(file), mPos(begin), mEnd(end), mTrack(trackNumber) {}

  bool Read(std::vector<MidiFileEvent>& events, std::vector<TimeMark>& marks, std::string& reason) {
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    while (mPos < mEnd) {
      const size_t eventStart = mPos;
      uint32_t delta = 0;
      if (!VarLen(delta, "a delta time", reason)) return false;
      tick += delta;
      uint8_t status = 0;
      if (!Byte(status, "an event", reason)) return false;

      if (status < 0x80) {
        // Running status: the byte is the first data byte of a message with
        // the previous channel status.  Meta and system-exclusive events in
        // between do not cancel it; the data byte cannot start anything else.
        if (runningStatus == 0) {
          reason = Where(eventStart) + "data byte " + Hex(status) + " with no running status";
          return false;
        }
        --mPos;
        status = runningStatus;
      }

      if (status < 0xF0) {
        runningStatus = status;
        MidiFileEvent event;
        event.mTick = tick;
        event.mStatus = status;
        if (!DataByte(event.mData1, reason)) return false;
        const uint8_t kind = status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0 && !DataByte(event.mData2, reason)) return false;
        events.push_back(event);
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t length = 0;
        if (!VarLen(length, "a system-exclusive length", reason)) return false;
        if (!Skip(length, "system-exclusive data", reason)) return false;
      } else if (status == 0xFF) {
        uint8_t type = 0;
        if (!Byte(type, "a meta event type", reason)) return false;
        uint32_t length = 0;
        if (!VarLen(length, "a meta event length", reason)) return false;
        const size_t dataAt = mPos;
        if (!Skip(length, "meta event data", reason)) return false;
        if (type == 0x51) {
          if (length != 3) {
            reason = Where(eventStart) + "tempo event of " + std::to_string(length) + " bytes (3 expected)";
            return false;
          }
          const uint32_t tempo = ReadBigEndian(mFile, dataAt, 3);
          if (tempo == 0) {
            reason = Where(eventStart) + "tempo of 0 microseconds per quarter note";
            return false;
          }
          marks.push_back({tick, tempo});
        } else if (type == 0x2F) {
          break;  // end of track; anything after it in the chunk is not part of the track
        }
      } else {
        reason = Where(eventStart) + "status byte " + Hex(status) + " is not allowed in a file";
        return false;
      }
    }
    marks.push_back({tick, 0});
    return true;
  }

private:
  std::string Where(size_t at) const {
    return "track " + std::to_string(mTrack) + ", byte " + std::to_string(at) + ": ";
  }

  bool Truncated(const char* what, std::string& reason) const {
    reason = "track " + std::to_string(mTrack) + " ends inside " + what + " (byte " + std::to_string(mPos) + ")";
    return false;
  }

  bool Byte(uint8_t& value, const char* what, std::string& reason) {
    if (mPos >= mEnd) return Truncated(what, reason);
    value = mFile[mPos++];
    return true;
  }

  bool DataByte(uint8_t& value, std::string& reason) {
    const size_t at = mPos;
    if (!Byte(value, "a channel message", reason)) return false;
    if (value >= 0x80) {
      reason = Where(at) + "byte " + Hex(value) + " where a data byte belongs";
      return false;
    }
    return true;
  }

  // A variable-length quantity: at most four bytes, seven bits each.
  bool VarLen(uint32_t& value, const char* what, std::string& reason) {
    const size_t at = mPos;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t byte = 0;
      if (!Byte(byte, what, reason)) return false;
      value = (value << 7) | (byte & 0x7Fu);
      if ((byte & 0x80) == 0) return true;
    }
    reason = Where(at) + std::string(what) + " longer than four bytes";
    return false;
  }

  bool Skip(uint32_t length, const char* what, std::string& reason) {
    if (length > mEnd - mPos) return Truncated(what, reason);
    mPos += length;
    return true;
  }

  std::span<const uint8_t> mFile;
  size_t mPos;
  size_t mEnd;
  int mTrack;
};

// "2.0 TiB", "64 MiB", "812 bytes".
std::string SizeText(int64_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double size = static_cast<double>(bytes);
  int unit = 0;
  while (size >= 1024.0 && unit < 6) {
    size /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 || size == std::floor(size) ? "%.0f %s" : "%.1f %s", size, units[unit]);
  return text;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
  // Without waiting for a writer: a FIFO is refused below, not read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
    ::close(fd);
    return false;
  }
  if (info.st_size > kMaxMidiFileBytes) {
    reason = "is " + SizeText(info.st_size) + " (" + std::to_string(info.st_size) +
             " bytes); MIDI files larger than " + SizeText(kMaxMidiFileBytes) + " are refused";
    ::close(fd);
    return false;
  }
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = n < 0 ? std::strerror(errno) : "file shrank while being read";
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}


template <typename Event>
void SortByTick(std::vector<Event>& events) {
  const auto byTick = [](const Event& a, const Event& b) { return a.mTick < b.mTick; };
  if (!std::is_sorted(events.begin(), events.end(), byTick))
    std::stable_sort(events.begin(), events.end(), byTick);
}

// SMPTE timing: a fixed time per tick.
void TimeAtFixedRate(double secondsPerTick, const std::vector<TimeMark>& marks, MidiSequence& out) {
  uint64_t lastTick = 0;
  for (MidiFileEvent& event : out.mEvents) {
    event.mSeconds = static_cast<double>(event.mTick) * secondsPerTick;
    lastTick = std::max(lastTick, event.mTick);
  }
  for (const TimeMark& mark : marks) {
    lastTick = std::max(lastTick, mark.mTick);
    if (mark.mTempo != 0) ++out.mTempoChanges;
  }
  out.mEndSeconds = static_cast<double>(lastTick) * secondsPerTick;
}

// Musical timing: the time runs at the tempo in effect, summed from one
// event to the next in tick order (messages and marks merged), so the sum
// meets every event in the order of the merged file.  Events at the tick
// just reached add nothing.
void TimeThroughTempoMap(uint32_t ticksPerQuarter, const std::vector<TimeMark>& marks, MidiSequence& out) {
  uint32_t tempo = kDefaultTempo;
  uint64_t lastTick = 0;
  double lastSeconds = 0.0;
  const auto reach = [&](uint64_t tick) {
    if (tick != lastTick) {
      lastSeconds += static_cast<double>(tick - lastTick) * tempo / (1.0e6 * ticksPerQuarter);
      lastTick = tick;
    }
  };
  size_t next = 0;
  const auto passMarksUpTo = [&](uint64_t tick) {
    for (; next < marks.size() && marks[next].mTick <= tick; ++next) {
      reach(marks[next].mTick);
      if (marks[next].mTempo == 0) continue;
      tempo = marks[next].mTempo;
      ++out.mTempoChanges;
    }
  };
  for (MidiFileEvent& event : out.mEvents) {
    passMarksUpTo(event.mTick);
    reach(event.mTick);
    event.mSeconds = lastSeconds;
  }
  passMarksUpTo(UINT64_MAX);
  out.mEndSeconds = lastSeconds;
}
}  // namespace

int MidiSequence::NoteOnCount() const {
  return static_cast<int>(std::count_if(mEvents.begin(), mEvents.end(),
                                        [](const MidiFileEvent& e) { return e.IsNoteOn(); }));
}

bool ParseMidiFile(std::span<const uint8_t> bytes, MidiSequence& out, std::string& reason) {
  out = MidiSequence();
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
    reason = "not a Standard MIDI File (no MThd header)";
    return false;
  }
  const uint32_t headerLength = ReadBigEndian(bytes, 4, 4);
  if (headerLength < 6) {
    reason = "header chunk of " + std::to_string(headerLength) + " bytes (at least 6 expected)";
    return false;
  }
  if (headerLength > bytes.size() - 8) {
    reason = "header chunk is truncated";
    return false;
  }
  const uint32_t format = ReadBigEndian(bytes, 8, 2);
  const uint32_t trackCount = ReadBigEndian(bytes, 10, 2);
  const uint32_t division = ReadBigEndian(bytes, 12, 2);
  if (format > 1) {
    reason = "format " + std::to_string(format) + " is not supported (only formats 0 and 1)";
    return false;
  }
  if (trackCount == 0 || (format == 0 && trackCount != 1)) {
    reason = "format " + std::to_string(format) + " file declares " + std::to_string(trackCount) + " tracks";
    return false;
  }
  // Division: ticks per quarter note, or with the top bit set SMPTE frames
  // per second (negated) and ticks per frame.
  double secondsPerTick = 0.0;  // fixed, for SMPTE timing
  uint32_t ticksPerQuarter = 0;
  if (division & 0x8000) {
    const int fps = -static_cast<int8_t>(static_cast<uint8_t>(division >> 8));
    const uint32_t ticksPerFrame = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) {
      reason = "invalid SMPTE division " + std::to_string(fps) + " fps, " + std::to_string(ticksPerFrame) +
               " ticks per frame";
      return false;
    }
    const double framesPerSecond = fps == 29 ? 30000.0 / 1001.0 : fps;
    secondsPerTick = 1.0 / (framesPerSecond * ticksPerFrame);
  } else {
    ticksPerQuarter = division;
    if (ticksPerQuarter == 0) {
      reason = "division of 0 ticks per quarter note";
      return false;
    }
  }

  // Track chunks, in file order; other chunk types are skipped.  An event
  // takes at least two bytes (a delta and a running-status data byte), which
  // bounds the room to reserve.
  out.mEvents.reserve(bytes.size() / 2);
  std::vector<TimeMark> marks;
  size_t pos = 8 + static_cast<size_t>(headerLength);
  uint32_t tracksRead = 0;
  while (tracksRead < trackCount) {
    if (bytes.size() - pos < 8) {
      reason = "file declares " + std::to_string(trackCount) + " tracks but ends after " +
               std::to_string(tracksRead);
      return false;
    }
    const bool isTrack = std::memcmp(bytes.data() + pos, "MTrk", 4) == 0;
    const uint32_t length = ReadBigEndian(bytes, pos + 4, 4);
    const size_t body = pos + 8;
    if (length > bytes.size() - body) {
      reason = std::string(isTrack ? "track " + std::to_string(tracksRead + 1) : "a chunk") +
               " is truncated: it declares " + std::to_string(length) + " bytes but " +
               std::to_string(bytes.size() - body) + " remain";
      return false;
    }
    if (isTrack) {
      TrackReader reader(bytes, body, body + length, static_cast<int>(tracksRead) + 1);
      if (!reader.Read(out.mEvents, marks, reason)) return false;
      ++tracksRead;
    }
    pos = body + length;
  }

  // Merge: a stable sort by tick keeps track order, then file order, for
  // events at the same tick.  One track (and any file whose tracks follow
  // each other in time) is in order already.
  SortByTick(out.mEvents);
  SortByTick(marks);
  out.mFormat = static_cast<int>(format);
  out.mTrackCount = static_cast<int>(trackCount);
  if (ticksPerQuarter == 0)
    TimeAtFixedRate(secondsPerTick, marks, out);
  else
    TimeThroughTempoMap(ticksPerQuarter, marks, out);
  return true;
}

bool LoadMidiFile(const std::string& path, MidiSequence& out, std::string& reason) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, reason)) return false;
  if (!ParseMidiFile(bytes, out, reason)) {
    reason = "malformed MIDI file: " + reason;
    return false;
  }
  return true;
}
