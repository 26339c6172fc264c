// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/NoteKeyboard.h"

namespace {

// Turns key presses and releases into note-on and note-off messages for the sink. Press and
// Release both run Tick first, so a release held back long enough is ended before the new event is
// judged, while a press that comes sooner cancels it. Each key remembers the note it started, so
// its note-off matches even after the octave has moved.
constexpr unsigned long kOctaveDown = 'z';
constexpr unsigned long kOctaveUp = 'x';
constexpr int kMaxOctaveShift = 4;

}  // namespace

int NoteKeyboard::NoteOf(unsigned long keysym) {
  switch (keysym) {
    case 'a': return kBaseNote + 0;
    case 'w': return kBaseNote + 1;
    case 's': return kBaseNote + 2;
    case 'e': return kBaseNote + 3;
    case 'd': return kBaseNote + 4;
    case 'f': return kBaseNote + 5;
    case 't': return kBaseNote + 6;
    case 'g': return kBaseNote + 7;
    case 'y': return kBaseNote + 8;
    case 'h': return kBaseNote + 9;
    case 'u': return kBaseNote + 10;
    case 'j': return kBaseNote + 11;
    case 'k': return kBaseNote + 12;
    default: return -1;
  }
}

bool NoteKeyboard::Plays(unsigned long keysym) {
  return NoteOf(keysym) >= 0 || keysym == kOctaveDown || keysym == kOctaveUp;
}

void NoteKeyboard::Press(unsigned long keysym, Clock::time_point now) {
  Tick(now);
  if (keysym == kOctaveDown || keysym == kOctaveUp) {
    const int shift = keysym == kOctaveUp ? 1 : -1;
    if (mOctave + shift >= -kMaxOctaveShift && mOctave + shift <= kMaxOctaveShift) mOctave += shift;
    return;
  }
  const int note = NoteOf(keysym);
  if (note < 0) return;
  // The keysyms NoteOf accepts are lowercase ASCII letters, so the mask gives each its own slot.
  Key& key = mKeys[keysym & 0xFF];
  if (key.releasing) {
    key.releasing = false;  // auto-repeat: the note goes on
    return;
  }
  if (key.note >= 0) return;  // still held
  // With the shift limited to 4 octaves, notes run from 60 - 48 = 12 to 72 + 48 = 120, inside
  // MIDI's 0 to 127.
  key.note = note + 12 * mOctave;
  mSink(0x90, static_cast<uint8_t>(key.note), kVelocity);
}

void NoteKeyboard::Release(unsigned long keysym, Clock::time_point now) {
  Tick(now);
  if (NoteOf(keysym) < 0) return;
  Key& key = mKeys[keysym & 0xFF];
  if (key.note < 0) return;
  key.releasing = true;
  key.releasedAt = now;
}

void NoteKeyboard::Tick(Clock::time_point now) {
  for (Key& key : mKeys)
    if (key.releasing && now - key.releasedAt >= kRepeatWindow) NoteOff(key);
}

void NoteKeyboard::ReleaseAll() {
  // A held-back release still has its note, so it is ended here too.
  for (Key& key : mKeys)
    if (key.note >= 0) NoteOff(key);
}

void NoteKeyboard::NoteOff(Key& key) {
  mSink(0x80, static_cast<uint8_t>(key.note), 0);
  key.note = -1;
  key.releasing = false;
}
