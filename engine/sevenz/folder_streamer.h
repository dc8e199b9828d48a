// Decodes one folder into a small ring of chunk buffers. A folder larger
// than one chunk is decoded on a thread of its own, so that decoding
// overlaps with the caller's work on the data (checksums, writing files,
// callbacks), which stays on the calling thread; a smaller one is decoded
// at once on the calling thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sevenz/folder_decoder.h"

namespace NEngine {
namespace NSevenZip {

class CFolderStreamer {
 public:
  CFolderStreamer() = default;
  ~CFolderStreamer() { Stop(); }
  CFolderStreamer(const CFolderStreamer &) = delete;
  CFolderStreamer &operator=(const CFolderStreamer &) = delete;

  // Starts decoding size bytes from the graph's root.
  void Start(std::unique_ptr<CFolderGraph> graph, uint64_t size);
  // The next decoded bytes, valid until the next call. At the end, or on a
  // decoder failure, size is 0 and the result tells which.
  HRESULT Next(const uint8_t *&data, size_t &size);
  // Ends decoding early and waits for the thread.
  void Stop();

 private:
  struct CChunk {
    size_t Buffer;
    size_t Size;
    HRESULT Result;
  };
  void Run();

  std::unique_ptr<CFolderGraph> graph_;
  uint64_t left_ = 0;
  // Kept from folder to folder and left uninitialised: only the pages the
  // decoder fills are ever touched.
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  std::vector<size_t> free_;
  std::deque<CChunk> ready_;
  size_t held_ = SIZE_MAX;  // buffer the caller is reading
  bool stop_ = false;
  bool finished_ = false;
  HRESULT finalResult_ = S_OK;
  std::mutex lock_;
  std::condition_variable cond_;
  std::thread thread_;
};

}  // namespace NSevenZip
}  // namespace NEngine
