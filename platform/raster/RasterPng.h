#pragma once
// PNG reading and writing for the raster kit (through libpng).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/raster/RasterBitmap.h"

// Decodes a PNG file into a new memory bitmap with alpha (straight, 8 bits per channel). Every
// colour type and bit depth is read: palette (with or without tRNS), grey 1..16 bits (with or
// without tRNS), grey with alpha, RGB, RGBA, 16-bit (scaled to 8 bits), interlaced. Images
// without alpha come out opaque. Colour values are taken as stored (no gamma correction).
// Returns null for a missing, corrupt or truncated file, and for images wider or taller than
// kRasterMaxDimension (refused before any pixel memory is allocated).
std::unique_ptr<RasterMemBitmap> RasterLoadPng(const char* path);

// The same, from a PNG held in memory.
std::unique_ptr<RasterMemBitmap> RasterLoadPngFromMemory(const void* data, size_t size);

// Encodes the bitmap as an 8-bit RGBA PNG (alpha kept) and writes it through the safe-output
// path (platform/files/SafeOutput.h). Returns false for an empty bitmap or when the file cannot
// be written, with the reason in `reason` when given; a failed write leaves no partial file behind.
bool RasterWritePng(const RasterBitmap& bitmap, const char* path, std::string* reason = nullptr);

// The same, into a byte buffer (replacing its contents).
bool RasterEncodePng(const RasterBitmap& bitmap, std::vector<uint8_t>& out);
