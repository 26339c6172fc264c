// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Feeds arbitrary bytes to the raster kit's PNG decoder.  Besides the
// sanitizers' checks, an image that decodes must have a sane size.

#include <cstdint>
#include <cstdlib>

#include "platform/raster/RasterPng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bitmap = RasterLoadPngFromMemory(data, size);
  if (!bitmap) return 0;
  if (bitmap->Width() <= 0 || bitmap->Height() <= 0 || bitmap->Width() > kRasterMaxDimension ||
      bitmap->Height() > kRasterMaxDimension)
    std::abort();
  // Touch the last pixel of the last row: the rows must be there.
  volatile uint32_t last = bitmap->Row(bitmap->Height() - 1)[bitmap->Width() - 1];
  (void)last;
  return 0;
}
