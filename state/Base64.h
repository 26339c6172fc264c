// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "=" fill,
// as the preset text dumps write it and preset blobs read it.

#include <cstddef>
#include <cstdint>
#include <string>

// The whole encoding of size bytes, "=" filled to a multiple of four characters.
std::string Base64Encode(const uint8_t* bytes, std::size_t size);

// Decodes text into out until the first character outside the alphabet (so a
// "=" or the terminating NUL ends it) or until capacity bytes are written.
// Returns the number of bytes written; the rest of out is left as it was.
std::size_t Base64Decode(const char* text, uint8_t* out, std::size_t capacity);
