// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A PNG encoder for opaque drawn pictures: flat areas, lines and a little anti-aliased text,
// such as the render's plot. zlib's deflate spends most of its time hashing and searching every
// byte of such a picture for matches; here the only matches looked for are the ones such a
// picture is made of, the colours of the pixel to the left and of the row above, compared four
// pixels at a time, and the copies and literals get Huffman codes made for each block. The rows
// are unfiltered 8-bit RGB; the zlib checksum is kept as sums per row, taken again only where a
// row differs from the one above. Against libpng with zlib at its fastest (level 1, memory
// level 5, no filters) the plot of a short render takes a ninth of the instructions (4.7 M
// against 43 M) for a file an eighth larger, the README's demo picture a quarter (13 M against
// 55 M) for a file a fifth smaller.

#include <cstdint>
#include <vector>

#include "platform/raster/RasterBitmap.h"

// Encodes the bitmap as an 8-bit RGB PNG (the alpha bytes are dropped, not checked), replacing
// `out`'s contents. False for an empty bitmap or when memory is short (`out` is then empty).
bool RasterEncodeFlatPng(const RasterBitmap& bitmap, std::vector<uint8_t>& out);
