/*
 * Refills one fixed block from the source, only after all buffered bytes are consumed.
 */
#include "engine/coders/input_buffer.h"

namespace NEngine {

CInputBuffer::CInputBuffer(CByteSource *source, size_t capacity)
    : source_(source), buf_(new uint8_t[capacity]), capacity_(capacity) {}

HRESULT CInputBuffer::Fill() {
  if (pos_ != end_ || ended_)
    return S_OK;
  pos_ = end_ = 0;
  size_t got = 0;
  RINOK(source_->Read(buf_.get(), capacity_, &got));
  // Remembered in ended_, so the source is not read again after its end.
  if (got == 0)
    ended_ = true;
  end_ = got > capacity_ ? capacity_ : got;
  return S_OK;
}

}  // namespace NEngine
