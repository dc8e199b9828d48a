// How the payload is laid out in the archive: which entries share a
// folder (solid block), in what order, with which branch filter, and
// where each folder's stream is cut into independently compressed pieces.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/pack_method.h"
#include "pack/source_tree.h"

struct CPlannedFolder {
  EBranchFilter Filter = EBranchFilter::kNone;
  std::vector<size_t> Items;       // entry indices, in stream order
  uint64_t Size = 0;               // bytes of all its streams
  std::vector<uint64_t> Pieces;    // piece lengths, summing to Size
};

// Entries with data (non-empty files, links) in path order, grouped by
// filter, cut into folders of at most the solid block (a larger file
// alone), each cut into pieces: LZMA2 and Copy at the block size, LZMA
// never (its stream cannot restart).
std::vector<CPlannedFolder> PlanFolders(const std::vector<CSourceEntry> &entries,
                                        const CCompressionSettings &settings);

// The filter the automatic choice gives a file: x86 for x86 and x86-64
// ELF files, none otherwise.
EBranchFilter DetectFilter(const CSourceEntry &entry);
