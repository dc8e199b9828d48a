// One ExtractItems call: walks the selected items in ascending order,
// decodes the folders they live in (by the folder pipeline's workers,
// ahead of this thread), checks every item's CRC and drives the extract
// callback, whose calls all stay on the calling thread, in item order.
#pragma once

#include <memory>
#include <vector>

#include "common/interfaces.h"
#include "engine/sevenz/database.h"
#include "engine/sevenz/folder_pipeline.h"
#include "engine/sevenz/password.h"
#include "engine/sevenz/stream_io.h"

namespace NEngine {
namespace NSevenZip {

class CExtractRun {
 public:
  CExtractRun(const CDatabase &db, IInStream *stream, uint64_t archiveStart, bool test,
              IArchiveExtractCallback *callback, const CDecodeSettings &settings);
  // numItems == UINT32_MAX selects every item.
  HRESULT Run(const uint32_t *indices, uint32_t numItems);

 private:
  HRESULT ProcessItem(uint32_t index, int32_t askMode);
  HRESULT ProcessData(const CFileItem &f, ISequentialOutStream *out, int32_t &opRes);
  HRESULT ActivateFolder(uint32_t folder);
  // Item result for a decoder failure; false when it must end extraction.
  static bool DecodeFailureResult(HRESULT res, int32_t &opRes);
  HRESULT FinishFolderStream();

  const CDatabase &db_;
  CArchiveInput input_;
  uint64_t archiveStart_;
  bool test_;
  IArchiveExtractCallback *callback_;
  CMyComPtr<IArchiveExtractCallbackMessage> message_;
  CPasswordSource password_;
  uint64_t completed_ = 0;

  CDecodeSettings settings_;
  // Declared after everything its workers use, so it ends first.
  std::unique_ptr<CFolderPipeline> pipeline_;
  // The folder being decoded, and how many folders began before it.
  size_t step_ = 0;
  uint32_t folder_ = UINT32_MAX;
  int32_t folderResult_ = 0;      // operation result once the folder failed
  const uint8_t *chunk_ = nullptr;
  size_t chunkLeft_ = 0;
  uint32_t folderStreamsDone_ = 0;
  bool checkFolderCrc_ = false;   // several files share the folder's own CRC
  uint32_t folderCrc_ = 0;
};

}  // namespace NSevenZip
}  // namespace NEngine
