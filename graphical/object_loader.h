// Loading an ELF shared object held in memory (the graphical part carried
// in the stub's image): through a sealed anonymous memory file, else an
// unnamed file in a directory the caller names; nothing is left behind
// either way.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "app/step_result.h"
#include "common/strings.h"

// The seals of the memory file the object is loaded from: once loaded,
// its contents can be neither changed nor resized, nor the seals taken away.
constexpr int kMemoryFileSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// An anonymous memory file holding image, sealed (kMemoryFileSeals), in fd.
CStepResult SealedMemoryFileOf(const uint8_t *image, size_t size, int &fd);

// Loads the object. Where memory files may not be mapped executable, the
// unnamed file goes into the directory fallbackDir gives (asked only
// then; empty: none). Once per process: the loader knows an object by its
// /proc path, and descriptor numbers repeat.
CStepResult LoadSharedObjectFromMemory(const uint8_t *image, size_t size,
                                       const std::function<AString()> &fallbackDir, void *&handle);
