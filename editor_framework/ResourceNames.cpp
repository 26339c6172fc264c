// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

#include "editor_framework/BundleResources.h"
#include "platform/raster/RasterPng.h"

namespace {

// A bundle image known by its size until its pixels are first needed.
class BundleImage final : public RasterBitmap {
public:
  BundleImage(std::string path, int width, int height) : mPath(std::move(path)) {
    mWidth = width;
    mHeight = height;
  }

  // Decodes once; false when the body does not give the header's size.
  bool Decode() {
    // Concurrent first users wait for a single decode. A decode that fails also counts as done and
    // is not retried.
    std::call_once(mOnce, [this] {
      std::unique_ptr<RasterMemBitmap> decoded = RasterLoadPng(mPath.c_str());
      if (!decoded || decoded->Width() != mWidth || decoded->Height() != mHeight) return;
      mDecoded = std::move(decoded);
      // The pixels belong to the decoded bitmap, so mDecoded has to live as long as this image.
      mPixels = mDecoded->Pixels();
      mRowSpan = mDecoded->RowSpan();
    });
    return mPixels != nullptr;
  }

private:
  std::string mPath;
  std::once_flag mOnce;
  std::unique_ptr<RasterMemBitmap> mDecoded;
};
}  // namespace

std::string BundlePngResourceName(const char* name) {
  if (!name) return std::string();
  const char* dot = std::strrchr(name, '.');
  if (!dot || strcasecmp(dot + 1, "png") != 0) return std::string();
  const char* slash = std::strrchr(name, '/');
  // "img/Knob.PNG" gives "Knob".
  const char* start = slash && slash < dot ? slash + 1 : name;
  return std::string(start, dot);
}

RasterBitmap* LoadPngFile(const std::string& path, bool decodeOnFirstUse) {
  if (path.empty()) return nullptr;
  if (!decodeOnFirstUse) return RasterLoadPng(path.c_str()).release();
  int width = 0;
  int height = 0;
  if (!RasterReadPngSize(path.c_str(), &width, &height)) return nullptr;
  return new BundleImage(path, width, height);
}

RasterBitmap* ImagePixels(RasterBitmap* image) {
  // Images of other kinds, and null, come back unchanged.
  auto* bundleImage = dynamic_cast<BundleImage*>(image);
  if (bundleImage && !bundleImage->Decode()) return nullptr;
  return image;
}
