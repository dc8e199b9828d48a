// The texts the graphical callback reports for item results, archive
// error flags and archive open outcomes.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "common/types.h"

class CCodecs;
struct CArchiveChain;
struct COpenErrorState;

// "<reason>[ : Wrong password?] : <name>"; empty for result 0.
UString ItemResultText(int32_t result, int32_t encrypted, const UString &name);
// One line per known error-flag bit; unknown bits as "0x<HEX>".
UString ArchiveFlagsText(uint32_t flags);
// Appends the errors and warnings of one open state, each line ended.
void AppendOpenErrorState(UString &text, const COpenErrorState &state);
// What went wrong or looked odd while opening path; empty when nothing.
UString ArchiveOpenReport(CCodecs *codecs, const CArchiveChain &chain, const UString &path,
                          HRESULT result);
