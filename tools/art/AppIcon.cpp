// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "tools/art/AppIcon.h"

#include <algorithm>

namespace art {

namespace {

// Drawn on a 256-unit square; the envelope: attack, decay, sustain, release.
struct Point {
  double x, y;
};
constexpr Point kEnvelope[] = {{40, 194}, {90, 62}, {130, 122}, {178, 122}, {218, 194}};

}  // namespace

Canvas DrawAppIcon(int size) {
  Canvas c(size, size);
  const double u = size / 256.0;
  // Lines stay at least a pixel wide at the small sizes.
  const double line = std::max(0.75, 9.0 * u);
  c.Shadow(RoundBox(10 * u, 14 * u, 246 * u, 250 * u, 46 * u), std::max(1.0, 6 * u), 0.35, Hex(0x000000), 0, 0,
           size, size);
  c.Fill(RoundBox(8 * u, 8 * u, 248 * u, 248 * u, 46 * u), Vertical(Hex(0x3A404A), Hex(0x1D2025), 8 * u, 248 * u));
  c.Fill(RoundBox(26 * u, 36 * u, 230 * u, 220 * u, 22 * u), Vertical(Hex(0x243247), Hex(0x141B26), 36 * u, 220 * u));
  // The sustain's level, faint, then the envelope itself.
  c.Fill(Capsule(40 * u, 122 * u, 218 * u, 122 * u, std::max(0.5, 2.0 * u)), Solid(Hex(0x6FB0FF), 0.25));
  for (std::size_t i = 0; i + 1 < std::size(kEnvelope); ++i) {
    const Point a = kEnvelope[i], b = kEnvelope[i + 1];
    c.Fill(Capsule(a.x * u, a.y * u, b.x * u, b.y * u, line), Solid(Hex(0x6FB0FF)));
  }
  // The peak, where a note's attack ends.
  c.Fill(Disc(kEnvelope[1].x * u, kEnvelope[1].y * u, std::max(1.4, 15.0 * u)), Solid(Hex(0xD23B2D)));
  return c;
}

}  // namespace art
