// Texts that report how opening an archive went: error and warning flags,
// the notice about a format that failed, why an archive could not be
// opened, and the listing of an opened archive's properties.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "common/types.h"

class CCodecs;
class CConsoleOutStream;
struct CArchiveChain;
struct COpenedArchive;
struct COpenErrorState;

// Names of the set bits 0-10 joined by '\n'; other bits as "0x" + hex.
AString ArcFlagsText(uint32_t flags);
// title, end of line, the names, end of line; nothing for flags 0.
void PrintFlagsReport(CConsoleOutStream &s, const char *title, uint32_t flags);
// Both flags reports with their message lines ("ERROR = ", "WARNING = ").
void PrintErrorInfo(CConsoleOutStream &s, const COpenErrorState &state);

// "WARNING:\n" + path and why the recorded format failed, then two ends
// of line.
UString FormatNotice(const CCodecs *codecs, const COpenedArchive &level);

// Why the archive could not be opened, then the failed attempt's error
// information.
void PrintOpenFailure(CConsoleOutStream &s, const CCodecs *codecs, const CArchiveChain &chain);

// The properties of every level of an opened chain; a failing handler
// call is returned.
HRESULT PrintArchiveListing(CConsoleOutStream &s, const CCodecs *codecs,
                            const CArchiveChain &chain);
