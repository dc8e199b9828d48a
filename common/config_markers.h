// The markers around the configuration block. They live in their own
// unit so the compiler keeps each text as one piece of data: the start
// marker must occur in the stub's image exactly once.
#pragma once

#include <cstddef>

extern const char kConfigStartMarker[];
extern const size_t kConfigStartMarkerSize;
extern const char kConfigEndMarker[];
extern const size_t kConfigEndMarkerSize;
