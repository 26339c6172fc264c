// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Image resources of the plug-in bundle, found through Core Foundation the way
// the platform layers load them.

#include <string>

class RasterBitmap;

// Loads the image `name` from the bundle with the given identifier.  The name
// must end in ".png" (in any case); only its last path component without the
// extension is looked up, as a resource of type "png", so a folder part does
// not matter.  Null when the extension is wrong, the bundle or the resource is
// not found, or the image cannot be decoded.  The caller owns the result.
//
// With `decodeOnFirstUse` only the header is read (null when it is not a
// PNG's): the image has its size at once and its pixels are decoded the first
// time ImagePixels asks for them (the first paint), so a plug-in whose editor
// is never shown decodes nothing.
RasterBitmap* LoadBundlePng(const char* bundleID, const char* name, bool decodeOnFirstUse = false);

// The image ready for reading its pixels: an image loaded with
// `decodeOnFirstUse` is decoded on the first call (once, whichever thread
// asks), any other image is returned as it is.  Null for a null image and for
// one whose body does not decode to the size its header gave (it then draws
// nothing).
RasterBitmap* ImagePixels(RasterBitmap* image);

// The PNG file at `path` (null for an empty path or a file that is no PNG),
// decoded now or, with `decodeOnFirstUse`, by ImagePixels: what LoadBundlePng
// does once it has found the file, in either way of finding it.
RasterBitmap* LoadPngFile(const std::string& path, bool decodeOnFirstUse);

// The resource name LoadBundlePng looks up for `name` ("" when the extension
// is not png).
std::string BundlePngResourceName(const char* name);

// The folder holding the bundle, followed by "/", or "" when it is not found.
std::string BundleFolderPath(const char* bundleID);

// The path of the bundle's executable, or "" when it is not found.
std::string BundleExecutablePath(const char* bundleID);
