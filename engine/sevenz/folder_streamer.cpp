/*
 * Decodes a folder chunk by chunk through a fixed pool of buffers whose indices travel from free_
 * to ready_ to held_ and back. Run fills a free buffer and queues it; Next hands out the oldest
 * queued one and takes back the one before. While a thread runs, lock_ guards the index lists and
 * flags, but a buffer's bytes belong to whoever holds its index, and left_ belongs to Run.
 */
#include "engine/sevenz/folder_streamer.h"

#include <algorithm>
#include <new>

namespace NEngine {
namespace NSevenZip {
namespace {
constexpr size_t kChunkSize = 1 << 20;
constexpr size_t kNumBuffers = 4;
}  // namespace

void CFolderStreamer::Start(std::unique_ptr<CFolderGraph> graph, uint64_t size) {
  Stop();
  graph_ = std::move(graph);
  left_ = size;
  if (buffers_.empty())
    for (size_t i = 0; i < kNumBuffers; i++)
      buffers_.emplace_back(new uint8_t[kChunkSize]);
  free_.clear();
  for (size_t i = 0; i < kNumBuffers; i++)
    free_.push_back(i);
  ready_.clear();
  held_ = SIZE_MAX;
  stop_ = finished_ = false;
  finalResult_ = S_OK;
  // A folder that fits in one chunk is decoded at once on this thread:
  // starting a thread costs more than decoding a small folder.
  if (size <= kChunkSize)
    Run();
  else
    thread_ = std::thread(&CFolderStreamer::Run, this);
}

void CFolderStreamer::Run() {
  for (;;) {
    size_t buf;
    {
      std::unique_lock<std::mutex> guard(lock_);
      cond_.wait(guard, [this] { return stop_ || !free_.empty(); });
      if (stop_)
        return;
      buf = free_.back();
      free_.pop_back();
    }
    HRESULT res = S_OK;
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, kChunkSize));
    // A folder of size 0 reads nothing but still queues one empty chunk, which Next reports as the
    // end.
    if (want != 0) {
      try {
        res = ReadFull(*graph_->Root(), buffers_[buf].get(), want, &got);
      } catch (const std::bad_alloc &) {
        res = E_OUTOFMEMORY;
      } catch (...) {
        res = kResultDataError;
      }
      // A coder that ends before the folder's size has corrupt data.
      if (res == S_OK && got < want)
        res = kResultDataError;
    }
    left_ -= got;
    const bool last = res != S_OK || left_ == 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      ready_.push_back({buf, got, res});
      if (last)
        finished_ = true;
    }
    cond_.notify_all();
    if (last)
      return;
  }
}

HRESULT CFolderStreamer::Next(const uint8_t *&data, size_t &size) {
  data = nullptr;
  size = 0;
  std::unique_lock<std::mutex> guard(lock_);
  // The caller could read this buffer until now. Its return may wake a Run that found no free
  // buffer.
  if (held_ != SIZE_MAX) {
    free_.push_back(held_);
    held_ = SIZE_MAX;
    cond_.notify_all();
  }
  for (;;) {
    if (!ready_.empty()) {
      const CChunk c = ready_.front();
      ready_.pop_front();
      if (c.Result != S_OK)
        finalResult_ = c.Result;
      if (c.Size != 0) {
        held_ = c.Buffer;
        data = buffers_[c.Buffer].get();
        size = c.Size;
        return S_OK;  // a failure after these bytes comes with the next call
      }
      free_.push_back(c.Buffer);
      return finalResult_;
    }
    // Without a thread no chunk can arrive any more, so waiting here would block for good.
    if (finished_ || !thread_.joinable())
      return finalResult_;
    cond_.wait(guard);
  }
}

void CFolderStreamer::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    cond_.notify_all();
    thread_.join();
  }
  // Released only after the join, as Run reads through the graph until it returns.
  graph_.reset();
}

}  // namespace NSevenZip
}  // namespace NEngine
