#include "engine/sevenz/extract_run.h"

#include <algorithm>
#include <memory>

#include "common/guarded_call.h"
#include "engine/crc32.h"
#include "engine/crc32_combine.h"
#include "engine/sevenz/folder_decoder.h"
#include "engine/sevenz/handler.h"

namespace NEngine {
namespace NSevenZip {
namespace {

HRESULT WriteAll(ISequentialOutStream *out, const uint8_t *data, size_t size) {
  while (size != 0) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(size, 1u << 30));
    uint32_t written = 0;
    RINOK(out->Write(data, chunk, &written));
    if (written == 0 || written > chunk)
      return E_FAIL;  // a stream that takes nothing would loop for ever
    data += written;
    size -= written;
  }
  return S_OK;
}

}  // namespace

CExtractRun::CExtractRun(const CDatabase &db, IInStream *stream, uint64_t archiveStart, bool test,
                         IArchiveExtractCallback *callback, const CDecodeSettings &settings)
    : db_(db), input_(stream), archiveStart_(archiveStart), test_(test), callback_(callback),
      password_(callback), settings_(settings) {}

HRESULT CExtractRun::Run(const uint32_t *indices, uint32_t numItems) {
  const size_t numFiles = db_.Files.size();
  std::vector<uint8_t> requested(numFiles, 0);
  if (numItems == UINT32_MAX) {
    std::fill(requested.begin(), requested.end(), 1);
  } else {
    for (uint32_t k = 0; k < numItems; k++) {
      if (indices[k] >= numFiles)
        return E_INVALIDARG;
      requested[indices[k]] = 1;
    }
  }
  // A folder is decoded from its start up to its last requested file; the
  // files before that are passed over with the skip mode.
  std::vector<uint32_t> lastRequested(db_.Streams.Folders.size(), 0);
  std::vector<uint8_t> folderUsed(db_.Streams.Folders.size(), 0);
  for (size_t i = 0; i < numFiles; i++) {
    const CFileItem &f = db_.Files[i];
    if (requested[i] && f.HasStream) {
      lastRequested[f.Folder] = static_cast<uint32_t>(i);
      folderUsed[f.Folder] = 1;
    }
  }
  std::vector<uint8_t> emitted(numFiles, 0);
  uint64_t total = 0;
  for (size_t i = 0; i < numFiles; i++) {
    const CFileItem &f = db_.Files[i];
    emitted[i] = requested[i] || (f.HasStream && folderUsed[f.Folder] && i < lastRequested[f.Folder]);
    if (emitted[i] && f.HasStream)
      total += f.Size;
  }
  // The folders in the order the items reach them: the pipeline decodes
  // them ahead in that order.
  std::vector<uint32_t> order;
  uint32_t last = UINT32_MAX;
  for (size_t i = 0; i < numFiles; i++) {
    const CFileItem &f = db_.Files[i];
    if (emitted[i] && f.HasStream && f.Folder != last) {
      order.push_back(f.Folder);
      last = f.Folder;
    }
  }
  pipeline_.reset(new CFolderPipeline(db_, &input_, archiveStart_, settings_));
  pipeline_->SetOrder(std::move(order));
  RINOK(callback_->SetTotal(total));
  callback_->QueryInterface(IArchiveExtractCallbackMessage::kIid, reinterpret_cast<void **>(&message_));

  const int32_t wanted = test_ ? NAskMode::kTest : NAskMode::kExtract;
  for (size_t i = 0; i < numFiles; i++)
    if (emitted[i])
      RINOK(ProcessItem(static_cast<uint32_t>(i), requested[i] ? wanted : NAskMode::kSkip));
  pipeline_.reset();
  return S_OK;
}

HRESULT CExtractRun::ProcessItem(uint32_t index, int32_t askMode) {
  const CFileItem &f = db_.Files[index];
  CMyComPtr<ISequentialOutStream> out;
  RINOK(callback_->GetItemOutStream(index, &out, askMode));
  RINOK(callback_->PrepareItem(askMode));
  int32_t opRes = NOperationResult::kOK;
  if (f.HasStream)
    RINOK(ProcessData(f, out, opRes));
  out.Release();  // the callback finishes the file when it gets the result
  RINOK(callback_->SetItemResult(opRes));
  if (f.HasStream && folderStreamsDone_ == db_.Streams.NumUnpackStreams[f.Folder])
    RINOK(FinishFolderStream());
  return S_OK;
}

HRESULT CExtractRun::ProcessData(const CFileItem &f, ISequentialOutStream *out, int32_t &opRes) {
  if (f.Folder != folder_)
    RINOK(ActivateFolder(f.Folder));
  folderStreamsDone_++;
  if (folderResult_ != NOperationResult::kOK) {
    opRes = folderResult_;
    completed_ += f.Size;
    return callback_->SetCompleted(&completed_);
  }
  uint32_t crc = 0;
  uint64_t left = f.Size;
  while (left != 0) {
    if (chunkLeft_ == 0) {
      const uint8_t *data = nullptr;
      size_t size = 0;
      const HRESULT res = pipeline_->Next(data, size);
      if (size == 0) {
        // The decoder failed (or ended early): this and every later file of
        // the folder get the failure.
        if (!DecodeFailureResult(res == S_OK ? kResultDataError : res, folderResult_))
          return res;
        // Data decrypted with a wrong password is noise that may just as
        // well run out of input; it is reported as the data error it is.
        if (folderResult_ == NOperationResult::kUnexpectedEnd && db_.Streams.Folders[folder_].IsEncrypted())
          folderResult_ = NOperationResult::kDataError;
        opRes = folderResult_;
        completed_ += left;
        return callback_->SetCompleted(&completed_);
      }
      chunk_ = data;
      chunkLeft_ = size;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, chunkLeft_));
    if (f.CrcDefined || checkFolderCrc_)
      crc = Crc32(crc, chunk_, take);
    if (out)
      RINOK(WriteAll(out, chunk_, take));
    chunk_ += take;
    chunkLeft_ -= take;
    left -= take;
    completed_ += take;
    RINOK(callback_->SetCompleted(&completed_));
  }
  // The folder's CRC follows from its files' CRCs: one pass over the bytes.
  if (checkFolderCrc_)
    folderCrc_ = Crc32Combine(folderCrc_, crc, f.Size);
  if (f.CrcDefined && crc != f.Crc)
    opRes = NOperationResult::kCRCError;
  return S_OK;
}

HRESULT CExtractRun::ActivateFolder(uint32_t folderIndex) {
  const size_t step = folder_ == UINT32_MAX ? 0 : step_ + 1;
  step_ = step;
  folder_ = folderIndex;
  folderResult_ = NOperationResult::kOK;
  chunkLeft_ = 0;
  folderStreamsDone_ = 0;
  const CFolder &folder = db_.Streams.Folders[folderIndex];
  checkFolderCrc_ = folder.UnpackCrcDefined && db_.Streams.NumUnpackStreams[folderIndex] > 1;
  folderCrc_ = 0;
  const std::vector<uint8_t> *password = nullptr;
  if (folder.IsEncrypted()) {
    const HRESULT res = password_.Get(password);
    if (res == E_NOTIMPL) {
      pipeline_->SetPassword(nullptr);
      pipeline_->Begin(step);
      folderResult_ = NOperationResult::kUnsupportedMethod;  // nobody to ask
      return S_OK;
    }
    RINOK(res);  // a refusal ends the extraction
    pipeline_->SetPassword(password);
  }
  const HRESULT res = pipeline_->Begin(step);
  if (res != S_OK && !DecodeFailureResult(res, folderResult_))
    return res;
  return S_OK;
}

bool CExtractRun::DecodeFailureResult(HRESULT res, int32_t &opRes) {
  if (res == kResultDataError) {
    opRes = NOperationResult::kDataError;
  } else if (res == kResultUnexpectedEnd) {
    opRes = NOperationResult::kUnexpectedEnd;
  } else if (res == kResultUnsupported || res == E_OUTOFMEMORY || res == E_INVALIDARG) {
    // Unknown methods, properties this engine cannot run, and memory
    // requests the machine cannot meet.
    opRes = NOperationResult::kUnsupportedMethod;
  } else {
    return false;
  }
  return true;
}

HRESULT CExtractRun::FinishFolderStream() {
  // Every file of the folder passed; the folder's own CRC over all of them
  // is the last check, reported for the block as a whole.
  if (!checkFolderCrc_ || folderResult_ != NOperationResult::kOK)
    return S_OK;
  checkFolderCrc_ = false;
  if (folderCrc_ == db_.Streams.Folders[folder_].UnpackCrc || !message_)
    return S_OK;
  return message_->ReportBlockResult(NEventIndexType::kBlockIndex, folder_, NOperationResult::kCRCError);
}

HRESULT CHandler::ExtractItems(const uint32_t *indices, uint32_t numItems, int32_t testMode,
                               IArchiveExtractCallback *extractCallback) {
  return GuardedCall([&]() -> HRESULT {
    if (!extractCallback)
      return E_INVALIDARG;
    CExtractRun run(db_, stream_, archiveStart_, testMode != 0, extractCallback, decodeSettings_);
    return run.Run(indices, numItems);
  });
}

HRESULT CHandler::SetDecodeSettings(uint32_t threads, uint64_t memoryBytes, uint64_t minPieceBytes) {
  const CDecodeSettings defaults = DefaultDecodeSettings();
  decodeSettings_.Workers = threads ? std::min<uint32_t>(threads, 64) : defaults.Workers;
  decodeSettings_.Budget = memoryBytes ? memoryBytes : defaults.Budget;
  decodeSettings_.MinPiece = minPieceBytes ? minPieceBytes : defaults.MinPiece;
  return S_OK;
}

}  // namespace NSevenZip
}  // namespace NEngine
