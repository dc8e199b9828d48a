// Shared pieces of the trsfx-pack tests: the tool and stub programs, a
// payload tree with every kind of entry, tree descriptions to compare
// extracted trees with, and the archive part of an installer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace packtest {

std::string PackTool();
// Runs trsfx-pack with the arguments (no shell; output merged).
sfxtest::ProcessResult RunPack(const std::vector<std::string> &args,
                               const std::vector<std::string> &extraEnv = {});

// A payload in dir: the program "setup" (copies the tree it runs in to
// $SFX_RECORD_DIR/tree), text, random (long enough to be stored in
// uncompressed chunks between compressed text) and x86 code files, an empty file,
// empty and nested directories, relative links to a file and a directory,
// a dangling link, a non-ASCII name, several modes and fixed past times.
// bigBytes adds a compressible file of that size (several pieces with a
// small solid block).
void MakePayload(const std::string &dir, size_t bigBytes = 0);

// One line per entry below dir, sorted: path, type, permission bits,
// modification second, size and CRC of a file, or a link's target.
// withModesAndTimes false leaves modes and times out.
std::vector<std::string> DescribeTree(const std::string &dir, bool withModesAndTimes = true);

// Six random bits a byte: slow to compress at high levels, unlike random
// bytes, which are stored at once.
std::string SixBitSymbols(size_t size, uint32_t seed);

// Offset of the archive inside an installer, from `list --json`.
uint64_t ArchiveOffset(const std::string &installer, const std::string &password = "");
// The archive bytes of an installer written to path.
void SliceArchive(const std::string &installer, const std::string &path, const std::string &password = "");

// Files in dir whose names contain part (left-over temporary files).
std::vector<std::string> FilesContaining(const std::string &dir, const std::string &part);

}  // namespace packtest
