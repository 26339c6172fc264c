// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The computer keyboard as a one-octave piano, as synth standalones lay it
// out: the row A S D F G H J K is C D E F G A B C, the row above (W E, T Y U)
// the black keys between them; Z and X move the octave down and up.  Keys
// are named by their unshifted symbol (an X KeySym of the Latin-1 range).
// A release is held back for a moment, so the pairs of release and press
// that auto-repeat makes while a key is held do not retrigger the note.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

class NoteKeyboard {
public:
  using Clock = std::chrono::steady_clock;
  // status, data1, data2 of a channel message to play.
  using Sink = std::function<void(uint8_t, uint8_t, uint8_t)>;

  static constexpr uint8_t kVelocity = 100;
  static constexpr int kBaseNote = 60;  // middle C on A

  explicit NoteKeyboard(Sink sink) : mSink(std::move(sink)) {}

  // Whether the key is one of the keyboard's; presses of such keys play.
  static bool Plays(unsigned long keysym);
  // The note a key plays at octave shift 0, or -1.
  static int NoteOf(unsigned long keysym);

  void Press(unsigned long keysym, Clock::time_point now = Clock::now());
  void Release(unsigned long keysym, Clock::time_point now = Clock::now());
  // Ends the releases held back long enough; call it often.
  void Tick(Clock::time_point now = Clock::now());
  // Every sounding note off (the window lost the keyboard's focus).
  void ReleaseAll();
  int Octave() const { return mOctave; }

private:
  static constexpr auto kRepeatWindow = std::chrono::milliseconds(40);
  struct Key {
    int note = -1;                   // sounding note, or -1
    bool releasing = false;          // released, note-off not sent yet
    Clock::time_point releasedAt{};
  };

  void NoteOff(Key& key);

  Sink mSink;
  int mOctave = 0;  // -4 .. +4
  std::array<Key, 256> mKeys{};
};
