/*
 * Compresses pieces on a fixed set of threads and hands the results back in the order they were
 * submitted. Submit puts one shared job on two queues: workers take it from queue_ to start it,
 * CollectNext takes it from inOrder_ to return it. mutex_ guards both queues, stop_ and a job's
 * results, while EncodePiece itself runs unlocked.
 */
#include "pack/piece_pool.h"

CPiecePool::CPiecePool(unsigned threads) {
  if (threads == 0)
    threads = 1;
  for (unsigned i = 0; i < threads; i++)
    workers_.emplace_back([this] { Work(); });
}

CPiecePool::~CPiecePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Drops jobs not yet started; a worker in the middle of a piece finishes it before it sees
    // stop_.
    queue_.clear();
  }
  workReady_.notify_all();
  for (std::thread &t : workers_)
    t.join();
}

size_t CPiecePool::Submit(const CPieceCoder &coder, std::vector<uint8_t> data, bool lastOfFolder) {
  auto job = std::make_shared<CJob>();
  job->Coder = coder;
  job->Input = std::move(data);
  job->Last = lastOfFolder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    inOrder_.push_back(job);
  }
  workReady_.notify_one();
  return submitted_++;
}

std::vector<uint8_t> CPiecePool::CollectNext() {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::shared_ptr<CJob> job = inOrder_.front();
  jobDone_.wait(lock, [&] { return job->Done; });
  // Taken off before the rethrow, so a failed piece counts as collected and the next call moves
  // on.
  inOrder_.pop_front();
  collected_++;
  if (job->Error)
    std::rethrow_exception(job->Error);
  return std::move(job->Output);
}

void CPiecePool::Work() {
  for (;;) {
    std::shared_ptr<CJob> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workReady_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_)
        return;
      job = queue_.front();
      queue_.pop_front();
    }
    std::vector<uint8_t> output;
    std::exception_ptr error;
    try {
      output = EncodePiece(job->Coder, job->Input.data(), job->Input.size(), job->Last);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Frees the input at once; a job waiting to be collected holds only its output.
      job->Input = std::vector<uint8_t>();
      job->Output = std::move(output);
      job->Error = error;
      job->Done = true;
    }
    jobDone_.notify_all();
  }
}
