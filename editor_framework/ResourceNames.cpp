#include <cstring>
#include <strings.h>

#include "editor_framework/BundleResources.h"

std::string BundlePngResourceName(const char* name) {
  if (!name) return std::string();
  const char* dot = std::strrchr(name, '.');
  if (!dot || strcasecmp(dot + 1, "png") != 0) return std::string();
  const char* slash = std::strrchr(name, '/');
  const char* start = slash && slash < dot ? slash + 1 : name;
  return std::string(start, dot);
}
