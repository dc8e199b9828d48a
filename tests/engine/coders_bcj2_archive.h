// A 7z archive holding one file, code.bin, in a BCJ2 folder made by the
// test encoder, in the layout 7-Zip uses: the main, call and jump streams
// each LZMA-compressed, the range-coded stream stored.
#pragma once

#include <string>

namespace coderstest {

std::string MakeBcj2Archive(const std::string &code);

}  // namespace coderstest
