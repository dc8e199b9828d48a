// Compression settings of an archive: the method, its level, the branch
// filter choice, the solid block bound and the number of threads.
#pragma once

#include <cstdint>
#include <string>

enum class EMethod { kLzma2, kLzma, kCopy };
enum class EBranchFilter { kNone, kX86, kArm, kArmt, kPpc, kSparc, kIa64 };

// Folders hold at most this many bytes (a larger file gets one of its own,
// split into pieces of this size with LZMA2 dictionary resets between
// them), so that a reader can decode them on several cores. 16 MiB keeps
// twice the default dictionary inside every piece.
constexpr uint64_t kDefaultSolidBlock = uint64_t(16) << 20;
// Copy pieces are cut smaller: they only bound the memory held per piece.
constexpr uint64_t kCopyPieceSize = uint64_t(8) << 20;

struct CCompressionSettings {
  EMethod Method = EMethod::kLzma2;
  uint32_t Level = 6;
  bool AutoFilter = true;  // x86 for x86 ELF files, none for the rest
  EBranchFilter Filter = EBranchFilter::kNone;  // for every file when not AutoFilter
  uint64_t SolidBlock = kDefaultSolidBlock;     // 0: unbounded (one block per filter)
  unsigned Threads = 1;
};

const char *MethodName(EMethod method);
bool ParseMethodName(const std::string &text, EMethod &method);
const char *FilterName(EBranchFilter filter);
bool ParseFilterName(const std::string &text, EBranchFilter &filter);
// 7z method id of a branch filter (0 for none).
uint64_t FilterMethodId(EBranchFilter filter);
