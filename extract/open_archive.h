// Opening one archive path: the open state, the opened levels and the
// chain the extraction driver and the front ends read.
#pragma once

#include <memory>
#include <vector>

#include "common/interfaces.h"
#include "common/strings.h"

class CCodecs;

struct COpenErrorState {
  bool TailPresent = false;     // the archive ends before the end of the file
  bool UnexpectedEnd = false;   // the archive claims to extend past the end of the file
  bool IgnoreTail = false;      // always false
  bool ErrorFlagsDefined = false;
  uint32_t ErrorFlags = 0;
  uint32_t WarningFlags = 0;
  int32_t FailingFormatIndex = -1;
  uint64_t TailSize = 0;
  UString ErrorMessage;
  UString WarningMessage;

  // Clears everything but FailingFormatIndex.
  void ResetErrors() {
    TailPresent = UnexpectedEnd = IgnoreTail = ErrorFlagsDefined = false;
    ErrorFlags = WarningFlags = 0;
    TailSize = 0;
    ErrorMessage.clear();
    WarningMessage.clear();
  }
  bool LooksLikeArchive() const { return ErrorFlagsDefined && (ErrorFlags & 1) == 0; }
};

struct COpenMode {
  int32_t FormatIndex = -1;  // -1: try every registered format
  bool MayReturnArchive = true;
  bool MayReturnParser = false;
  bool MaxStartOffsetDefined = false;
  uint64_t MaxStartOffset = 0;
};

struct COpenedArchive {
  CMyComPtr<IInArchive> Handler;
  CMyComPtr<IArchiveGetRawProps> RawProps;
  COpenErrorState State;
  COpenErrorState FailedState;
  UString Path;       // the file actually opened
  UString FilePath;   // the path the open was asked for
  UString DefaultName;
  int32_t FormatIndex = -1;
  int32_t SubFileIndex = -1;
  FILETIME MTime;
  bool MTimeDefined = false;
  int64_t Offset = 0;
  uint64_t PhySize = 0;
  bool PhySizeDefined = false;
  uint64_t FileSize = 0;
  uint64_t AvailSize = 0;
  bool IsTree = false;
  bool IsReadOnly = false;
  bool AskDeleted = false;
  bool AskAltStreams = false;
  bool AskAux = false;
  bool AskINode = false;
  bool IgnoreSplit = false;

  // Archive start inside the file (start position + Offset).
  int64_t GlobalOffset() const { return Offset; }
};

struct CArchiveItemInfo {
  UString Path;
  UStringVector PathParts;
  bool IsDir = false;
  bool MainIsDir = false;
};

struct CArchiveChain {
  std::vector<std::unique_ptr<COpenedArchive>> Levels;
  UStringVector VolumePaths;
  uint64_t VolumesSize = 0;
  bool IsOpen = false;
  bool PasswordWasAsked = false;
  UString FailedPath;
  COpenErrorState FailedState;

  COpenedArchive *LastLevel() const { return Levels.empty() ? nullptr : Levels.back().get(); }
};
