// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Which libsndfile format an output file gets: the extensions the command
// writes, the sample encoding kept from the input where the container takes
// it, and a trial write in memory that proves the format, the encoding and
// the sample rate work together before anything is rendered.

#include <string>
#include <vector>

// The extensions the command writes ("wav", "aiff", "ogg", ...), as this
// libsndfile can write them: each was tried with a small stereo file in
// memory.  Computed once.
const std::vector<std::string>& WritableExtensions();

// The extensions joined for --help and messages: "wav, aiff, ...".
std::string WritableExtensionList();

// The libsndfile format for an output path: the container and codec named by
// the extension (the fallback's container when there is none) with the
// fallback's sample encoding where that container takes it.  Returns 0 with
// a reason when the extension names nothing the command writes, or when no
// encoding of the container takes `sampleRate` (the reason then says which
// rates it does take).
int ChooseOutputFormat(const std::string& path, int fallbackFormat, int sampleRate, std::string& reason);

// A sample format asked for on the command line: -b 16|24|32 or --float.
struct EncodingRequest {
  int mBits = 0;        // 0: as ChooseOutputFormat picks it
  bool mFloat = false;  // 32-bit float
};

// ChooseOutputFormat with the sample encoding the request names.  Returns 0
// with a reason when the container holds only compressed audio or cannot
// hold that encoding.
int ChooseOutputFormat(const std::string& path, int fallbackFormat, int sampleRate, const EncodingRequest& request,
                       std::string& reason);

// True for the compressed formats with a quality setting (Ogg Vorbis, Opus,
// MP3).
bool HasQualitySetting(int format);
