#include "common/config_markers.h"

// In a library of its own (common/CMakeLists.txt): only what scans for
// the configuration block links it, so the graphical part carried inside
// the stub's image adds no second copy.
const char kConfigStartMarker[] = ";!@Install@!UTF-8!";
const size_t kConfigStartMarkerSize = sizeof(kConfigStartMarker) - 1;
