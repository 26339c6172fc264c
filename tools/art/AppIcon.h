// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The application icon of quillon-editor: the envelope's shape, lit on a
// dark rounded square.  quillon-art writes it in the desktop's icon sizes;
// the program draws the same pixels at run time for its window's icon.

#include "tools/art/ArtCanvas.h"

namespace art {

// The sizes the desktop's hicolor theme takes, in pixels.
constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon, `size` pixels square, with a transparent surround.
Canvas DrawAppIcon(int size);

}  // namespace art
