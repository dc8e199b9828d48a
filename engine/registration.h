// Fixed-capacity registration tables for archive formats and coding
// methods, filled by static initialisers before main runs.
#pragma once

#include <cstdint>

#include "common/interfaces.h"
#include "engine/coder.h"

constexpr unsigned kMaxRegistrations = 64;

struct CFormatRegistration {
  uint16_t Flags;
  uint8_t Id;
  uint8_t SignatureSize;
  uint16_t SignatureOffset;
  uint8_t *Signature;           // writable: the first byte is fixed up at start-up
  const char *Name;
  const char *Extensions;       // several, separated by spaces
  const char *AddExtensions;    // may be nullptr
  IInArchive *(*CreateInArchive)();
  void *(*CreateOutArchive)();  // none in this system
  bool (*IsArchive)(const uint8_t *, size_t);  // none in this system
};

struct CCodecRegistration {
  NEngine::DecoderFactory CreateDecoder;
  NEngine::EncoderFactory CreateEncoder;  // may be nullptr
  uint64_t Id;
  const char *Name;
  uint32_t NumStreams;
  bool IsFilter;
  // Bytes a decoder with these properties takes (0 for properties the
  // factory refuses anyway).
  NEngine::MemoryUseFunction DecoderMemoryUse;
};

// Store the record when fewer than 64 are registered; otherwise ignore it.
void AddFormatRegistration(const CFormatRegistration *record);
void AddCodecRegistration(const CCodecRegistration *record);

unsigned FormatRegistrationCount();
const CFormatRegistration *FormatRegistrationAt(unsigned index);
unsigned CodecRegistrationCount();
const CCodecRegistration *CodecRegistrationAt(unsigned index);

// First codec record, in table order, with this id and a factory of the
// requested direction; nullptr when none matches.
const CCodecRegistration *FindCodec(uint64_t methodId, bool encode);
