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
RasterBitmap* LoadBundlePng(const char* bundleID, const char* name);

// The resource name LoadBundlePng looks up for `name` ("" when the extension
// is not png).
std::string BundlePngResourceName(const char* name);

// The folder holding the bundle, followed by "/", or "" when it is not found.
std::string BundleFolderPath(const char* bundleID);

// The path of the bundle's executable, or "" when it is not found.
std::string BundleExecutablePath(const char* bundleID);
