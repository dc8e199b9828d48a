#include "engine/sevenz/decode_queue.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "common/core_count.h"
#include "engine/prefault.h"

namespace NEngine {
namespace NSevenZip {
namespace {

constexpr unsigned kMaxWorkers = 8;
// Chunks the consumer's job may always hold, budget or not.
constexpr size_t kRingChunks = 4;

}  // namespace

CDecodeSettings DefaultDecodeSettings() {
  CDecodeSettings s;
  s.Workers = std::max(1u, std::min(UsableCores(), kMaxWorkers));
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    s.Budget = std::min<uint64_t>(s.Budget, static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4);
  return s;
}

// A job's record. Plan and Number are set by Add before the job is
// published and never change: a runner reads them without the lock. Every
// other field is read and written under the queue's lock; who writes it:
struct CDecodeQueue::CJob {
  CDecodeJobPlan Plan;
  uint64_t Number = 0;
  // Start (runner) sets kRunning, the runner's end kDone; DropBefore
  // (consumer) sets kDone for a job that never started.
  enum EState { kPending, kRunning, kDone } State = kPending;
  bool Built = false;         // the runner, once the decoders are made
  HRESULT BuildResult = S_OK;  // the runner, with Built
  // The runner appends decoded chunks (their bytes were written before,
  // outside the lock, into a buffer no one else sees); the consumer takes
  // them from the front.
  std::deque<CChunk> Ready;
  // The chunk the consumer reads (Next): its bytes are read outside the
  // lock until the consumer's next call, so nothing else touches it.
  CChunk Held;
  bool Ended = false;    // the runner: no more chunks will come
  HRESULT Final = S_OK;  // the consumer, from the failing chunk it takes
  bool Dropped = false;  // DropBefore (consumer)
  uint64_t Charged = 0;  // decoder memory charged while running: Start, Settle
};

const uint64_t CDecodeQueue::kJobRecord = (sizeof(CJob) + 1024 + 255) / 256 * 256;

CDecodeQueue::CDecodeQueue(const CDecodeSettings &settings) : settings_(settings), pool_(kChunkSize) {
  settings_.Workers = std::max(1u, settings_.Workers);
}

CDecodeQueue::~CDecodeQueue() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  WakeAll();
  for (std::thread &t : workers_)
    t.join();
}

uint64_t CDecodeQueue::Add(CDecodeJobPlan plan) {
  std::unique_ptr<CJob> job(new CJob);
  job->Plan = std::move(plan);
  const bool large = job->Plan.OutSize > kSmallJob;
  std::lock_guard<std::mutex> guard(lock_);
  job->Number = firstJob_ + jobs_.size();
  jobs_.push_back(std::move(job));
  records_ += kJobRecord;
  // A thread starts with each job worth one, up to the worker count: an
  // archive of small folders is decoded by the consumer alone, and one
  // large folder has one thread, not idle ones woken by every hand-over.
  if (large && workers_.size() < settings_.Workers)
    workers_.emplace_back(&CDecodeQueue::WorkerLoop, this);
  WakeAll();
  return jobs_.back()->Number;
}

bool CDecodeQueue::RoomForJob() {
  std::lock_guard<std::mutex> guard(lock_);
  return Taken() <= settings_.Budget && kJobRecord <= settings_.Budget - Taken();
}

CDecodeQueue::CJob *CDecodeQueue::Find(uint64_t job) {
  if (job < firstJob_ || job >= firstJob_ + jobs_.size())
    return nullptr;
  CJob *j = jobs_[job - firstJob_].get();
  return j->Dropped ? nullptr : j;
}

bool CDecodeQueue::CanStart(const CJob &job) const {
  if (job.Number == dropBelow_ || used_ == 0)
    return true;  // the consumer waits for it
  const uint64_t ring = kRingChunks * std::min<uint64_t>(job.Plan.OutSize, kChunkSize);
  return Taken() <= settings_.Budget && job.Plan.Memory + ring <= settings_.Budget - Taken();
}

bool CDecodeQueue::MayBuffer(const CJob &job) const {
  // The consumer's job keeps a small ring: running further ahead of the
  // reader would only fill memory. A job ahead of it buffers what the
  // budget allows, so that its worker need not wait for the reader.
  if (job.Number == dropBelow_)
    return job.Ready.size() + (job.Held.Data ? 1 : 0) < kRingChunks;
  return Taken() <= settings_.Budget && kChunkSize <= settings_.Budget - Taken() &&
         chunkBytes_ + kChunkSize <= settings_.LookAhead;
}

void CDecodeQueue::Start(CJob &job) {
  job.State = CJob::kRunning;
  job.Charged = job.Plan.Memory;
  used_ += job.Charged;
  TrimPool();
  nextStart_ = job.Number + 1;
}

void CDecodeQueue::TakeChunk(uint64_t bytes) {
  used_ += bytes;
  chunkBytes_ += bytes;
}

void CDecodeQueue::ReturnChunk(uint64_t bytes) {
  used_ -= bytes;
  chunkBytes_ -= bytes;
}

void CDecodeQueue::Release(CChunk &chunk) {
  if (!chunk.Data)
    return;
  ReturnChunk(chunk.Capacity);
  if (chunk.Capacity == kChunkSize)
    pool_.Give(std::move(chunk.Data));
  chunk.Data.reset();
  TrimPool();
}

void CDecodeQueue::TrimPool() {
  const uint64_t budgetLeft = Taken() < settings_.Budget ? settings_.Budget - Taken() : 0;
  const uint64_t lookAheadLeft = chunkBytes_ < settings_.LookAhead ? settings_.LookAhead - chunkBytes_ : 0;
  pool_.TrimTo(std::min(budgetLeft, lookAheadLeft));
}

void CDecodeQueue::Settle(CJob &job) {
  if (job.State == CJob::kDone && job.Charged) {
    used_ -= job.Charged;
    job.Charged = 0;
  }
  if (job.Dropped) {
    Release(job.Held);
    for (CChunk &c : job.Ready)
      Release(c);
    job.Ready.clear();
  }
  WakeAll();
}

void CDecodeQueue::RemoveFinished() {
  while (!jobs_.empty() && jobs_.front()->Dropped && jobs_.front()->State == CJob::kDone) {
    jobs_.pop_front();
    firstJob_++;
    records_ -= kJobRecord;
  }
}

void CDecodeQueue::WorkerLoop() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    CJob *job = nullptr;
    workersCond_.wait(guard, [&] {
      if (stop_)
        return true;
      job = nextStart_ < firstJob_ + jobs_.size() ? jobs_[nextStart_ - firstJob_].get() : nullptr;
      return job && CanStart(*job);
    });
    if (stop_)
      return;
    Start(*job);
    RunJob(*job, guard);
  }
}

void CDecodeQueue::RunJob(CJob &job, std::unique_lock<std::mutex> &guard) {
  guard.unlock();
  std::unique_ptr<CFolderGraph> graph;
  HRESULT res;
  try {
    graph.reset(new CFolderGraph);
    res = job.Plan.Build(*graph);
  } catch (const std::bad_alloc &) {
    res = E_OUTOFMEMORY;
  }
  guard.lock();
  job.Built = true;
  job.BuildResult = res;
  consumerCond_.notify_all();
  uint64_t left = res == S_OK ? job.Plan.OutSize : 0;
  while (left != 0) {
    workersCond_.wait(guard, [&] { return stop_ || job.Dropped || MayBuffer(job); });
    if (stop_ || job.Dropped)
      break;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kChunkSize));
    CChunk chunk;
    chunk.Capacity = want;
    if (want == kChunkSize)
      chunk.Data = pool_.Take();
    TakeChunk(want);
    TrimPool();
    guard.unlock();
    size_t got = 0;
    HRESULT r = S_OK;
    try {
      // The decoder fills it whole: its pages are mapped in one go.
      if (!chunk.Data)
        chunk.Data.reset(NewPrefaultedBuffer(want));
      r = ReadFull(*graph->Root(), chunk.Data.get(), want, &got);
      // After the last byte, a failure the root held back behind it.
      if (r == S_OK && got == left && job.Plan.HeldFailureAtEnd) {
        size_t none = 0;
        r = graph->Root()->Read(chunk.Data.get(), 0, &none);
      }
    } catch (const std::bad_alloc &) {
      r = E_OUTOFMEMORY;
    } catch (...) {
      r = kResultDataError;
    }
    // A coder that ends before the job's size has corrupt data.
    if (r == S_OK && got < want)
      r = kResultDataError;

    guard.lock();
    if (!chunk.Data)
      ReturnChunk(want);
    else if (got == 0)
      Release(chunk);  // a failure with no bytes keeps no buffer
    left -= got;
    chunk.Size = got;
    chunk.Result = r;
    job.Ready.push_back(std::move(chunk));
    consumerCond_.notify_all();
    if (r != S_OK)
      break;
  }
  job.Ended = true;
  guard.unlock();
  graph.reset();  // the decoders' memory goes before the job counts as done
  guard.lock();
  job.State = CJob::kDone;
  Settle(job);
  RemoveFinished();
}

HRESULT CDecodeQueue::BuildResult(uint64_t number) {
  std::unique_lock<std::mutex> guard(lock_);
  CJob *job = Find(number);
  if (!job)
    return E_FAIL;
  for (;;) {
    if (job->Built)
      return job->BuildResult;
    // A small job nobody took yet is decoded here at once.
    if (job->State == CJob::kPending && nextStart_ == job->Number &&
        (workers_.empty() || job->Plan.OutSize <= kSmallJob) && CanStart(*job)) {
      Start(*job);
      RunJob(*job, guard);
      continue;
    }
    consumerCond_.wait(guard);
  }
}

HRESULT CDecodeQueue::Next(uint64_t number, const uint8_t *&data, size_t &size) {
  data = nullptr;
  size = 0;
  const HRESULT built = BuildResult(number);
  std::unique_lock<std::mutex> guard(lock_);
  CJob *job = Find(number);
  if (!job)
    return E_FAIL;
  if (built != S_OK)
    return built;
  if (job->Held.Data) {
    Release(job->Held);
    workersCond_.notify_all();
  }
  for (;;) {
    if (!job->Ready.empty()) {
      CChunk c = std::move(job->Ready.front());
      job->Ready.pop_front();
      if (c.Result != S_OK)
        job->Final = c.Result;
      if (c.Size != 0) {
        job->Held = std::move(c);
        data = job->Held.Data.get();
        size = job->Held.Size;
        return S_OK;
      }
      Release(c);
      workersCond_.notify_all();
      return job->Final;
    }
    if (job->Ended)
      return job->Final;
    consumerCond_.wait(guard);
  }
}

void CDecodeQueue::DropBefore(uint64_t number) {
  std::lock_guard<std::mutex> guard(lock_);
  if (number <= dropBelow_)
    return;
  for (auto &job : jobs_)
    if (job->Number < number && !job->Dropped) {
      job->Dropped = true;
      if (job->State == CJob::kPending)
        job->State = CJob::kDone;  // never started: nothing to stop
    }
  dropBelow_ = number;
  nextStart_ = std::max(nextStart_, number);
  for (auto &job : jobs_)
    if (job->Number < number)
      Settle(*job);
  RemoveFinished();
  workersCond_.notify_all();
}

}  // namespace NSevenZip
}  // namespace NEngine
