#include "common/config_markers.h"

const char kConfigStartMarker[] = ";!@Install@!UTF-8!";
const size_t kConfigStartMarkerSize = sizeof(kConfigStartMarker) - 1;
const char kConfigEndMarker[] = ";!@InstallEnd@!";
const size_t kConfigEndMarkerSize = sizeof(kConfigEndMarker) - 1;
