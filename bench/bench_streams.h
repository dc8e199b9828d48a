// Streams shared by the benchmark programs: the archive is read through
// the project's own file stream; output can be counted and dropped.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/interfaces.h"
#include "extract/file_names.h"
#include "extract/file_streams.h"

// Opens a file for the engine; a benchmark without its input stops here.
inline IInStream *OpenBenchInput(const std::string &path) {
  auto *stream = new CInFileStream(true);
  CMyComPtr<IInStream> holder = stream;
  if (!stream->Open(NarrowToWide(path))) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  return holder.Detach();
}

// Counts what is written and keeps none of it.
class CNullOutStream : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_0(ISequentialOutStream)
  HRESULT Write(const void *, uint32_t size, uint32_t *processed) override {
    bytes += size;
    if (processed)
      *processed = size;
    return S_OK;
  }
  uint64_t bytes = 0;
};
