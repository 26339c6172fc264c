// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The process-wide image and font caches shared by every editor instance.
// Each has its own recursive lock, because several plug-in instances (each
// with an editor) may load images or fonts at the same time.  Entries live
// until the program unloads, when the caches delete them.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RasterBitmap;
class RasterCachedFont;
struct TextStyle;

class BitmapCache {
public:
  static constexpr int kUnnamedID = -1;

  static BitmapCache& Instance();
  ~BitmapCache();

  // The image stored under `id`, or null.
  RasterBitmap* Find(int id);
  // Stores `bitmap` under `id` (taking ownership) and returns the image that
  // now answers for the id: if another thread stored one first, that one wins
  // and `bitmap` is deleted.  Images under kUnnamedID are always added.
  RasterBitmap* Add(int id, RasterBitmap* bitmap);
  // Removes the record of `bitmap` and deletes it (after any decoding ahead).
  void Remove(RasterBitmap* bitmap);
  int Count();
  // Decodes the images stored so far whose pixels wait for their first use
  // on a few threads at once, so that the first frame of the first view
  // waits for the slowest image rather than for all in turn.  Once per
  // process (the first view opened); a draw that needs an image still being
  // decoded waits for it.  The cache joins these threads before it deletes
  // an image.
  void DecodeAhead();
  // Leaves `bitmap` out of the decoding ahead: an image the first frame does
  // not show (an about box) is decoded when it is first drawn, and does not
  // compete with the first frame's images for the processor and the memory.
  void DecodeWhenDrawn(RasterBitmap* bitmap);

private:
  struct Record {
    int id;
    RasterBitmap* bitmap;
    bool whenDrawn = false;  // left out of the decoding ahead
  };
  BitmapCache() = default;
  void JoinDecoders();
  std::recursive_mutex mLock;
  std::vector<Record> mRecords;
  bool mDecodeStarted = false;
  std::vector<std::thread> mDecoders;
};

class FontCache {
public:
  static FontCache& Instance();
  ~FontCache();

  // The font for the style's size, orientation, style, quality and name.
  // Quality is part of the key because it decides how the font renders;
  // colour and alignment are not (they are set on each draw).  Lock() guards the search
  // and the insertion together so that a font is created only once.
  RasterCachedFont* Find(const TextStyle& style);
  void Add(const TextStyle& style, RasterCachedFont* font);  // takes ownership
  std::recursive_mutex& Lock() { return mLock; }
  int Count();
  // Resolves the face the editor draws with (the font layer keeps the answer
  // for the process; a face the shipped font files do not decide starts the
  // system's font configuration) and loads its file, on a thread of its own
  // beside the first view's other start-up work.  Once per process, the first
  // call's face (empty: the default face); joined before the cache goes.
  void PrepareAhead(const std::string& face = std::string());

private:
  struct Record {
    int32_t size;
    int32_t orientation;
    int32_t style;
    int32_t quality;
    std::string name;
    RasterCachedFont* font;
  };
  FontCache() = default;
  std::recursive_mutex mLock;
  std::vector<Record> mRecords;
  bool mPrepareStarted = false;
  std::thread mPreparer;
};

// What the first view of the process starts before its window is made: the
// images decoded and the font layer readied on other threads.
void PrepareForFirstView();
