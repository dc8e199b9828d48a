// Factories of every coding method the engine knows. Each method lives in
// its own unit under engine/coders/ (or engine/crypto/ for 7zAES).
#pragma once

#include "engine/coder.h"

namespace NEngine {

// Also registered as the Copy encoder in the codec table.
HRESULT CreateCopyDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateLzmaDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateLzma2Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreatePpmdDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
// Needs four non-null inputs in the order main, call, jump, range coder, else E_INVALIDARG. It
// takes no properties: a non-empty Props gives kResultUnsupported.
HRESULT CreateBcj2Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateDeltaDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateAesDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);

// Branch converters: decoder and encoder of each.
HRESULT CreateBcjDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
// PPC, IA64, ARM, ARMT and SPARC share CreateBranchSource: the two factories of a pair pass the
// same converter and differ only in the encode flag. Each takes one input and an optional start
// offset in Props.
HRESULT CreatePpcDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreatePpcEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
// Converts whole 16-byte bundles, so up to 15 bytes at the end of a buffer are left unconverted.
HRESULT CreateIa64Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateIa64Encoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateArmDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateArmEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
// Scans in 2-byte steps, as a 4-byte BL pair may start at any halfword.
HRESULT CreateArmtDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateArmtEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateSparcDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);
HRESULT CreateSparcEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);

// Memory each decoder needs (see MemoryUseFunction).
uint64_t NoMemoryUse(const std::vector<uint8_t> &props, uint64_t outSize);
uint64_t LzmaMemoryUse(const std::vector<uint8_t> &props, uint64_t outSize);
uint64_t Lzma2MemoryUse(const std::vector<uint8_t> &props, uint64_t outSize);
uint64_t PpmdMemoryUse(const std::vector<uint8_t> &props, uint64_t outSize);
uint64_t Bcj2MemoryUse(const std::vector<uint8_t> &props, uint64_t outSize);
// Shared in the codec table by BCJ, Delta and the PPC, IA64, ARM, ARMT and SPARC converters.
uint64_t FilterMemoryUse(const std::vector<uint8_t> &props, uint64_t outSize);
uint64_t AesMemoryUse(const std::vector<uint8_t> &props, uint64_t outSize);

}  // namespace NEngine
