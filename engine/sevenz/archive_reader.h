// Reads the database of the archive that starts at a known offset: the
// start header, the header at the end (checked by its CRC), and any
// packed (possibly encrypted) header levels in between.
#pragma once

#include <cstdint>

#include "common/interfaces.h"
#include "engine/sevenz/database.h"
#include "engine/sevenz/signature.h"

namespace NEngine {
namespace NSevenZip {

struct COpenOutcome {
  uint32_t ErrorFlags = 0;   // NArcErrorFlags bits when the database could not be read
  uint64_t PhySize = 0;      // archive length from its start, as the start header claims
  bool HeaderEncrypted = false;  // a header level was decrypted
};

// S_OK with db filled; S_FALSE with outcome.ErrorFlags when the archive is
// damaged, truncated or unsupported; E_ABORT and other failures of the
// callback as they come.
HRESULT ReadDatabase(IInStream *stream, uint64_t fileSize, uint64_t archiveStart,
                     IArchiveOpenCallback *callback, CDatabase &db, COpenOutcome &outcome);

}  // namespace NSevenZip
}  // namespace NEngine
