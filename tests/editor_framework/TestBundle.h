// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Bundles made by the editor tests, found by identifier as the editor finds the plug-in's own.

#include <CoreFoundation/CoreFoundation.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor_framework/GraphicsTypes.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPng.h"

namespace testbundle {

// Writes ROOT/NAME.component with an Info.plist naming IDENTIFIER; returns its Resources folder.
inline std::filesystem::path Write(const std::filesystem::path& root, const std::string& name,
                                   const std::string& identifier) {
  const std::filesystem::path contents = root / (name + ".component") / "Contents";
  std::filesystem::create_directories(contents / "Resources");
  std::ofstream(contents / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                         << "<key>CFBundleIdentifier</key><string>" << identifier << "</string>"
                                         << "<key>CFBundleExecutable</key><string>" << name << "</string>"
                                         << "</dict></plist>\n";
  return contents / "Resources";
}

// Writes a PNG of one colour; false when it could not.
inline bool WriteSolidPng(const std::filesystem::path& file, int width, int height, const Color& color) {
  RasterMemBitmap picture(width, height);
  RasterFillRect(picture, 0, 0, width, height, PackColor(color), 1.0f, kRasterCopy);
  return RasterWritePng(picture, file.c_str());
}

// Opens the bundle folder with CFBundleCreate, as a host does before making the plug-in; null when it cannot.
inline CFBundleRef Open(const std::filesystem::path& bundle) {
  const std::string path = bundle.string();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                         static_cast<CFIndex>(path.size()), true);
  CFBundleRef made = CFBundleCreate(nullptr, url);
  CFRelease(url);
  return made;
}

}  // namespace testbundle
