// Obtains the password for encrypted folders from a callback that may
// answer ICryptoGetTextPassword, once per extraction or open.
#pragma once

#include <cstdint>
#include <vector>

#include "common/interfaces.h"

namespace NEngine {
namespace NSevenZip {

class CPasswordSource {
 public:
  explicit CPasswordSource(IUnknown *callback) : callback_(callback) {}
  ~CPasswordSource();  // wipes the password bytes
  CPasswordSource(const CPasswordSource &) = delete;
  CPasswordSource &operator=(const CPasswordSource &) = delete;
  // S_OK with the password's UTF-16LE bytes; E_NOTIMPL when the callback
  // has no password interface; otherwise the callback's refusal (E_ABORT).
  // The first answer is kept and repeated.
  HRESULT Get(const std::vector<uint8_t> *&bytes);

 private:
  IUnknown *callback_;
  bool asked_ = false;
  HRESULT result_ = S_OK;
  std::vector<uint8_t> bytes_;
};

}  // namespace NSevenZip
}  // namespace NEngine
