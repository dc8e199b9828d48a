// A 7z writer for the tests, for archive shapes the independent tools do
// not produce: several folders, coder chains, LZMA streams without an end
// marker (as most 7z writers make them), folder CRCs over several files,
// anti items, start positions. Its output is cross-checked against bsdtar.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sevenztest {

// Lzma2Resets: independent LZMA2 streams joined into one, so that the
// dictionary resets where each begins (piece sizes from the folder);
// X86: the x86 branch converter (BCJ); Aes: 7zAES with the archive's
// password.
enum class TestCoder { Copy, Lzma, LzmaWithEndMarker, Lzma2, Lzma2Resets, X86, Aes };

struct CTestEntry {
  std::u16string name;
  std::string data;
  bool dir = false;
  bool emptyFile = false;  // no stream and not a folder
  bool anti = false;
  int folder = -1;         // for entries with data: the folder holding it
  bool hasAttrib = false;
  uint32_t attrib = 0;
  bool hasMTime = false;
  uint64_t mtime = 0;
  bool hasStartPos = false;
  uint64_t startPos = 0;
};

// A file entry holding data, stored in the given folder (no attributes or times).
CTestEntry FileEntry(const std::string &name, std::string data, int folder);

struct CTestFolder {
  CTestFolder(std::vector<TestCoder> coders_ = {}, std::vector<size_t> pieceSizes_ = {},
              std::string lastCoderProps_ = "")
      : coders(std::move(coders_)), pieceSizes(std::move(pieceSizes_)),
        lastCoderProps(std::move(lastCoderProps_)) {}
  std::vector<TestCoder> coders;   // coder 0 gives the folder's output
  std::vector<size_t> pieceSizes;  // Lzma2Resets: sizes of the pieces, repeated
  std::string lastCoderProps;      // replaces the innermost coder's properties when set
};

struct CTestArchive {
  std::vector<CTestEntry> entries;  // files with data must appear in folder order
  std::vector<CTestFolder> folders;
  bool packHeader = false;  // store the header LZMA-packed (a kEncodedHeader level)
  bool folderCrcs = false;  // also store each folder's CRC over all its data
  bool noNames = false;     // leave out the names record
  bool corruptFolderCrcs = false;  // store each folder CRC off by one bit
  bool headerFirst = false;  // put the (plain) header before the packed data
  std::string password;      // for Aes coders (ASCII)
};

// Replaces the start header so that the header is found at nextOffset
// (after the start header) with the given bytes; for damage tests.
std::string WithStartHeader(const std::string &archive, uint64_t nextOffset, const std::string &header);

// The archive bytes; fails the current test on encoder errors.
std::string Write7z(const CTestArchive &archive);

// Raw encodings, used to build archives and to test the decoders directly.
std::string EncodeLzma(const std::string &data, bool endMarker, std::string *props);
std::string EncodeLzma2(const std::string &data, std::string *props);
// LZMA2 with a dictionary reset at the start of every piece (fast preset);
// props as EncodeLzma2 gives them.
std::string EncodeLzma2Resets(const std::string &data, const std::vector<size_t> &pieceSizes,
                              std::string *props);

std::u16string U16(const std::string &ascii);

}  // namespace sevenztest
