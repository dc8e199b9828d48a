// The folders of one extraction as decode jobs. The consumer (the
// extraction's calling thread) goes through the folders in its order and
// reads each one's bytes in order; meanwhile the decode queue's workers
// already decode the folders after it. A folder whose LZMA2 stream resets
// its dictionary is cut there into pieces, each a job of its own; filters
// above the LZMA2 coder then run on the consumer over the pieces' output,
// in order. Jobs are made only a few per worker ahead of the one the
// consumer reads, pieces as well as folders.
#pragma once

#include <memory>
#include <vector>

#include "engine/sevenz/database.h"
#include "engine/sevenz/decode_queue.h"
#include "engine/sevenz/folder_decoder.h"
#include "engine/sevenz/piece_jobs.h"
#include "engine/sevenz/stream_io.h"

namespace NEngine {
namespace NSevenZip {

class CFolderPipeline {
 public:
  CFolderPipeline(const CDatabase &db, CArchiveInput *input, uint64_t archiveStart,
                  const CDecodeSettings &settings);
  ~CFolderPipeline();
  CFolderPipeline(const CFolderPipeline &) = delete;
  CFolderPipeline &operator=(const CFolderPipeline &) = delete;

  // The folders in the order the consumer will begin them (a folder may
  // come again: it is then decoded again).
  void SetOrder(std::vector<uint32_t> folders);
  // Encrypted folders are planned only once the consumer asked for the
  // password: the bytes (kept by the caller), or null when none is given.
  void SetPassword(const std::vector<uint8_t> *password);
  // Makes the step-th folder of the order current. The result is the
  // building of its decoders (what BuildFolderGraph gives).
  HRESULT Begin(size_t step);
  // The current folder's next bytes, valid until the next call. At its end,
  // or on a decoder failure, size is 0 and the result tells which.
  HRESULT Next(const uint8_t *&data, size_t &size);

 private:
  struct CStep {
    uint32_t Folder = 0;
    bool Planned = false;
    bool Skipped = false;     // encrypted without a password: no jobs
    uint64_t FirstJob = 0;
    uint64_t NumJobs = 0;
    uint32_t StandInCoder = UINT32_MAX;  // LZMA2 coder decoded in pieces under filters
  };
  class CPiecesSource;

  // Plans the index-th step: adds its job, or opens its pieces' jobs.
  void Plan(size_t index);
  void AddPieceJob();
  // Adds jobs up to the look-ahead past the one being read.
  void PlanAhead();
  // The next bytes of the current step's jobs, in order.
  HRESULT NextOfJobs(const uint8_t *&data, size_t &size);

  const CDatabase &db_;
  CArchiveInput *input_;
  uint64_t archiveStart_;
  CDecodeSettings settings_;
  CDecodeQueue queue_;
  std::vector<CStep> steps_;
  size_t planned_ = 0;  // steps before this are planned
  uint64_t jobsAdded_ = 0;
  // The pieces of step pieceStep_ whose jobs are not added yet; no later
  // step is planned before they are.
  std::unique_ptr<CPieceJobs> pieceJobs_;
  size_t pieceStep_ = 0;
  const std::vector<uint8_t> *password_ = nullptr;
  bool passwordKnown_ = false;

  // The current step.
  size_t step_ = SIZE_MAX;
  uint64_t job_ = 0;     // the job being read
  uint64_t jobEnd_ = 0;  // after the step's last job
  HRESULT failed_ = S_OK;
  // Filters over pieces, run here.
  std::unique_ptr<CPiecesSource> pieces_;
  std::unique_ptr<CFolderGraph> filters_;
  std::unique_ptr<uint8_t[]> filterBuf_;
  uint64_t filterLeft_ = 0;
};

}  // namespace NSevenZip
}  // namespace NEngine
