// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Parameters set from one thread while the user-interface thread runs the
// redraw cycle and handles the mouse: every value must reach the screen and
// nothing may race (this suite also runs under ThreadSanitizer).

#include <CoreFoundation/CoreFoundation.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "editor_framework/BundleResources.h"
#include "editor_framework/GraphicsCaches.h"
#include "editor_framework/StockControls.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPng.h"
#include "tests/editor_framework/EditorTestPlugin.h"
#include "tests/editor_framework/TestBundle.h"

namespace {

// Paints the value it sees into a counter, so the test can tell which value
// the last pass drew.
class ValueProbe : public Control {
public:
  ValueProbe(PluginBase* plug, const PixelRect& rect, int paramIdx) : Control(plug, rect, paramIdx) {}
  bool Paint(GraphicsHost*) override {
    mPainted = GetValue();
    return true;
  }
  double mPainted = -1.0;
};

}  // namespace

TEST(EditorConcurrency, HostAutomationWhileTheEditorRedraws) {
  EditorFixture f(120, 60, [](int, const char*) -> RasterBitmap* {
    auto* image = new RasterMemBitmap(20, 40);
    RasterFillRect(*image, 0, 0, 20, 40, PackColor(kColorBlue), 1.0f, 0);
    return image;
  });
  const BitmapStrip strip = f.gui->LoadBitmapStrip(60001, "knob.png", 2);
  auto* probe = f.Add(new ValueProbe(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kTime));
  auto* twin = f.Add(new ValueProbe(f.plug.get(), PixelRect(10, 0, 20, 10), EditorTestPlugin::kTime));
  f.Add(new KnobMultiControl(f.plug.get(), 30, 0, EditorTestPlugin::kTime, strip));
  auto* text =
      f.Add(new TextControl(f.plug.get(), PixelRect(0, 30, 120, 50), TextStyle(12, kColorBlack, "Verdana")));
  auto* knob = f.Add(new KnobMultiControl(f.plug.get(), 60, 0, EditorTestPlugin::kAmount, strip));
  knob->SetValDisplayControl(text);
  f.Attach();

  constexpr int kChanges = 3000;
  std::atomic<bool> done{false};
  // Both threads start together and the interface loop runs at least once,
  // so the automation cannot be over before the first tick.
  std::latch start(2);
  std::thread automation([&] {
    start.arrive_and_wait();
    for (int i = 0; i <= kChanges; ++i) f.plug->SetFromHost(EditorTestPlugin::kTime, i % 1000);
    f.plug->SetFromHost(EditorTestPlugin::kTime, 250.0);
    done.store(true);
  });

  // The user-interface thread: ticks, and a knob being dragged meanwhile.
  int ticks = 0;
  start.arrive_and_wait();
  do {
    f.gui->Tick();
    f.gui->MouseDown(65, 5, MouseModifiers(true));
    f.gui->MouseDrag(65, 5 - (ticks % 7), MouseModifiers(true));
    f.gui->MouseUp(65, 5, MouseModifiers(true));
    ++ticks;
  } while (!done.load());
  automation.join();
  // Whatever the interleaving, the passes after the last change show it.
  for (int i = 0; i < 3; ++i) f.gui->Tick();
  const double expected = f.plug->GetParam(EditorTestPlugin::kTime)->ToNormalized(250.0);
  EXPECT_DOUBLE_EQ(probe->mPainted, expected);
  EXPECT_DOUBLE_EQ(twin->mPainted, expected);
  EXPECT_FALSE(probe->IsDirty());
  EXPECT_GT(ticks, 0);
}

TEST(EditorConcurrency, MarkingDirtyOnTheInterfaceThreadNeverUndoesAPushedValue) {
  // Hiding, graying or a closing text field mark controls dirty on the
  // interface thread while the plug-in may push a value: the pushed value must
  // survive, or the control would show a stale value until the next change.
  EditorTestPlugin plug;
  ValueProbe control(&plug, PixelRect(0, 0, 10, 10), EditorTestPlugin::kAmount);
  constexpr int kRounds = 20000;
  std::atomic<int> go{0};
  std::atomic<int> pushed{0};
  std::thread pusher([&] {
    for (int i = 1; i <= kRounds; ++i) {
      while (go.load() != i) std::this_thread::yield();
      control.ReceivePluginValue((i % 2) ? 0.25 : 0.75);
      pushed.store(i);
    }
  });
  int lost = 0;
  for (int i = 1; i <= kRounds; ++i) {
    go.store(i);
    while (pushed.load() != i) {
      control.MarkDirty(false);
      std::this_thread::yield();  // lets the pusher run on a single core
    }
    if (control.GetValue() != ((i % 2) ? 0.25 : 0.75)) ++lost;
  }
  pusher.join();
  EXPECT_EQ(lost, 0);
}

TEST(EditorConcurrency, ImagesAndFontsLoadedFromSeveralEditorsAtOnce) {
  // Several editor instances in one process share the caches.
  constexpr int kEditors = 4;
  std::vector<std::thread> threads;
  std::vector<RasterBitmap*> images(kEditors);
  std::vector<RasterCachedFont*> fonts(kEditors);
  for (int e = 0; e < kEditors; ++e) {
    threads.emplace_back([e, &images, &fonts] {
      EditorTestPlugin plug;
      TestGraphics gui(&plug, 10, 10, [](int, const char*) { return new RasterMemBitmap(4, 4); });
      images[e] = gui.LoadBitmapStrip(60100, "shared.png").image;
      TextStyle style(17, kColorBlack, "Verdana");
      fonts[e] = gui.GetCachedFont(&style);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int e = 1; e < kEditors; ++e) {
    EXPECT_EQ(images[e], images[0]);
    EXPECT_EQ(fonts[e], fonts[0]);
  }
}

TEST(EditorConcurrency, EditorsDrawingABundleImageFirstAtOnceDecodeItOnce) {
  // A bundle with one image, which the editors' strips decode when first drawn.
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("quillon_first_draw_" + std::to_string(getpid()));
  const fs::path resources = testbundle::Write(root, "First", "com.KorvelSound.test.FirstDraw");
  ASSERT_TRUE(testbundle::WriteSolidPng(resources / "first.png", 8, 8, kColorOrange));
  CFBundleRef bundle = testbundle::Open(root / "First.component");
  ASSERT_NE(bundle, nullptr);

  constexpr int kEditors = 4;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<Color> seen(kEditors);
  for (int e = 0; e < kEditors; ++e) {
    threads.emplace_back([e, &ready, &seen] {
      EditorFixture f(10, 10);
      f.gui->SetBundleID("com.KorvelSound.test.FirstDraw");
      f.Add(new BitmapControl(f.plug.get(), 1, 1, -1, f.gui->LoadBitmapStrip(60200, "first.png")));
      f.Attach();
      ready.fetch_add(1);
      while (ready.load() < kEditors) std::this_thread::yield();
      f.gui->Expose(PixelRect(0, 0, 10, 10));
      seen[e] = f.gui->GetPoint(4, 4);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int e = 0; e < kEditors; ++e) EXPECT_EQ(seen[e], kColorOrange) << e;
  CFRelease(bundle);
  fs::remove_all(root);
}

// An image marked to decode when drawn (an about box) is left out of the
// decoding ahead: once the decoders are done, its file is still read at its
// first draw (gone by then, it draws nothing), while the others were decoded.
TEST(EditorConcurrency, AnImageMarkedForItsFirstDrawIsNotDecodedAhead) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("quillon_decode_later_" + std::to_string(getpid()));
  fs::create_directories(root);
  const fs::path shown = root / "shown.png", later = root / "later.png", spare = root / "spare.png";
  for (const fs::path& file : {shown, later, spare}) ASSERT_TRUE(testbundle::WriteSolidPng(file, 8, 8, kColorBlue));
  BitmapCache& cache = BitmapCache::Instance();
  RasterBitmap* shownImage = cache.Add(60400, LoadPngFile(shown.string(), true));
  RasterBitmap* laterImage = cache.Add(60401, LoadPngFile(later.string(), true));
  RasterBitmap* spareImage = cache.Add(60402, LoadPngFile(spare.string(), true));
  ASSERT_TRUE(shownImage && laterImage && spareImage);
  cache.DecodeWhenDrawn(laterImage);
  cache.DecodeAhead();
  cache.Remove(spareImage);  // joins the decoders
  fs::remove_all(root);
  EXPECT_NE(ImagePixels(shownImage), nullptr);
  EXPECT_EQ(ImagePixels(laterImage), nullptr);
}

// The first view's start-up decodes the images ahead on other threads and
// readies the fonts while an editor already draws them: every image comes
// out whole, the text draws, and nothing races.
TEST(EditorConcurrency, ImagesDecodedAheadWhileAnEditorDrawsThem) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("quillon_decode_ahead_" + std::to_string(getpid()));
  const fs::path resources = testbundle::Write(root, "Ahead", "com.KorvelSound.test.DecodeAhead");
  const Color colors[] = {kColorOrange, kColorBlue, kColorRed, kColorGreen, kColorWhite};
  constexpr int kImages = 5;
  for (int i = 0; i < kImages; ++i)
    ASSERT_TRUE(testbundle::WriteSolidPng(resources / ("ahead" + std::to_string(i) + ".png"), 8, 8, colors[i]));
  CFBundleRef bundle = testbundle::Open(root / "Ahead.component");
  ASSERT_NE(bundle, nullptr);
  {
    EditorFixture f(10 * kImages, 30);
    f.gui->SetBundleID("com.KorvelSound.test.DecodeAhead");
    for (int i = 0; i < kImages; ++i)
      f.Add(new BitmapControl(f.plug.get(), 10 * i + 1, 1, -1,
                              f.gui->LoadBitmapStrip(60300 + i, ("ahead" + std::to_string(i) + ".png").c_str())));
    f.Add(new TextControl(f.plug.get(), PixelRect(0, 12, 10 * kImages, 30), TextStyle(12, kColorBlack, "Verdana"),
                          "Ab"));
    f.Attach();
    std::thread ahead([] { PrepareForFirstView(); });
    f.gui->Expose(PixelRect(0, 0, 10 * kImages, 30));
    ahead.join();
    for (int i = 0; i < kImages; ++i) EXPECT_EQ(f.gui->GetPoint(10 * i + 4, 4), colors[i]) << i;
    PrepareForFirstView();  // once per process: a second call starts nothing
  }
  CFRelease(bundle);
  fs::remove_all(root);
}
