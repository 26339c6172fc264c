// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A URID map for programs that host the plug-in in their own process (the
// tests, the benchmarks, fuzz targets): URIs numbered from 1 in the order
// first seen.  A real host brings its own map; this one is only what such a
// host gives.  Safe to call from several threads, never from run().

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

class UridTable {
public:
  UridTable() = default;
  UridTable(const UridTable&) = delete;
  UridTable& operator=(const UridTable&) = delete;

  LV2_URID Map(const char* uri) {
    std::lock_guard lock(mMutex);
    for (std::size_t i = 0; i < mUris.size(); ++i)
      if (mUris[i] == uri) return static_cast<LV2_URID>(i + 1);
    mUris.emplace_back(uri);
    return static_cast<LV2_URID>(mUris.size());
  }
  // The feature to put in instantiate's list, and the map it carries; valid
  // while the table lives.
  const LV2_Feature* Feature() const { return &mFeature; }
  LV2_URID_Map& UridMap() { return mMap; }

private:
  static LV2_URID MapThunk(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridTable*>(handle)->Map(uri);
  }

  std::mutex mMutex;
  std::vector<std::string> mUris;
  LV2_URID_Map mMap{this, &MapThunk};
  LV2_Feature mFeature{LV2_URID__map, &mMap};
};
