// Whether the output directory's file system can hold what is about to be
// extracted, checked before anything is written.
#pragma once

#include <cstdint>
#include <vector>

#include "common/strings.h"
#include "common/types.h"

struct COpenedArchive;

// Sum of the unpacked sizes of the chosen items (items without a size count 0).
HRESULT SelectedUnpackSize(const COpenedArchive &level, const std::vector<uint32_t> &indices,
                           uint64_t &total);

// Bytes an unprivileged user may still write on the file system holding
// dir (also when running as root: the reserved blocks are never counted);
// false when the system cannot tell.
bool FreeSpaceOf(const UString &dir, uint64_t &bytes);

// A size for people: bytes below 10 KiB, else KiB, MiB or GiB with one decimal.
UString SizeForPeople(uint64_t bytes);

// "Not enough free space in <dir>: <needed> needed, <available> available."
UString NotEnoughSpaceText(const UString &dir, uint64_t needed, uint64_t available);
