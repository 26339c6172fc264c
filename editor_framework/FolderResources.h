// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The bundle resources of a program that loads no Core Foundation bundles
// (the LV2 user interface): LoadBundlePng, BundleFolderPath and
// BundleExecutablePath (BundleResources.h) answer from folders registered
// under the bundle identifier, in place of the platform library's bundles.
// Linked in place of the Core Foundation lookup (the editor framework's
// folder variant).

#include <string>

// Resources of `bundleID` are the images in `folder` (which BundleFolderPath
// then answers); `executable` is the binary that holds the editor.  A later registration of the same identifier
// replaces the earlier one.
void RegisterBundleFolder(const char* bundleID, const std::string& folder, const std::string& executable);
