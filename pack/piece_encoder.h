// Compression of one independent piece of a folder's stream with
// liblzma's raw encoders, and the coder properties the header records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/pack_method.h"

struct CPieceCoder {
  EMethod Method = EMethod::kLzma2;
  uint32_t Level = 6;
  uint32_t DictSize = 0;  // representable in the LZMA2 property byte
};

// The coder of a folder whose largest piece holds maxPiece bytes: the
// level's dictionary, but never larger than the data it would cover.
CPieceCoder MakePieceCoder(EMethod method, uint32_t level, uint64_t maxPiece);

// Compresses data. An LZMA2 piece that is not the folder's last leaves out
// the stream's end byte, so that the pieces joined form one LZMA2 stream
// (each piece starts with a dictionary reset). Stretches LZMA2 cannot
// shrink are stored in its uncompressed chunks. Throws CPackError when
// liblzma fails (e.g. out of memory).
std::vector<uint8_t> EncodePiece(const CPieceCoder &coder, const uint8_t *data, size_t size,
                                 bool lastOfFolder);

// The header's properties of the coder, and its method id.
std::vector<uint8_t> CoderProps(const CPieceCoder &coder);
uint64_t CoderMethodId(const CPieceCoder &coder);

// Raw LZMA (no end marker: the size is known) of a small buffer, as used
// for the packed header.
std::vector<uint8_t> EncodeLzmaBuffer(const uint8_t *data, size_t size, CPieceCoder &coder);
