/*
 * Holds two arrays of record pointers that the Add functions append to and the lookups read by
 * index or method id.
 */
#include "engine/registration.h"

namespace {
// Zero-initialised before any dynamic initialiser runs.
const CFormatRegistration *g_Formats[kMaxRegistrations];
unsigned g_NumFormats;
const CCodecRegistration *g_Codecs[kMaxRegistrations];
unsigned g_NumCodecs;
}  // namespace

// Stores only the pointer, so the record must live as long as the table is used.
void AddFormatRegistration(const CFormatRegistration *record) {
  if (g_NumFormats < kMaxRegistrations)
    g_Formats[g_NumFormats++] = record;
}

void AddCodecRegistration(const CCodecRegistration *record) {
  if (g_NumCodecs < kMaxRegistrations)
    g_Codecs[g_NumCodecs++] = record;
}

unsigned FormatRegistrationCount() { return g_NumFormats; }
const CFormatRegistration *FormatRegistrationAt(unsigned index) {
  return index < g_NumFormats ? g_Formats[index] : nullptr;
}
unsigned CodecRegistrationCount() { return g_NumCodecs; }
const CCodecRegistration *CodecRegistrationAt(unsigned index) {
  return index < g_NumCodecs ? g_Codecs[index] : nullptr;
}

// A record with the right id but no factory for the wanted direction is passed over, so a later
// one can still match.
const CCodecRegistration *FindCodec(uint64_t methodId, bool encode) {
  for (unsigned i = 0; i < g_NumCodecs; i++) {
    const CCodecRegistration *c = g_Codecs[i];
    if (c->Id == methodId && (encode ? c->CreateEncoder : c->CreateDecoder))
      return c;
  }
  return nullptr;
}
