// Checks that bytes are one whole PNG image: the signature, an IHDR chunk
// first, every chunk's CRC, and an IEND chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CPngInfo {
  uint32_t Width = 0;
  uint32_t Height = 0;
  size_t Size = 0;  // bytes up to and including the IEND chunk
};

// False with the reason when data (which may go on after the image) does
// not start with a sound PNG image.
bool CheckPng(const uint8_t *data, size_t size, CPngInfo &info, std::string &reason);
