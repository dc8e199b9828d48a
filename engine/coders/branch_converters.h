// The engine's branch coders: the converters (engine/public/branch_converters.h)
// and the x86 encoder as a byte source.
#pragma once

#include "engine/coder.h"
#include "engine/public/branch_converters.h"

namespace NEngine {

// The x86 encoder has no codec record (the engine only extracts); tools
// and tests that write BCJ data use it directly.
HRESULT CreateBcjEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);

}  // namespace NEngine
