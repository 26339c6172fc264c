// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The system version the X11 layer reports for its view (PluginEditor's
// GetUserOSVersion), in a header of its own so that a bundle whose view
// object is not loaded yet can answer a host with it.

inline constexpr int kX11ViewOSVersion = 0x1050;
