#include "editor_framework/BundleResources.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>
#include <vector>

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
    std::call_once(mOnce, [this] {
      std::unique_ptr<RasterMemBitmap> decoded = RasterLoadPng(mPath.c_str());
      if (!decoded || decoded->Width() != mWidth || decoded->Height() != mHeight) return;
      mDecoded = std::move(decoded);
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

constexpr CFIndex kPathMax = 4096;

// Releases a Core Foundation object when it goes out of scope.
struct CFHolder {
  CFTypeRef ref;
  explicit CFHolder(CFTypeRef r) : ref(r) {}
  ~CFHolder() {
    if (ref) CFRelease(ref);
  }
  CFHolder(const CFHolder&) = delete;
  CFHolder& operator=(const CFHolder&) = delete;
};

CFBundleRef FindBundle(const char* bundleID) {
  if (!bundleID || !*bundleID) return nullptr;
  CFStringRef id = CFStringCreateWithCString(kCFAllocatorDefault, bundleID, kCFStringEncodingUTF8);
  if (!id) return nullptr;
  CFHolder holdID(id);
  return CFBundleGetBundleWithIdentifier(id);
}

std::string PathOf(CFURLRef url) {
  std::vector<UInt8> buffer(kPathMax);
  if (!url || !CFURLGetFileSystemRepresentation(url, true, buffer.data(), kPathMax)) return std::string();
  return reinterpret_cast<const char*>(buffer.data());
}

}  // namespace

std::string BundlePngResourceName(const char* name) {
  if (!name) return std::string();
  const char* dot = std::strrchr(name, '.');
  if (!dot || strcasecmp(dot + 1, "png") != 0) return std::string();
  const char* slash = std::strrchr(name, '/');
  const char* start = slash && slash < dot ? slash + 1 : name;
  return std::string(start, dot);
}

RasterBitmap* LoadBundlePng(const char* bundleID, const char* name, bool decodeOnFirstUse) {
  const std::string resource = BundlePngResourceName(name);
  if (resource.empty()) return nullptr;
  CFBundleRef bundle = FindBundle(bundleID);
  if (!bundle) return nullptr;
  CFStringRef resourceName =
      CFStringCreateWithCString(kCFAllocatorDefault, resource.c_str(), kCFStringEncodingUTF8);
  if (!resourceName) return nullptr;
  CFHolder holdName(resourceName);
  CFURLRef url = CFBundleCopyResourceURL(bundle, resourceName, CFSTR("png"), nullptr);
  CFHolder holdURL(url);
  std::string path = PathOf(url);
  if (!decodeOnFirstUse) return path.empty() ? nullptr : RasterLoadPng(path.c_str()).release();
  int width = 0;
  int height = 0;
  if (path.empty() || !RasterReadPngSize(path.c_str(), &width, &height)) return nullptr;
  return new BundleImage(std::move(path), width, height);
}

RasterBitmap* ImagePixels(RasterBitmap* image) {
  auto* bundleImage = dynamic_cast<BundleImage*>(image);
  if (bundleImage && !bundleImage->Decode()) return nullptr;
  return image;
}

std::string BundleFolderPath(const char* bundleID) {
  CFBundleRef bundle = FindBundle(bundleID);
  if (!bundle) return std::string();
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  CFHolder holdURL(url);
  std::string path = PathOf(url);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::string BundleExecutablePath(const char* bundleID) {
  CFBundleRef bundle = FindBundle(bundleID);
  if (!bundle) return std::string();
  CFURLRef url = CFBundleCopyExecutableURL(bundle);
  CFHolder holdURL(url);
  return PathOf(url);
}
