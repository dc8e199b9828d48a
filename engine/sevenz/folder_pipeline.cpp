#include "engine/sevenz/folder_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace NEngine {
namespace NSevenZip {
namespace {

// Jobs planned beyond the one being read, per worker.
constexpr uint64_t kJobsAheadPerWorker = 4;

}  // namespace

// The pieces' output, in order, as the input of the filters above them.
class CFolderPipeline::CPiecesSource : public CByteSource {
 public:
  explicit CPiecesSource(CFolderPipeline &owner) : owner_(owner) {}
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (held_.Held() != S_OK)
      return held_.Held();
    size_t done = 0;
    HRESULT res = S_OK;
    while (done < size) {
      if (left_ == 0) {
        const HRESULT next = owner_.NextOfJobs(chunk_, left_);
        if (left_ == 0) {
          res = next;  // the end, or a failure
          break;
        }
      }
      const size_t take = std::min(left_, size - done);
      std::memcpy(data + done, chunk_, take);
      chunk_ += take;
      left_ -= take;
      done += take;
    }
    *processed = done;
    return held_.Deliver(res, done);
  }

 private:
  CFolderPipeline &owner_;
  const uint8_t *chunk_ = nullptr;
  size_t left_ = 0;
  CHeldFailure held_;
};

CFolderPipeline::CFolderPipeline(const CDatabase &db, CArchiveInput *input, uint64_t archiveStart,
                                 const CDecodeSettings &settings)
    : db_(db), input_(input), archiveStart_(archiveStart), settings_(settings), queue_(settings) {}

// The filters read the pieces, so they go before the queue.
CFolderPipeline::~CFolderPipeline() {
  filters_.reset();
  pieces_.reset();
}

void CFolderPipeline::SetOrder(std::vector<uint32_t> folders) {
  steps_.clear();
  for (const uint32_t f : folders) {
    CStep s;
    s.Folder = f;
    steps_.push_back(s);
  }
  planned_ = 0;
}

void CFolderPipeline::SetPassword(const std::vector<uint8_t> *password) {
  password_ = password;
  passwordKnown_ = true;
}

void CFolderPipeline::Plan(size_t index) {
  CStep &step = steps_[index];
  step.Planned = true;
  step.FirstJob = jobsAdded_;
  const CFolder &folder = db_.Streams.Folders[step.Folder];
  if (folder.IsEncrypted() && !password_) {
    step.Skipped = true;
    return;
  }
  uint32_t pack = 0;
  const uint32_t lzma2 = FindSplittableLzma2(folder, &pack);
  const size_t packIndex = db_.FolderFirstPackStream[step.Folder] + pack;
  // Pieces smaller than MinPiece are joined with the next: a job must be
  // worth its hand-over.
  if (lzma2 != UINT32_MAX && folder.UnpackSizes[lzma2] > 2 * settings_.MinPiece &&
      packIndex < db_.PackStreamOffsets.size() && folder.Coders[lzma2].Props.size() == 1) {
    pieceJobs_ = CPieceJobs::Open(input_, archiveStart_ + db_.PackStreamOffsets[packIndex],
                                  db_.Streams.PackSizes[packIndex], folder.UnpackSizes[lzma2],
                                  folder.Coders[lzma2].Props[0], settings_.MinPiece);
  }
  if (pieceJobs_) {
    // The jobs are added as the look-ahead reaches them.
    pieceStep_ = index;
    step.NumJobs = pieceJobs_->Count();
    if (lzma2 != folder.MainOutStream)
      step.StandInCoder = lzma2;
    return;
  }
  const uint32_t folderIndex = step.Folder;
  const std::vector<uint8_t> *password = password_;
  CDecodeJobPlan plan;
  plan.Build = [this, folderIndex, password](CFolderGraph &graph) {
    return BuildFolderGraph(db_, folderIndex, input_, archiveStart_, password, graph);
  };
  plan.OutSize = folder.UnpackSize();
  plan.Memory = FolderMemoryNeed(folder);
  queue_.Add(std::move(plan));
  jobsAdded_++;
  step.NumJobs = 1;
}

void CFolderPipeline::AddPieceJob() {
  queue_.Add(pieceJobs_->Next());
  jobsAdded_++;
  if (pieceJobs_->Done())
    pieceJobs_.reset();
}

void CFolderPipeline::PlanAhead() {
  const uint64_t ahead = kJobsAheadPerWorker * settings_.Workers;
  while (jobsAdded_ < job_ + ahead) {
    // A job ahead of the consumer's also needs room for its record.
    if (jobsAdded_ > job_ && !queue_.RoomForJob())
      break;
    if (pieceJobs_) {
      AddPieceJob();
      continue;
    }
    if (planned_ >= steps_.size())
      break;
    // The password is asked for when the consumer reaches the first
    // encrypted folder, never earlier.
    if (db_.Streams.Folders[steps_[planned_].Folder].IsEncrypted() && !passwordKnown_)
      break;
    Plan(planned_++);
  }
}

HRESULT CFolderPipeline::Begin(size_t index) {
  filters_.reset();
  pieces_.reset();
  failed_ = S_OK;
  step_ = index;
  // A step left before its end makes no more jobs.
  if (pieceJobs_ && pieceStep_ < index)
    pieceJobs_.reset();
  // Steps passed over are never read: they get no jobs.
  for (; planned_ < index && planned_ < steps_.size(); planned_++) {
    steps_[planned_].Planned = true;
    steps_[planned_].FirstJob = jobsAdded_;
  }
  if (planned_ == index && planned_ < steps_.size())
    Plan(planned_++);
  const CStep &step = steps_[index];
  job_ = step.FirstJob;
  jobEnd_ = step.FirstJob + step.NumJobs;
  queue_.DropBefore(job_);
  PlanAhead();
  if (step.NumJobs == 0)
    return S_OK;
  RINOK(queue_.BuildResult(job_));
  if (step.StandInCoder == UINT32_MAX)
    return S_OK;
  return AllocationGuard([&]() -> HRESULT {
    pieces_.reset(new CPiecesSource(*this));
    filters_.reset(new CFolderGraph);
    CCoderStandIn standIn;
    standIn.Coder = step.StandInCoder;
    standIn.Source = pieces_.get();
    RINOK(BuildFolderGraph(db_, step.Folder, input_, archiveStart_, password_, *filters_, standIn));
    if (!filterBuf_)
      filterBuf_.reset(new uint8_t[CDecodeQueue::kChunkSize]);
    filterLeft_ = db_.Streams.Folders[step.Folder].UnpackSize();
    return S_OK;
  });
}

HRESULT CFolderPipeline::Next(const uint8_t *&data, size_t &size) {
  data = nullptr;
  size = 0;
  if (!filters_)
    return NextOfJobs(data, size);
  if (failed_ != S_OK || filterLeft_ == 0)
    return failed_;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(filterLeft_, CDecodeQueue::kChunkSize));
  size_t got = 0;
  HRESULT res;
  try {
    res = ReadFull(*filters_->Root(), filterBuf_.get(), want, &got);
  } catch (const std::bad_alloc &) {
    res = E_OUTOFMEMORY;
  }
  if (res == S_OK && got < want)
    res = kResultDataError;
  filterLeft_ -= got;
  failed_ = res;
  if (got == 0)
    return res;
  data = filterBuf_.get();
  size = got;
  return S_OK;
}

HRESULT CFolderPipeline::NextOfJobs(const uint8_t *&data, size_t &size) {
  data = nullptr;
  size = 0;
  while (job_ < jobEnd_) {
    const HRESULT res = queue_.Next(job_, data, size);
    if (size != 0)
      return S_OK;
    if (res != S_OK) {
      // The later pieces are of no use any more: stop them now, and make
      // no more of them.
      if (pieceJobs_ && pieceStep_ == step_)
        pieceJobs_.reset();
      jobEnd_ = std::min(jobEnd_, jobsAdded_);
      job_ = jobEnd_;
      queue_.DropBefore(job_);
      return res;
    }
    queue_.DropBefore(++job_);
    PlanAhead();
  }
  return S_OK;
}

}  // namespace NSevenZip
}  // namespace NEngine
