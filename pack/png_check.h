// Checks that bytes are one whole PNG image: the signature, an IHDR chunk
// first, every chunk's CRC, and an IEND chunk.
#pragma once

#include <cstddef>
#include <cstdint>

struct CPngInfo {
  uint32_t Width = 0;
  uint32_t Height = 0;
  size_t Size = 0;  // bytes up to and including the IEND chunk
};

// The image data starts with (it may go on after it); CPackError with the
// reason when it is not a sound PNG image.
CPngInfo CheckPng(const uint8_t *data, size_t size);
