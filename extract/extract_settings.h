// Settings of one extraction run.
#pragma once

#include <cstdint>

#include "common/strings.h"

struct COptionFlag {
  bool Val = false;
  bool Def = false;  // explicitly set
};

struct CExtractFsOptions {
  COptionFlag SecurityData;
  COptionFlag SymbolicLinks;
  COptionFlag HardLinks;
  COptionFlag AlternateStreams;
  bool ReplaceColonInStreamNames = false;
  bool WriteStreamsAfterColon = false;
};

namespace NPathMode {
constexpr int32_t kFullPaths = 0;
constexpr int32_t kCurPaths = 1;
constexpr int32_t kNoPaths = 2;
constexpr int32_t kAbsPaths = 3;
constexpr int32_t kNoPathsAlt = 4;
}  // namespace NPathMode

namespace NOverwriteMode {
constexpr int32_t kAsk = 0;
constexpr int32_t kOverwrite = 1;
constexpr int32_t kSkip = 2;
constexpr int32_t kRename = 3;
constexpr int32_t kRenameExisting = 4;
}  // namespace NOverwriteMode

// Decoding threads, memory in bytes and the least piece of a split LZMA2
// stream in bytes; 0: the handler's default.
struct CDecodeLimits {
  uint32_t Threads = 0;
  uint64_t MemoryBytes = 0;
  uint64_t MinPieceBytes = 0;
};

struct CExtractSettings {
  int32_t PathMode = NPathMode::kFullPaths;
  int32_t OverwriteMode = NOverwriteMode::kOverwrite;
  UString OutputDir;
  CExtractFsOptions FsOptions;
  bool ToStandardOutput = false;
  bool TestMode = false;
  // The output directory is used as it is, without putting the archive's
  // name in place of '*' (a temporary directory may hold one).
  bool OutputDirLiteral = false;
  // Refuse to start when the output file system lacks room for the items.
  bool CheckFreeSpace = false;
  CDecodeLimits Decode;
};

// The installer's run: full paths, existing files replaced without asking,
// into outputDir taken literally, after a free-space check; links, hard
// links and alternate streams on.
inline CExtractSettings InstallerExtractSettings(const UString &outputDir) {
  CExtractSettings s;
  s.PathMode = NPathMode::kFullPaths;
  s.OverwriteMode = NOverwriteMode::kOverwrite;
  s.OutputDir = outputDir;
  s.FsOptions.SecurityData.Val = false;
  s.FsOptions.SymbolicLinks.Val = true;
  s.FsOptions.HardLinks.Val = true;
  s.FsOptions.AlternateStreams.Val = true;
  s.ToStandardOutput = false;
  s.TestMode = false;
  s.OutputDirLiteral = true;
  s.CheckFreeSpace = true;
  return s;
}
