// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Quillon as a host leaves it after initialisation, with its editor on the
// headless host and the images of the built bundle: the bundle is opened once
// (CFBundleCreate), so the editor finds its resources by the bundle identifier
// as it does inside a host.

#include <CoreFoundation/CoreFoundation.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "editor/QuillonEditor.h"
#include "editor_framework/HeadlessGraphics.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterPng.h"
#include "plugin/QuillonHarness.h"

inline bool OpenComponentBundle() {
  static const bool opened = [] {
    const char* path = QUILLON_COMPONENT_DIR;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                           static_cast<CFIndex>(std::strlen(path)), true);
    CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
    if (url) CFRelease(url);
    return bundle != nullptr;  // kept for the process
  }();
  return opened;
}

// The editor's control list, by position.
enum EditorIndex {
  kBackground = 0,
  kAttackCurve = 1,
  kDecayCurve,
  kSustainCurve,
  kReleaseCurve,
  kAttackKnob = 5,
  kBottomKnob = 9,
  kAttackSelector = 10,
  kReleaseSelector = 11,
  kVelocitySwitch = 12,
  kInverseSwitch = 13,
  kAbout = 18,
  kTrigger = 19,
  kReset = 20,
  kSignal = 21,
  kWebsite = 22,
  kDonate = 23,
  kCaption = 24,
};

// Opens the bundle before the plug-in (and so its editor) is made.
struct BundleOpened {
  BundleOpened() { EXPECT_TRUE(OpenComponentBundle()); }
};

struct QuillonEditorHarness : BundleOpened {
  QuillonEditorHarness() {
    gui = dynamic_cast<HeadlessGraphics*>(h.plugin.Editor());
    EXPECT_NE(gui, nullptr);
    gui->AttachView(nullptr);
    gui->Tick();
  }

  template <class T>
  T* At(int index) {
    return dynamic_cast<T*>(gui->GetControl(index));
  }

  // A host changing a parameter: the real value, the bound controls, the handler.
  void SetFromHost(int index, double value) {
    std::lock_guard<std::recursive_mutex> lock(h.plugin.Mutex());
    h.plugin.GetParam(index)->SetValue(value);
    gui->UpdateParameterControls(index, value, false);
    h.plugin.OnParameterChange(index);
  }

  void Click(int x, int y) {
    gui->MouseDown(x, y, MouseModifiers(true));
    gui->MouseUp(x, y, MouseModifiers(true));
  }

  // The shown frame's pixel.
  Color Pixel(int x, int y) const {
    return UnpackColor(gui->Frame()->Row(y)[x]);
  }
  // Pixels that differ between this frame and a copy.
  static int Differences(const RasterBitmap& a, const RasterBitmap& b, const PixelRect& r) {
    int n = 0;
    for (int y = r.T; y < r.B; ++y)
      for (int x = r.L; x < r.R; ++x)
        if (a.Row(y)[x] != b.Row(y)[x]) ++n;
    return n;
  }
  std::unique_ptr<RasterMemBitmap> CopyFrame() const {
    auto copy = std::make_unique<RasterMemBitmap>();
    RasterCopy(*copy, *gui->Frame());
    return copy;
  }
  // Writes the frame where the test run keeps its screenshots.
  void Save(const char* name) const {
    const std::string path = std::string(QUILLON_BINARY_DIR) + "/tests/editor/" + name;
    EXPECT_TRUE(gui->WriteFramePng(path.c_str())) << path;
  }

  QuillonHarness h;
  HeadlessGraphics* gui = nullptr;
};
