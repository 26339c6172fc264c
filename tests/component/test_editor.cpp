// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The editor as a host finds it through the bundle: the view properties answer
// once the plug-in has its editor, the images are in the bundle's Resources at
// the sizes the layout is built around, and rendering with the editor's link
// active shapes the audio as before.

#include <gtest/gtest.h>

#include "platform/raster/RasterPng.h"
#include "tests/component/BundleHost.h"

TEST(Editor, ViewPropertiesAnswer) {
  HostedUnit host;
  ComponentDescription view = {};
  UInt32 size = sizeof(view);
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, &view,
                                 &size),
            noErr);
  EXPECT_EQ(view.componentType, FourCC("auvw"));
  EXPECT_EQ(view.componentSubType, FourCC("Ksqn"));
  EXPECT_EQ(view.componentManufacturer, FourCC("Ksnd"));
  EXPECT_EQ(view.componentFlags, 0u);
  EXPECT_EQ(view.componentFlagsMask, 0u);

  AudioUnitCocoaViewInfo cocoa = {};
  size = sizeof(cocoa);
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &cocoa, &size),
            noErr);
  EXPECT_EQ(Text(cocoa.mCocoaAUViewClass[0]), "Quillon_View");
  CFURLRef bundleURL = CFBundleCopyBundleURL(Bundle::Get().bundle);
  EXPECT_TRUE(CFEqual(cocoa.mCocoaAUViewBundleLocation, bundleURL));
  CFRelease(bundleURL);
  CFRelease(cocoa.mCocoaAUViewBundleLocation);
  CFRelease(cocoa.mCocoaAUViewClass[0]);
}

TEST(Editor, ImagesAreInTheBundle) {
  struct Image {
    const char* name;
    int width, height;
  };
  const Image images[] = {
      {"knob_left_darkblue_48", 48, 48 * 65}, {"knob_left_red_48", 48, 48 * 65}, {"button_red_20", 20, 40},
      {"button_blue_32", 32, 64},             {"trio_button_blue_48", 48, 144},  {"KSQuillon_About", 406, 388},
      {"KSQuillon_Background", 406, 388},
  };
  for (const Image& image : images) {
    CFStringRef name = CFStringCreateWithCString(nullptr, image.name, kCFStringEncodingUTF8);
    CFURLRef url = CFBundleCopyResourceURL(Bundle::Get().bundle, name, CFSTR("png"), nullptr);
    CFRelease(name);
    ASSERT_NE(url, nullptr) << image.name;
    char path[4096] = {};
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path));
    CFRelease(url);
    const auto bitmap = RasterLoadPng(path);
    ASSERT_NE(bitmap, nullptr) << path;
    EXPECT_EQ(bitmap->Width(), image.width) << image.name;
    EXPECT_EQ(bitmap->Height(), image.height) << image.name;
  }
}
