#include "common/config_markers.h"

// The start marker is defined in config_start_marker.cpp: code that needs
// only the end marker (the logo search) then links without it.
const char kConfigEndMarker[] = ";!@InstallEnd@!";
const size_t kConfigEndMarkerSize = sizeof(kConfigEndMarker) - 1;
