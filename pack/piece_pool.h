// Worker threads that compress pieces. Pieces are queued in stream order
// and collected in the same order, so the output is the same whatever the
// number of workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/piece_encoder.h"

class CPiecePool {
 public:
  explicit CPiecePool(unsigned threads);
  ~CPiecePool();  // stops and joins the workers
  CPiecePool(const CPiecePool &) = delete;
  CPiecePool &operator=(const CPiecePool &) = delete;

  // Queues a piece; returns its sequence number.
  size_t Submit(const CPieceCoder &coder, std::vector<uint8_t> data, bool lastOfFolder);
  // Pieces submitted and not yet taken back.
  size_t Pending() const { return submitted_ - collected_; }
  // Waits for the oldest piece not yet collected and returns its output;
  // rethrows the worker's failure.
  std::vector<uint8_t> CollectNext();

 private:
  struct CJob {
    CPieceCoder Coder;
    std::vector<uint8_t> Input;
    bool Last = false;
    bool Done = false;
    std::vector<uint8_t> Output;
    std::exception_ptr Error;
  };
  void Work();

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable jobDone_;
  std::deque<std::shared_ptr<CJob>> queue_;    // not yet started
  std::deque<std::shared_ptr<CJob>> inOrder_;  // every uncollected job, oldest first
  size_t submitted_ = 0;
  size_t collected_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};
