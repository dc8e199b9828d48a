/*
 * Builds complete 7z archives in memory from a description of entries and folders, encoding with
 * liblzma and the AES test helpers. Write7z gathers the files of each folder, EncodeChain runs
 * their joined bytes through the folder's coders, and BuildHeader describes the outcome. Encoding
 * has to come first, because the header needs the packed sizes, coder properties and unpacked
 * sizes, which travel in parallel vectors indexed by folder. The start header is made last, from
 * the finished header. liblzma failures go through EXPECT checks, which fail the test but let the
 * code run on.
 */
#include "tests/engine/sevenz_test_writer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <lzma.h>

#include "tests/engine/aes_test_util.h"

#include "tests/engine/sevenz_test_bytes.h"

namespace sevenztest {
namespace {

// The LZMA2 property byte 16 in EncodeLzma2 and EncodeLzma2Resets states this same size, so a
// change here has to be made there too.
constexpr uint32_t kDict = 1 << 20;

std::string RawEncode(const lzma_filter *filters, const std::string &data) {
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&strm, filters), LZMA_OK);
  // The single lzma_code call must finish the stream, so there is room for data that grows: half
  // as much again, plus 1024 bytes that also cover empty input.
  std::string out(data.size() + data.size() / 2 + 1024, '\0');
  strm.next_in = reinterpret_cast<const uint8_t *>(data.data());
  strm.avail_in = data.size();
  strm.next_out = reinterpret_cast<uint8_t *>(&out[0]);
  strm.avail_out = out.size();
  const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  EXPECT_EQ(ret, LZMA_STREAM_END);
  out.resize(out.size() - strm.avail_out);
  lzma_end(&strm);
  return out;
}

// The size has to be the exact unpacked length: with too small a value the stream end is not
// reached, with too large a one avail_out stays above zero, and either fails a check.
std::string RawDecode(const lzma_filter *filters, const std::string &packed, size_t size) {
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&strm, filters), LZMA_OK);
  std::string out(size, '\0');
  strm.next_in = reinterpret_cast<const uint8_t *>(packed.data());
  strm.avail_in = packed.size();
  strm.next_out = reinterpret_cast<uint8_t *>(&out[0]);
  strm.avail_out = out.size();
  EXPECT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
  EXPECT_EQ(strm.avail_out, 0u);
  lzma_end(&strm);
  return out;
}

// The bytes the x86 converter makes of data: liblzma converts and packs
// them, and unpacking without the converter gives them back converted.
std::string X86Convert(const std::string &data) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 0);
  const lzma_filter both[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  const lzma_filter lzma2[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The converter keeps the length, so the size of data is also the size to unpack.
  return RawDecode(lzma2, RawEncode(both, data), data.size());
}

// 7zAES with a 16-byte IV, no salt and 2^6 key rounds.
std::string AesEncrypt(const std::string &data, const std::string &password, std::string *props) {
  aestest::Bytes pw;
  // Each character becomes one little-endian UTF-16 unit, so "ab" gives 61 00 62 00; this holds
  // for ASCII only.
  for (char c : password) {
    pw.push_back(static_cast<uint8_t>(c));
    pw.push_back(0);
  }
  const unsigned rounds = 6;
  const aestest::Bytes key = aestest::Sha256(aestest::ExplicitDerivationMessage({}, pw, rounds));
  aestest::Bytes iv = aestest::Pattern(16, 0x5A);
  aestest::Bytes plain(data.begin(), data.end());
  // CBC takes whole 16-byte blocks, so zeros fill the last one: 17 bytes become 32, and empty data
  // stays empty. EncodeChain pads in the same way beforehand, so its data does not change here.
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  const aestest::Bytes cipher = aestest::EncryptCbc(key, iv, plain);
  *props = std::string(1, static_cast<char>(0x40 | rounds)) + std::string(1, '\x0F');
  // The two bytes before the IV are 0x46 and 0x0F. The low six bits of the first hold the rounds
  // exponent 6; its 0x40 bit adds one to the low nibble of the second, so the IV size is 1 + 15 =
  // 16, and the salt size is 0.
  props->append(iv.begin(), iv.end());
  return std::string(cipher.begin(), cipher.end());
}

struct CEncodedCoder {
  std::string id;
  std::string props;
};

// Encodes data through a chain (coder 0 gives the output, so it encodes
// first). Returns the packed bytes; sizes[i] is coder i's unpacked size.
std::string EncodeChain(const CTestFolder &folder, std::string data, std::vector<CEncodedCoder> &coders,
                        std::vector<uint64_t> &sizes, const std::string &password) {
  for (TestCoder c : folder.coders) {
    // Taken before encoding, because a coder's unpacked size is what its decoder puts out. If 1000
    // bytes pack to 333 with Lzma and then go through Aes, sizes becomes 1000, 336.
    sizes.push_back(data.size());
    CEncodedCoder e;
    switch (c) {
      case TestCoder::Copy:
        // A "\0" literal would convert to an empty string, so the one zero byte is built by count.
        e.id = std::string(1, '\0');
        break;
      case TestCoder::Lzma:
      case TestCoder::LzmaWithEndMarker:
        e.id = std::string("\x03\x01\x01", 3);
        data = EncodeLzma(data, c == TestCoder::LzmaWithEndMarker, &e.props);
        break;
      case TestCoder::Lzma2:
        e.id = "\x21";
        data = EncodeLzma2(data, &e.props);
        break;
      case TestCoder::Lzma2Resets:
        e.id = "\x21";
        data = EncodeLzma2Resets(data, folder.pieceSizes, &e.props);
        break;
      case TestCoder::X86:
        e.id = std::string("\x03\x03\x01\x03", 4);
        data = X86Convert(data);
        break;
      case TestCoder::Aes:
        e.id = std::string("\x06\xF1\x07\x01", 4);
        data.resize((data.size() + 15) / 16 * 16, '\0');
        sizes.back() = data.size();  // the decrypted size counts the padding
        data = AesEncrypt(data, password, &e.props);
        break;
    }
    coders.push_back(e);
  }
  // Only the stored properties change; the data stays encoded with the real ones, so the two can
  // be made to disagree.
  if (!folder.lastCoderProps.empty() && !coders.empty())
    coders.back().props = folder.lastCoderProps;
  return data;
}

void PutFolder(std::string &h, const std::vector<CEncodedCoder> &coders) {
  PutNumber(h, coders.size());
  for (const CEncodedCoder &c : coders) {
    PutCoder(h, c.id, c.props);
  }
  // Coder i reads what coder i + 1 produces; the last reads the packed stream.
  for (size_t i = 0; i + 1 < coders.size(); i++) {
    // Three coders give the pairs 0 1 and 1 2. Each coder has one input and one output, so stream
    // numbers equal coder numbers, and the one input left unpaired takes the packed stream.
    PutNumber(h, i);
    PutNumber(h, i + 1);
  }
}

// The member pointers let one function write both modification times and start positions. No
// record is written when no entry has the value.
void PutTimes(std::string &h, uint8_t id, const std::vector<CTestEntry> &entries, bool CTestEntry::*has,
              uint64_t CTestEntry::*value) {
  bool any = false, all = true;
  std::vector<bool> defined;
  for (const CTestEntry &e : entries) {
    defined.push_back(e.*has);
    any = any || e.*has;
    all = all && e.*has;
  }
  if (!any)
    return;
  // The record is built apart because its size goes before it. With three entries that all have a
  // value it holds 1 + 1 + 24 = 26 bytes; otherwise a bit per entry tells which ones the values
  // belong to.
  std::string rec;
  rec.push_back(all ? 1 : 0);
  if (!all)
    PutBits(rec, defined);
  rec.push_back(0);
  for (const CTestEntry &e : entries)
    if (e.*has)
      PutU64(rec, e.*value);
  h.push_back(static_cast<char>(id));
  PutNumber(h, rec.size());
  h += rec;
}

// packPos counts from the end of the start header to the first packed byte. Without folders the
// whole streams part is left out and only the file list follows.
std::string BuildHeader(const CTestArchive &a, const std::vector<std::string> &packs,
                        const std::vector<std::vector<CEncodedCoder>> &coders,
                        const std::vector<std::vector<uint64_t>> &sizes,
                        const std::vector<std::vector<const CTestEntry *>> &folderFiles,
                        uint64_t packPos = 0) {
  std::string h;
  h.push_back(kIdHeader);
  if (!a.folders.empty()) {
    h.push_back(kIdMainStreamsInfo);
    h.push_back(kIdPackInfo);
    PutNumber(h, packPos);
    PutNumber(h, packs.size());
    h.push_back(kIdSize);
    for (const std::string &p : packs)
      PutNumber(h, p.size());
    h.push_back(kIdEnd);
    h.push_back(kIdUnpackInfo);
    h.push_back(kIdFolder);
    PutNumber(h, a.folders.size());
    h.push_back(0);  // not external
    for (const auto &c : coders)
      PutFolder(h, c);
    h.push_back(kIdCodersUnpackSize);
    for (const auto &s : sizes)
      for (uint64_t v : s)
        PutNumber(h, v);
    if (a.folderCrcs) {
      h.push_back(kIdCrc);
      h.push_back(1);  // all defined
      for (const auto &files : folderFiles) {
        // The folder CRC covers the files' joined data, before any padding that Aes adds.
        std::string all;
        for (const CTestEntry *e : files)
          all += e->data;
        PutU32(h, Crc(all) ^ (a.corruptFolderCrcs ? 1u : 0u));
      }
    }
    h.push_back(kIdEnd);
    h.push_back(kIdSubStreamsInfo);
    h.push_back(kIdNumUnpackStream);
    for (const auto &files : folderFiles)
      PutNumber(h, files.size());
    h.push_back(kIdSize);
    // The last file's size is left out, as it is the rest of the folder: files of 10, 20 and 30
    // bytes write 10 and 20. Comparing i + 1 also keeps a folder without files from wrapping below
    // zero.
    for (const auto &files : folderFiles)
      for (size_t i = 0; i + 1 < files.size(); i++)
        PutNumber(h, files[i]->data.size());
    h.push_back(kIdCrc);
    h.push_back(1);  // all defined
    // A file alone in its folder is covered by the folder CRC, so its own is not repeated. With
    // corruptFolderCrcs such a file has only the altered CRC.
    for (const auto &files : folderFiles)
      if (files.size() != 1 || !a.folderCrcs)
        for (const CTestEntry *e : files)
          PutU32(h, Crc(e->data));
    // The first end byte closes the substreams part, the second the whole streams part.
    h.push_back(kIdEnd);
    h.push_back(kIdEnd);
  }
  h.push_back(kIdFilesInfo);
  PutNumber(h, a.entries.size());
  std::vector<bool> emptyStream, emptyFile, anti;
  for (const CTestEntry &e : a.entries) {
    // This has to match the test in Write7z, or sizes and CRCs would land on the wrong files. The
    // two later vectors get a bit only for entries without a stream: a file, a folder and an empty
    // file give 0 1 1, then 0 1 for emptyFile.
    const bool empty = e.dir || e.emptyFile || e.anti;
    emptyStream.push_back(empty);
    if (empty) {
      emptyFile.push_back(!e.dir);
      anti.push_back(e.anti);
    }
  }
  if (!emptyFile.empty()) {
    std::string rec;
    PutBits(rec, emptyStream);
    h.push_back(kIdEmptyStream);
    PutNumber(h, rec.size());
    h += rec;
    rec.clear();
    PutBits(rec, emptyFile);
    h.push_back(kIdEmptyFile);
    PutNumber(h, rec.size());
    h += rec;
    bool anyAnti = false;
    for (bool b : anti)
      anyAnti = anyAnti || b;
    if (anyAnti) {
      rec.clear();
      PutBits(rec, anti);
      h.push_back(kIdAnti);
      PutNumber(h, rec.size());
      h += rec;
    }
  }
  if (!a.noNames) {
    // The leading zero says the names are stored right here. The name "ab" then makes a record of
    // 1 + 4 + 2 = 7 bytes, with a zero unit as terminator.
    std::string rec(1, '\0');
    for (const CTestEntry &e : a.entries) {
      for (char16_t c : e.name) {
        rec.push_back(static_cast<char>(c & 0xFF));
        rec.push_back(static_cast<char>(c >> 8));
      }
      rec.append(2, '\0');
    }
    h.push_back(kIdName);
    PutNumber(h, rec.size());
    h += rec;
  }
  PutTimes(h, kIdMTime, a.entries, &CTestEntry::hasMTime, &CTestEntry::mtime);
  PutTimes(h, kIdStartPos, a.entries, &CTestEntry::hasStartPos, &CTestEntry::startPos);
  bool anyAttrib = false;
  for (const CTestEntry &e : a.entries)
    anyAttrib = anyAttrib || e.hasAttrib;
  // Same layout as in PutTimes, but with 32-bit values.
  if (anyAttrib) {
    std::string rec;
    std::vector<bool> defined;
    bool all = true;
    for (const CTestEntry &e : a.entries) {
      defined.push_back(e.hasAttrib);
      all = all && e.hasAttrib;
    }
    rec.push_back(all ? 1 : 0);
    if (!all)
      PutBits(rec, defined);
    rec.push_back(0);
    for (const CTestEntry &e : a.entries)
      if (e.hasAttrib)
        PutU32(rec, e.attrib);
    h.push_back(kIdWinAttrib);
    PutNumber(h, rec.size());
    h += rec;
  }
  h.push_back(kIdEnd);
  h.push_back(kIdEnd);
  return h;
}

}  // namespace

// Each char widens to one unit, so UTF-8 text beyond ASCII would not come out as its characters.
std::u16string U16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

CTestEntry FileEntry(const std::string &name, std::string data, int folder) {
  CTestEntry e;
  e.name = U16(name);
  e.data = std::move(data);
  e.folder = folder;
  return e;
}

std::string EncodeLzma(const std::string &data, bool endMarker, std::string *props) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  opt.dict_size = kDict;
  opt.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  opt.ext_size_low = static_cast<uint32_t>(data.size());
  // Widened first, because shifting a 32-bit size_t by 32 would be undefined.
  opt.ext_size_high = static_cast<uint32_t>(static_cast<uint64_t>(data.size()) >> 32);
  // The plain LZMA1 raw encoder always writes an end marker; the EXT variant can leave it out, and
  // a decoder then relies on the unpacked size in the header.
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  props->clear();
  // The preset's lc 3, lp 0 and pb 2 give (2 * 5 + 0) * 9 + 3 = 93; the dictionary size follows as
  // four bytes.
  props->push_back(static_cast<char>((opt.pb * 5 + opt.lp) * 9 + opt.lc));
  PutU32(*props, opt.dict_size);
  return RawEncode(filters, data);
}

std::string EncodeLzma2(const std::string &data, std::string *props) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  opt.dict_size = kDict;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  *props = std::string(1, 16);  // (2 | 0) << (16 / 2 + 11) = 1 MiB
  return RawEncode(filters, data);
}

std::string EncodeLzma2Resets(const std::string &data, const std::vector<size_t> &pieceSizes,
                              std::string *props) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 1);
  opt.dict_size = kDict;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  *props = std::string(1, 16);
  std::string out;
  size_t pos = 0;
  for (size_t i = 0; pos < data.size(); i++) {
    // Sizes are used in rotation: 10 bytes with sizes 4 and 3 split into 4, 3 and 3. At least one
    // size must be above zero for the loop to end.
    const size_t n = std::min(data.size() - pos, pieceSizes.empty() ? data.size() : pieceSizes[i % pieceSizes.size()]);
    std::string piece = RawEncode(filters, data.substr(pos, n));
    piece.pop_back();  // each stream's end byte: only the last one ends the whole
    out += piece;
    pos += n;
  }
  // For empty data this byte alone is the whole stream.
  out.push_back('\0');
  return out;
}

std::string WithStartHeader(const std::string &archive, uint64_t nextOffset, const std::string &header) {
  // Drops the old 32-byte start header and all bytes past nextOffset. An offset beyond the end
  // keeps what there is, while the new start header still states the full offset.
  const std::string packed = archive.substr(32, static_cast<size_t>(nextOffset));
  return StartHeader(nextOffset, header) + packed + header;
}

std::string Write7z(const CTestArchive &a) {
  std::vector<std::vector<const CTestEntry *>> folderFiles(a.folders.size());
  // A reader hands streams to files in list order, folder by folder, hence the need for folder
  // order in the entries. A data entry left at folder -1 makes at() throw.
  for (const CTestEntry &e : a.entries)
    if (!(e.dir || e.emptyFile || e.anti))
      folderFiles.at(static_cast<size_t>(e.folder)).push_back(&e);
  std::vector<std::string> packs;
  std::vector<std::vector<CEncodedCoder>> coders(a.folders.size());
  std::vector<std::vector<uint64_t>> sizes(a.folders.size());
  for (size_t f = 0; f < a.folders.size(); f++) {
    std::string data;
    for (const CTestEntry *e : folderFiles[f])
      data += e->data;
    packs.push_back(EncodeChain(a.folders[f], data, coders[f], sizes[f], a.password));
  }
  std::string packed;
  for (const std::string &p : packs)
    packed += p;
  std::string header = BuildHeader(a, packs, coders, sizes, folderFiles);
  // This case returns first, so packHeader has no effect with it. The position takes more bytes as
  // it grows: a 16383-byte header becomes 16384, then 16385 bytes, and the third pass stores 16385
  // without growing.
  if (a.headerFirst) {
    // The pack position names the header's own size; settle the encoding.
    for (int i = 0; i < 3; i++)
      header = BuildHeader(a, packs, coders, sizes, folderFiles, header.size());
    return StartHeader(0, header) + header + packed;
  }
  if (a.packHeader) {
    std::string props;
    const std::string packedHeader = EncodeLzma(header, false, &props);
    std::string enc;
    enc.push_back(kIdEncodedHeader);
    enc.push_back(kIdPackInfo);
    // The packed header will sit right behind the folder data, so its position is the length of
    // packed before it is appended below.
    PutNumber(enc, packed.size());
    PutNumber(enc, 1);
    enc.push_back(kIdSize);
    PutNumber(enc, packedHeader.size());
    enc.push_back(kIdEnd);
    enc.push_back(kIdUnpackInfo);
    enc.push_back(kIdFolder);
    PutNumber(enc, 1);
    enc.push_back(0);  // not external
    PutFolder(enc, {{std::string("\x03\x01\x01", 3), props}});
    enc.push_back(kIdCodersUnpackSize);
    // Needed for decoding, as this LZMA stream has no end marker.
    PutNumber(enc, header.size());
    enc.push_back(kIdCrc);
    enc.push_back(1);  // all defined
    PutU32(enc, Crc(header));
    enc.push_back(kIdEnd);
    enc.push_back(kIdEnd);
    packed += packedHeader;
    header = enc;
  }
  return StartHeader(packed.size(), header) + packed + header;
}

}  // namespace sevenztest
