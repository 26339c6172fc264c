// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Drawing operations of the graphics host, the blend-to-mode mapping, image
// strips and the process-wide image and font caches.  Everything draws into
// the host's drawing bitmap through the raster kit.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <system_error>

#include "editor_framework/BundleResources.h"
#include "editor_framework/GraphicsCaches.h"
#include "editor_framework/GraphicsHost.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"

// ---- Caches -------------------------------------------------------------------

BitmapCache& BitmapCache::Instance() {
  static BitmapCache cache;
  return cache;
}

// Joins first because a decoder may still be working on an image through its raw pointer. The
// threads must also be finished before mDecoders itself goes, since destroying a joinable
// std::thread terminates the program.
BitmapCache::~BitmapCache() {
  JoinDecoders();
  for (Record& record : mRecords) delete record.bitmap;
}

// Waits until the decoders have drained their whole list, not just until one image is ready.
// Clearing the vector afterwards makes a later call return at once.
void BitmapCache::JoinDecoders() {
  for (std::thread& decoder : mDecoders)
    if (decoder.joinable()) decoder.join();
  mDecoders.clear();
}

void BitmapCache::DecodeAhead() {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  if (mDecodeStarted) return;
  // Set before any thread starts and not reset, so a failed start is not tried again. Images
  // stored after this call are left to decode at their first use.
  mDecodeStarted = true;
  auto images = std::make_shared<std::vector<RasterBitmap*>>();
  for (const Record& record : mRecords)
    if (!record.whenDrawn) images->push_back(record.bitmap);
  // The largest first (their sizes are known from the headers), so the big
  // images decode side by side and no thread is left with two of them.
  std::stable_sort(images->begin(), images->end(), [](const RasterBitmap* a, const RasterBitmap* b) {
    // The area is computed in 64 bits because the product of two ints can overflow. A 100 by 900
    // strip (90000) sorts ahead of a 200 by 200 image (40000).
    return int64_t{a->Width()} * a->Height() > int64_t{b->Width()} * b->Height();
  });
  // The counter and the list are held by shared pointers because the workers go on using them
  // after this function has returned.
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  // Ten images on eight cores give 4 workers and two images give 2. hardware_concurrency may
  // answer 0 when it does not know, which is raised to 1 so that decoding still goes ahead.
  const std::size_t workers =
      std::min<std::size_t>({images->size(), std::max(std::thread::hardware_concurrency(), 1u), 4});
  // The decoders touch no record of the cache, only the images, which stay
  // until they are joined.
  try {
    for (std::size_t w = 0; w < workers; ++w)
      mDecoders.emplace_back([images, next] {
        // Each fetch_add hands out an index once, so no list position goes to two workers, and an
        // index past the end stops the loop. If only some of the threads could be started, those
        // still work through the whole list.
        for (std::size_t i = next->fetch_add(1); i < images->size(); i = next->fetch_add(1)) ImagePixels((*images)[i]);
      });
  } catch (const std::system_error&) {
    // No thread to be had: the images that are left decode at their first draw.
  }
}

// Takes effect only if called before DecodeAhead, which reads the flag once while it builds its
// list. A bitmap the cache does not hold changes nothing.
void BitmapCache::DecodeWhenDrawn(RasterBitmap* bitmap) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  for (Record& record : mRecords)
    if (record.bitmap == bitmap) record.whenDrawn = true;
}

RasterBitmap* BitmapCache::Find(int id) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  for (const Record& record : mRecords)
    if (record.id == id) return record.bitmap;
  return nullptr;
}

RasterBitmap* BitmapCache::Add(int id, RasterBitmap* bitmap) {
  // A failed load is not recorded, so the next Find for that id misses again and the caller can
  // retry the load.
  if (!bitmap) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mLock);
  if (id != kUnnamedID) {
    for (const Record& record : mRecords) {
      if (record.id == id) {
        // Adding the very bitmap already stored under the id must not delete it, because the
        // record still points at it.
        if (record.bitmap != bitmap) delete bitmap;
        return record.bitmap;
      }
    }
  }
  mRecords.push_back({id, bitmap});
  return bitmap;
}

void BitmapCache::Remove(RasterBitmap* bitmap) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  // The bitmap may be in a decoder's hands, so the threads finish before it is deleted. Waiting
  // with mLock held is possible because the decoders touch no record of the cache. Strips that
  // still point at the bitmap are left dangling, so they must not be drawn afterwards.
  JoinDecoders();
  for (auto it = mRecords.begin(); it != mRecords.end(); ++it) {
    if (it->bitmap == bitmap) {
      delete it->bitmap;
      mRecords.erase(it);
      return;
    }
  }
}

int BitmapCache::Count() {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  return static_cast<int>(mRecords.size());
}

FontCache& FontCache::Instance() {
  static FontCache cache;
  return cache;
}

FontCache::~FontCache() {
  // The thread is joinable only if PrepareAhead managed to start it. Without this join, destroying
  // mPreparer would terminate the program.
  if (mPreparer.joinable()) mPreparer.join();
  for (Record& record : mRecords) delete record.font;
}

void FontCache::PrepareAhead(const std::string& face) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  if (mPrepareStarted) return;
  mPrepareStarted = true;
  try {
    // The answer is what is kept; the font itself is dropped.
    RasterFontDesc desc;
    desc.faceName = face;
    // The description is captured by copy because the local one is gone once this function
    // returns. The thread does not touch mRecords, so GetCachedFont still creates and stores its
    // own font later.
    mPreparer = std::thread([desc] { RasterDeleteFont(RasterCreateFont(desc)); });
  } catch (const std::system_error&) {
    // No thread: the first text drawn readies it.
  }
}

// Returns without waiting for either job. DecodeAhead sees only the images already in the cache,
// so the strips the first view needs must be loaded before this call. Both jobs keep a started
// flag, which makes later calls do nothing.
void PrepareForFirstView() {
  FontCache::Instance().PrepareAhead();
  BitmapCache::Instance().DecodeAhead();
}

RasterCachedFont* FontCache::Find(const TextStyle& style) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  for (const Record& record : mRecords) {
    if (record.size == style.size && record.orientation == style.orientation && record.style == style.style &&
        record.quality == style.quality && record.name == style.font)
      return record.font;
  }
  return nullptr;
}

// Does not look for an existing record with the same key. The caller therefore holds Lock() from
// its Find to this call, as GetCachedFont does, or two threads could each store a font for one
// style.
void FontCache::Add(const TextStyle& style, RasterCachedFont* font) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  mRecords.push_back({style.size, style.orientation, style.style, style.quality, style.font, font});
}

int FontCache::Count() {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  return static_cast<int>(mRecords.size());
}

// ---- Blend mapping ------------------------------------------------------------

float GraphicsHost::BlendWeight(const Blend* blend) { return blend ? blend->weight : 1.0f; }

// Without a blend, drawing uses the alpha mode, and BlendWeight gives full weight to match.
// Methods not listed here also fall back to alpha.
uint32_t GraphicsHost::BlendMode(const Blend* blend) {
  if (!blend) return kRasterAlpha;
  switch (blend->method) {
    case Blend::BlendReplace: return kRasterCopy;
    case Blend::BlendAdd: return kRasterAdd;
    case Blend::BlendColorDodge: return kRasterDodge;
    default: return kRasterAlpha;
  }
}

// ---- Strips -------------------------------------------------------------------

BitmapStrip GraphicsHost::LoadBitmapStrip(int id, const char* name, int frames, bool sideBySide) {
  BitmapCache& cache = BitmapCache::Instance();
  RasterBitmap* image = cache.Find(id);
  if (!image) {
    // Loaded outside the lock: decoding may take a while, and Add settles a race.
    mLoadingStrip = true;
    RasterBitmap* loaded = LoadPlatformBitmap(id, name);
    mLoadingStrip = false;
    // Two threads can both miss in Find and both load the image. The second Add deletes its own
    // copy and returns the first one, so only the returned pointer may be used from here on, not
    // `loaded`.
    image = cache.Add(id, loaded);
  }
  BitmapStrip strip;
  strip.image = image;  // null for a missing image: the strip then draws nothing
  // Width and height describe the whole image with all its frames. DrawFrame divides by the frame
  // count, which is why a count of zero or less becomes 1.
  strip.width = image ? image->Width() : 0;
  strip.height = image ? image->Height() : 0;
  strip.frames = frames > 0 ? frames : 1;
  strip.sideBySide = sideBySide;
  return strip;
}

void GraphicsHost::DecodeWhenShown(const BitmapStrip& strip) {
  if (strip.image) BitmapCache::Instance().DecodeWhenDrawn(strip.image);
}

// Scales the whole image at once and keeps the frame count and direction. A 40 by 400 strip of 10
// stacked frames scaled to 20 by 200 still has 10 frames, each 20 by 20. The image is cleared in
// the result first, so a missing source gives an empty strip instead of one sharing the original.
BitmapStrip GraphicsHost::ScaleBitmap(const BitmapStrip& strip, int width, int height) {
  BitmapStrip out = strip;
  out.image = nullptr;
  out.width = out.height = 0;
  RasterBitmap* source = ImagePixels(strip.image);
  if (!source) return out;
  auto* scaled = new RasterMemBitmap(width, height, 4);
  RasterScaledBlit(*scaled, 0, 0, width, height, *source, 0, 0, strip.width, strip.height, 1.0f,
                   kRasterCopy | kRasterFilter);
  // The cache owns the new bitmap, so the caller must not delete it. Unnamed images are never
  // matched up with each other, so each successful call adds another record that stays until
  // Remove or the end of the cache.
  out.image = BitmapCache::Instance().Add(BitmapCache::kUnnamedID, scaled);
  out.width = scaled->Width();
  out.height = scaled->Height();
  return out;
}

BitmapStrip GraphicsHost::CropBitmap(const BitmapStrip& strip, const PixelRect& rect) {
  BitmapStrip out = strip;
  out.image = nullptr;
  out.width = out.height = 0;
  RasterBitmap* source = ImagePixels(strip.image);
  if (!source) return out;
  auto* cropped = new RasterMemBitmap(rect.W(), rect.H(), 4);
  // The rectangle's top left corner in the source lands at 0,0 of the new bitmap. Copy mode
  // carries the source pixels over as they are, instead of blending them with the empty bitmap.
  RasterBlit(*cropped, *source, 0, 0, rect.L, rect.T, rect.W(), rect.H(), 1.0f, kRasterCopy);
  out.image = BitmapCache::Instance().Add(BitmapCache::kUnnamedID, cropped);
  out.width = cropped->Width();
  out.height = cropped->Height();
  return out;
}

// ---- Bitmaps ------------------------------------------------------------------

bool GraphicsHost::DrawFrame(const BitmapStrip& strip, const PixelRect& dest, int frame, const Blend* blend) {
  int srcX = 0;
  int srcY = 0;
  if (strip.frames >= 2 && frame >= 2) {
    if (strip.sideBySide)
      srcX = static_cast<int>(0.5 + static_cast<double>(frame - 1) * strip.width / strip.frames);
    else
      srcY = static_cast<int>(0.5 + static_cast<double>(frame - 1) * strip.height / strip.frames);
  }
  return DrawBitmapPart(strip, dest, srcX, srcY, blend);
}

bool GraphicsHost::DrawBitmapPart(const BitmapStrip& strip, const PixelRect& dest, int srcX, int srcY,
                                  const Blend* blend) {
  RasterBitmap* image = ImagePixels(strip.image);
  if (!image || !mDrawBitmap) return true;
  const PixelRect r = dest.ClippedTo(mDrawRECT);
  if (r.W() <= 0 || r.H() <= 0) return true;
  // Whatever clipping took off the left or top must be skipped in the source too, or the picture
  // would shift. With dest.L at 10 and the clip starting at 25, reading begins 15 pixels further
  // right.
  srcX += r.L - dest.L;
  srcY += r.T - dest.T;
  RasterBlit(*mDrawBitmap, *image, r.L, r.T, srcX, srcY, r.W(), r.H(), BlendWeight(blend),
             BlendMode(blend));
  return true;
}

bool GraphicsHost::DrawRotated(const BitmapStrip& strip, int centreX, int centreY, double angle,
                               int yOffsetZeroDeg, const Blend* blend) {
  RasterBitmap* image = ImagePixels(strip.image);
  if (!image || !mDrawBitmap) return true;
  const int w = image->Width();
  const int h = image->Height();
  // Turns the whole image as one picture, without regard to the strip's frame count. The top left
  // corner is the centre less half the size, rounded down: an image 31 wide centred on 100 starts
  // at 85. The angle goes to the raster kit unconverted, so it is in radians, unlike the degrees
  // DrawMaskedRotation takes.
  RasterRotatedBlit(*mDrawBitmap, centreX - w / 2, centreY - h / 2, w, h, *image, 0, 0, w, h, angle,
                    0.0, static_cast<double>(yOffsetZeroDeg), false, BlendWeight(blend),
                    BlendMode(blend) | kRasterFilter);
  return true;
}

// Builds the picture in a scratch bitmap and blends it into the drawing bitmap once, at the end.
// The base has to be copied because its image belongs to the shared cache and other strips may be
// drawing it. A missing mask or top is skipped, while a missing base draws nothing.
bool GraphicsHost::DrawMaskedRotation(const BitmapStrip& base, const BitmapStrip& mask,
                                      const BitmapStrip& top, int x, int y, double angleDegrees,
                                      const Blend* blend) {
  RasterBitmap* baseImage = ImagePixels(base.image);
  if (!baseImage || !mDrawBitmap) return true;
  RasterBitmap* maskImage = ImagePixels(mask.image);
  RasterBitmap* topImage = ImagePixels(top.image);
  if (!mTmpBitmap) mTmpBitmap = std::make_unique<RasterMemBitmap>(0, 0, 4);
  RasterMemBitmap& scratch = *mTmpBitmap;
  if (!RasterCopy(scratch, *baseImage)) return false;
  const int w = baseImage->Width();
  const int h = baseImage->Height();
  // Keep the base's colour but make it fully transparent; the mask then adds the alpha back.
  RasterClear(scratch, 0, 0, w, h, 0xFFFFFF00u, 0);
  const double angle = angleDegrees * 3.141592653589793 / 180.0;
  // An image of odd width has its middle half a pixel off a whole coordinate, so the rotation of
  // both layers is shifted by the same -0.5.
  const double shiftX = (w % 2) ? -0.5 : 0.0;
  // The mask must come before the top: it adds to the cleared alpha, and the top is then written
  // in copy mode over that result. Both are mapped onto the base's size, whatever their own.
  if (maskImage)
    RasterRotatedBlit(scratch, 0, 0, w, h, *maskImage, 0, 0, maskImage->Width(), maskImage->Height(),
                      angle, shiftX, 0.0, false, 1.0f, kRasterAdd | kRasterFilter);
  if (topImage)
    RasterRotatedBlit(scratch, 0, 0, w, h, *topImage, 0, 0, topImage->Width(), topImage->Height(), angle,
                      shiftX, 0.0, false, 1.0f, kRasterCopy | kRasterFilter);
  const PixelRect dest(x, y, x + w, y + h);
  const PixelRect r = dest.ClippedTo(mDrawRECT);
  if (r.W() <= 0 || r.H() <= 0) return true;
  // The scratch bitmap has its origin at x,y, so subtracting these turns the clipped position into
  // a source position.
  RasterBlit(*mDrawBitmap, scratch, r.L, r.T, r.L - x, r.T - y, r.W(), r.H(), BlendWeight(blend),
             BlendMode(blend));
  return true;
}

// ---- Lines, fills, shapes -----------------------------------------------------

namespace {

// Float coordinates are truncated toward zero (TruncateToPixel). NaN or an
// infinity names no pixel, so a shape with one is not drawn.
bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// Returns false only when there is no drawing bitmap. Coordinates that are not finite count as
// nothing to draw and give true.
bool GraphicsHost::StrokeLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend,
                              bool antiAlias) {
  if (!mDrawBitmap) return false;
  if (!AllFinite({x1, y1, x2, y2})) return true;
  RasterLine(*mDrawBitmap, TruncateToPixel(x1), TruncateToPixel(y1), TruncateToPixel(x2), TruncateToPixel(y2), PackColor(color),
             BlendWeight(blend), BlendMode(blend), antiAlias);
  return true;
}

bool GraphicsHost::FillRect(const Color& color, const PixelRect& rect, const Blend* blend) {
  if (!mDrawBitmap) return false;
  RasterFillRect(*mDrawBitmap, rect.L, rect.T, rect.W(), rect.H(), PackColor(color), BlendWeight(blend),
                 BlendMode(blend));
  return true;
}

bool GraphicsHost::DrawPoint(const Color& color, float x, float y, const Blend* blend) {
  if (!mDrawBitmap) return false;
  if (!AllFinite({x, y})) return true;
  // Adding a half before truncating picks the nearest pixel for positive coordinates: 3.6 becomes
  // 4, whereas StrokeLine would take it to 3.
  RasterPutPixel(*mDrawBitmap, TruncateToPixel(x + 0.5f), TruncateToPixel(y + 0.5f), PackColor(color),
                 BlendWeight(blend), BlendMode(blend));
  return true;
}

bool GraphicsHost::ForcePixel(const Color& color, int x, int y) {
  // Written straight into the bitmap, but only inside it.
  if (!mDrawBitmap || x < 0 || y < 0 || x >= mDrawBitmap->Width() || y >= mDrawBitmap->Height()) return false;
  mDrawBitmap->Row(y)[x] = PackColor(color);
  return true;
}

bool GraphicsHost::DrawArc(const Color& color, float cx, float cy, float radius, float startAngle,
                           float endAngle, const Blend* blend, bool antiAlias) {
  if (!mDrawBitmap) return false;
  if (!AllFinite({cx, cy, radius})) return true;
  RasterArc(*mDrawBitmap, TruncateToPixel(cx), TruncateToPixel(cy), TruncateToPixel(radius), startAngle,
            endAngle, PackColor(color), BlendWeight(blend), BlendMode(blend), antiAlias);
  return true;
}

bool GraphicsHost::DrawCircle(const Color& color, float cx, float cy, float radius, const Blend* blend,
                              bool antiAlias) {
  if (!mDrawBitmap) return false;
  if (!AllFinite({cx, cy, radius})) return true;
  RasterCircle(*mDrawBitmap, TruncateToPixel(cx), TruncateToPixel(cy), TruncateToPixel(radius),
               PackColor(color), BlendWeight(blend), BlendMode(blend), antiAlias);
  return true;
}

bool GraphicsHost::DrawRoundRect(const Color& color, const PixelRect& rect, int cornerRadius,
                                 const Blend* blend, bool antiAlias) {
  if (!mDrawBitmap) return false;
  RasterRoundRect(*mDrawBitmap, rect.L, rect.T, rect.W(), rect.H(), cornerRadius, PackColor(color),
                  BlendWeight(blend), BlendMode(blend), antiAlias);
  return true;
}

bool GraphicsHost::FillRoundRect(const Color& color, const PixelRect& rect, int cornerRadius,
                                 const Blend* blend, bool antiAlias) {
  if (!mDrawBitmap) return false;
  // The radius is held to half the shorter side, so the bands never get a negative size from it. A
  // 20 by 10 rectangle asked for 8 gets 5, which leaves a middle band 10 wide and side bands of no
  // height.
  const int r = std::max(0, std::min(cornerRadius, std::min(rect.W(), rect.H()) / 2));
  const uint32_t pixel = PackColor(color);
  const float weight = BlendWeight(blend);
  const uint32_t mode = BlendMode(blend);
  // The middle band, the two side bands and a disc in each corner.
  RasterFillRect(*mDrawBitmap, rect.L + r, rect.T, rect.W() - 2 * r, rect.H(), pixel, weight, mode);
  RasterFillRect(*mDrawBitmap, rect.L, rect.T + r, r, rect.H() - 2 * r, pixel, weight, mode);
  RasterFillRect(*mDrawBitmap, rect.R - r, rect.T + r, r, rect.H() - 2 * r, pixel, weight, mode);
  RasterFillCircle(*mDrawBitmap, rect.L + r, rect.T + r, r, pixel, weight, mode, antiAlias);
  // R and B lie one past the last pixel, so the right and lower centres need the extra -1 to
  // mirror the left and upper ones. With L at 0, R at 40 and r at 6, the centres are 6 and 33,
  // each 6 pixels from its edge pixel.
  RasterFillCircle(*mDrawBitmap, rect.R - r - 1, rect.T + r, r, pixel, weight, mode, antiAlias);
  RasterFillCircle(*mDrawBitmap, rect.L + r, rect.B - r - 1, r, pixel, weight, mode, antiAlias);
  RasterFillCircle(*mDrawBitmap, rect.R - r - 1, rect.B - r - 1, r, pixel, weight, mode, antiAlias);
  return true;
}

bool GraphicsHost::FillCircle(const Color& color, int cx, int cy, float radius, const Blend* blend,
                              bool antiAlias) {
  if (!mDrawBitmap) return false;
  if (!AllFinite({radius})) return true;
  RasterFillCircle(*mDrawBitmap, cx, cy, TruncateToPixel(radius), PackColor(color), BlendWeight(blend),
                   BlendMode(blend), antiAlias);
  return true;
}

bool GraphicsHost::FillTriangle(const Color& color, int x1, int y1, int x2, int y2, int x3, int y3,
                                const Blend* blend) {
  if (!mDrawBitmap) return false;
  RasterFillTriangle(*mDrawBitmap, x1, y1, x2, y2, x3, y3, PackColor(color), BlendWeight(blend),
                     BlendMode(blend));
  return true;
}

bool GraphicsHost::FillConvexPolygon(const Color& color, const int* x, const int* y, int count,
                                     const Blend* blend) {
  if (!mDrawBitmap || !x || !y) return false;
  RasterFillConvexPolygon(*mDrawBitmap, x, y, count, PackColor(color), BlendWeight(blend), BlendMode(blend));
  return true;
}

Color GraphicsHost::GetPoint(int x, int y) {
  return mDrawBitmap ? UnpackColor(RasterGetPixel(*mDrawBitmap, x, y)) : kColorTransparent;
}

bool GraphicsHost::DrawVerticalLine(const Color& color, int x, int y1, int y2) {
  if (!mDrawBitmap) return false;
  // Copy mode at full weight replaces the pixels, so a translucent colour is stored as it is and
  // not blended with what lies beneath.
  RasterLine(*mDrawBitmap, x, y1, x, y2, PackColor(color), 1.0f, kRasterCopy, false);
  return true;
}

bool GraphicsHost::DrawHorizontalLine(const Color& color, int y, int x1, int x2) {
  if (!mDrawBitmap) return false;
  RasterLine(*mDrawBitmap, x1, y, x2, y, PackColor(color), 1.0f, kRasterCopy, false);
  return true;
}

bool GraphicsHost::DrawRect(const Color& color, const PixelRect& rect) {
  DrawHorizontalLine(color, rect.T, rect.L, rect.R);
  DrawHorizontalLine(color, rect.B, rect.L, rect.R);
  DrawVerticalLine(color, rect.L, rect.T, rect.B);
  // All four lines fail for the same single reason, a missing drawing bitmap, so the last result
  // speaks for the others. The corners are drawn twice, which does no harm because the lines
  // replace pixels.
  return DrawVerticalLine(color, rect.R, rect.T, rect.B);
}

bool GraphicsHost::DrawVerticalLine(const Color& color, const PixelRect& rect, float fraction) {
  // NaN is caught separately because clamp would let it through, and converting it to int is
  // undefined. For a rectangle starting at 10 and 200 wide, 0.25 gives column 60.
  fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  const int x = rect.L + static_cast<int>(static_cast<float>(rect.W()) * fraction);
  return DrawVerticalLine(color, x, rect.T, rect.B);
}

bool GraphicsHost::DrawHorizontalLine(const Color& color, const PixelRect& rect, float fraction) {
  fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  // Measured upward from the bottom, so a larger fraction lies higher: with B at 100 and a height
  // of 80, 0.25 gives row 80.
  const int y = rect.B - static_cast<int>(static_cast<float>(rect.H()) * fraction);
  return DrawHorizontalLine(color, y, rect.L, rect.R);
}

// Angle 0 points straight up and a quarter turn (pi/2) points right, in radians. Around 50,50 with
// radii 10 and 20, angle 0 runs from 50,40 to 50,30. An angle that is not finite makes the end
// points NaN, and StrokeLine then draws nothing.
bool GraphicsHost::DrawRadialLine(const Color& color, float cx, float cy, float angle, float innerRadius,
                                  float outerRadius, const Blend* blend, bool antiAlias) {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  return StrokeLine(color, cx + innerRadius * s, cy - innerRadius * c, cx + outerRadius * s,
                    cy - outerRadius * c, blend, antiAlias);
}

void* GraphicsHost::GetBits() { return mDrawBitmap ? mDrawBitmap->Pixels() : nullptr; }

// ---- Text ---------------------------------------------------------------------

namespace {

RasterFontHandle* CreateSystemFont(const TextStyle& style, int height) {
  RasterFontDesc desc;
  desc.height = std::max(height, 2);
  desc.width = 0;
  // Both fields take ten times the style's value, so an orientation of 90 is passed as 900.
  desc.escapement = desc.orientation = 10 * style.orientation;
  // The style is compared for equality, not as flags, so a font is bold or italic but not both.
  desc.weight = style.style == TextStyle::StyleBold ? 700 : 400;
  desc.italic = style.style == TextStyle::StyleItalic;
  switch (style.quality) {
    case TextStyle::QualityDefault: desc.quality = kRasterFontQualityDefault; break;
    case TextStyle::AntiAliased:
    case TextStyle::ClearType: desc.quality = kRasterFontQualityAntialiased; break;
    default: desc.quality = kRasterFontQualityNonAntialiased; break;
  }
  desc.faceName = style.font;
  return RasterCreateFont(desc);
}

}  // namespace

RasterCachedFont* GraphicsHost::GetCachedFont(TextStyle* style) {
  if (!style) return nullptr;
  FontCache& cache = FontCache::Instance();
  // Held from the search to the insertion so that two threads cannot create the same font. Find
  // and Add lock the same mutex again on this thread, which is why it has to be recursive.
  std::lock_guard<std::recursive_mutex> lock(cache.Lock());
  if (RasterCachedFont* found = cache.Find(*style)) {
    style->cachedFont = found;
    return found;
  }
  const int h = std::max(style->size, 2);
  RasterFontHandle* handle = CreateSystemFont(*style, h);
  // Nothing is stored on failure, so the next call with this style tries again.
  if (!handle) return nullptr;
  auto* font = new RasterCachedFont();
  font->SetFont(handle, kRasterFontOwnsHandle | kRasterFontNative);
  // One size correction: ask again for the size that gives the wanted line height.
  const int lineHeight = font->LineHeight();
  if (lineHeight > 0 && lineHeight != h) {
    const double s = style->size;  // squared in double: an int square overflows for large sizes
    // Scales the request by wanted over measured height: size 20 with a measured line of 25 asks
    // for 400 / 25 = 16. Sizes up to 2 use 4, the square of the minimum height, and the cap at 1e9
    // keeps the value within int.
    const int corrected = static_cast<int>(std::min((s > 2 ? s * s : 4.0) / lineHeight + 0.5, 1e9));
    // If the second font cannot be made, the first stays in use at its uncorrected height.
    if (RasterFontHandle* second = CreateSystemFont(*style, corrected))
      font->SetFont(second, kRasterFontOwnsHandle | kRasterFontNative);
  }
  // Filed under the style's own size, not the corrected one, because that is what Find compares.
  cache.Add(*style, font);
  style->cachedFont = font;
  return font;
}

// Draws the text, or with `measure` only fits the rectangle around it. Measuring needs no drawing
// bitmap and rewrites *rect, while drawing works on a copy and leaves it alone. Empty text
// succeeds before the other arguments are checked, and leaves the rectangle unchanged in both
// cases.
bool GraphicsHost::DrawText(TextStyle* style, const char* text, PixelRect* rect, bool measure) {
  if (!text || !*text) return true;
  if (!style || !rect) return false;
  RasterCachedFont* font = style->cachedFont ? style->cachedFont : GetCachedFont(style);
  if (!font) return false;
  // Set on each call because styles that differ only in colour share one cached font, which may
  // still hold the previous caller's colour.
  font->SetTextColor(PackColor(style->color));
  uint32_t flags = kRasterTextNoClip;
  if (style->align == TextStyle::AlignCenter)
    flags |= kRasterTextCentre;
  else if (style->align == TextStyle::AlignRight)
    flags |= kRasterTextRight;
  if (style->color.A != 255) flags |= kRasterTextUseAlpha;

  if (!measure) {
    if (!mDrawBitmap) return false;
    RasterRect r{rect->L, rect->T, rect->R, rect->B};
    font->DrawText(mDrawBitmap.get(), text, -1, r, flags);
    return true;
  }
  RasterRect extent{0, 0, 0, 0};
  font->DrawText(nullptr, text, -1, extent, flags | kRasterTextMeasure);
  const int w = extent.R - extent.L;
  const int h = extent.B - extent.T;
  if (style->align == TextStyle::AlignCenter) {
    // The new box keeps the old middle: L at 10, R at 110 and a text 41 wide give 60 - 20 = 40 for
    // L and 81 for R. R is derived from the new L, so the width stays exactly w even when it is
    // odd.
    rect->L = static_cast<int>(static_cast<float>(rect->L + rect->R) / 2.0f) - w / 2;
    rect->R = rect->L + w;
  } else if (style->align == TextStyle::AlignRight) {
    rect->L = rect->R - w;
  } else {
    rect->R = rect->L + w;
  }
  rect->B = rect->T + h;
  return true;
}
