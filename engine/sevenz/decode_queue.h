// Decode jobs run by a small pool of worker threads and handed out in the
// order they were added. Each job builds its decoders on the thread that
// runs it and decodes into chunk buffers. Jobs start strictly in order,
// and only while their decoders' memory fits the budget beside what the
// running jobs, the buffered output and the jobs' own records take (the
// caller adds jobs ahead only while RoomForJob says so); a job ahead of
// the consumer buffers output while the budget allows. The job the
// consumer reads always runs, alone if it must, with a ring of a few
// chunks. A small job that no worker took yet is run by the consumer
// itself, as a small folder always was.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sevenz/buffer_pool.h"
#include "engine/sevenz/folder_decoder.h"

namespace NEngine {
namespace NSevenZip {

struct CDecodeSettings {
  unsigned Workers = 1;        // decoding threads, at least 1
  uint64_t Budget = 1ull << 30;  // bytes that running and buffered jobs may take together
  uint64_t MinPiece = 4ull << 20;  // an LZMA2 stream is cut into pieces of at least this size
  // Decoded bytes held in chunk buffers (out and pooled) at most, beside
  // the consumer's ring. Output decoded further ahead of a writer that
  // cannot take it faster only fills memory; this keeps the workers busy
  // while the writer writes a chunk or two.
  uint64_t LookAhead = 64ull << 20;
};

// Workers follow the cores the process may run on (at most 8); the
// budget is a quarter of physical memory, at most 1 GiB. A front end
// changes them through the handler (IArchiveDecodeSettings).
CDecodeSettings DefaultDecodeSettings();

struct CDecodeJobPlan {
  // Builds the job's decoders into the graph (on the running thread).
  std::function<HRESULT(CFolderGraph &)> Build;
  uint64_t OutSize = 0;  // bytes the graph's root must give
  uint64_t Memory = 0;   // what the decoders take
  // The root may hold a failure back behind its last byte (a piece that
  // must end cleanly): asked for once all bytes are out.
  bool HeldFailureAtEnd = false;
};

class CDecodeQueue {
 public:
  // Small enough that a chunk is still in the caches when the consumer
  // writes it out (1 MiB chunks cost a parallel run a fifth more system
  // time).
  static constexpr size_t kChunkSize = size_t(1) << 18;
  // A job of at most this size is left to the consumer when no worker
  // took it: an archive of small folders starts no threads.
  static constexpr uint64_t kSmallJob = uint64_t(1) << 20;

  explicit CDecodeQueue(const CDecodeSettings &settings);
  ~CDecodeQueue();  // cancels every job and joins the workers
  CDecodeQueue(const CDecodeQueue &) = delete;
  CDecodeQueue &operator=(const CDecodeQueue &) = delete;

  // What a job's record takes beside its chunks: the record, the first
  // block of its chunk list and its plan's captured state, rounded up.
  static const uint64_t kJobRecord;

  // Adds a job after every other; returns its number (0, 1, ...). Its
  // record counts against the budget until it is dropped and done.
  uint64_t Add(CDecodeJobPlan plan);
  // Whether one more job's record fits the budget beside everything else.
  bool RoomForJob();
  // The job's build result, once its decoders are made.
  HRESULT BuildResult(uint64_t job);
  // The job's next decoded bytes, valid until the next call for it. At
  // its end, or on a failure, size is 0 and the result tells which; a
  // failure after some bytes comes with the call after them.
  HRESULT Next(uint64_t job, const uint8_t *&data, size_t &size);
  // The consumer is done with every job below `job`: running ones stop
  // at their next chunk, their buffers are freed.
  void DropBefore(uint64_t job);

 private:
  struct CChunk {
    std::unique_ptr<uint8_t[]> Data;
    size_t Capacity = 0;
    size_t Size = 0;
    HRESULT Result = S_OK;
  };
  struct CJob;

  // All under lock_.
  CJob *Find(uint64_t job);  // nullptr once dropped
  // Memory counted against the budget: used_ and the jobs' records.
  uint64_t Taken() const { return used_ + records_; }
  bool CanStart(const CJob &job) const;
  bool MayBuffer(const CJob &job) const;
  void Start(CJob &job);
  // A chunk buffer of `bytes` is taken out, or given back.
  void TakeChunk(uint64_t bytes);
  void ReturnChunk(uint64_t bytes);
  // A full-size buffer goes back to the pool.
  void Release(CChunk &chunk);
  // Frees pooled buffers while in-use and pooled memory exceed the budget
  // or the chunk buffers the look-ahead.
  void TrimPool();
  // Frees what a finished or dropped job no longer needs.
  void Settle(CJob &job);
  void RemoveFinished();

  void WorkerLoop();
  // Decodes a started job to its end or until it is dropped; called and
  // returning with the lock held.
  void RunJob(CJob &job, std::unique_lock<std::mutex> &guard);

  CDecodeSettings settings_;
  std::mutex lock_;
  // Workers wait for a job, ring space or memory; the consumer for a
  // job's decoders or bytes. Two conditions, so that a chunk handed to the
  // consumer does not also wake the workers (two context switches each
  // time, for nothing).
  std::condition_variable workersCond_;
  std::condition_variable consumerCond_;
  void WakeAll() {
    workersCond_.notify_all();
    consumerCond_.notify_all();
  }
  // Who writes what. "The consumer" is the one thread that calls Add,
  // RoomForJob, BuildResult, Next and DropBefore; "a runner" is the thread
  // running a job (a worker, or the consumer for a small job no worker
  // took). Every field below is read and written under lock_ only.
  //
  // jobs_: Add appends (consumer); RemoveFinished pops finished, dropped
  // jobs from the front (consumer or runner). jobs_[0] has number firstJob_.
  std::deque<std::unique_ptr<CJob>> jobs_;
  uint64_t firstJob_ = 0;   // with the pops of jobs_
  uint64_t nextStart_ = 0;  // the next job to start: Start (runner), DropBefore (consumer)
  uint64_t dropBelow_ = 0;  // DropBefore (consumer): jobs below it are dropped; the one at it is the consumer's
  uint64_t used_ = 0;       // running jobs' decoders (Start, Settle) plus every chunk buffer out (TakeChunk, ReturnChunk)
  uint64_t chunkBytes_ = 0;  // the chunk buffers out alone, with used_
  uint64_t records_ = 0;    // kJobRecord for every job in jobs_, with jobs_
  // Full-size chunk buffers given back (Release) and taken again (a runner
  // before it decodes a chunk); trimmed to the budget and the look-ahead.
  CBufferPool pool_;
  std::vector<std::thread> workers_;  // Add starts them (consumer); the destructor joins them
  bool stop_ = false;                 // the destructor
};

}  // namespace NSevenZip
}  // namespace NEngine
