// Reading a finished installer: where its parts lie (ELF image,
// configuration block, logo, archive), the configuration, and the 7z
// archive opened through the engine, as the stub would see them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/interfaces.h"
#include "common/unknown.h"
#include "pack/png_check.h"

struct CInstallerLayout {
  uint64_t FileSize = 0;     // without a signature trailer
  bool Elf = false;
  uint64_t ImageEnd = 0;
  bool BlockFound = false;
  bool BlockEnded = false;   // the end marker follows the text
  uint64_t BlockEnd = 0;     // just after the end marker
  std::string ConfigText;
  bool ConfigParsed = false;
  std::vector<std::pair<std::string, std::string>> Config;  // UTF-8
  bool LogoFound = false;    // where the stub looks for it
  uint64_t LogoOffset = 0;
  CPngInfo Logo;
  std::string LogoProblem;   // a logo is there but unsound
  uint64_t ExpectedArchiveStart = 0;  // after the block, its line feeds and the logo
};

// Throws CPackError when the file cannot be read.
CInstallerLayout ReadLayout(const std::string &path);

struct CArchiveItem {
  std::string Path;  // UTF-8
  bool IsDir = false;
  bool IsLink = false;
  uint64_t Size = 0;
  std::optional<uint64_t> PackSize;  // on the first item of a folder
  std::string Method;
  uint32_t Mode = 0;  // Unix mode with its type bits (0 when unknown)
  bool HasMTime = false;
  uint64_t MTime = 0;  // FILETIME
  bool Encrypted = false;
  std::string LinkTarget;
};

// The installer's archive opened through the engine (from the file's
// content only when CSignedInstallerFile::ShowContentOnly was called).
class CInstallerArchive {
 public:
  // Throws CPackError when no archive is found or it cannot be opened
  // (an encrypted header without the right password included).
  CInstallerArchive(const std::string &path, const std::optional<std::string> &password);
  ~CInstallerArchive();

  uint64_t Offset() const { return offset_; }
  uint64_t PhySize() const { return phySize_; }
  uint32_t NumFolders() const { return numFolders_; }
  std::string Method() const { return method_; }
  bool HeaderEncrypted() const { return headerEncrypted_; }
  const std::vector<CArchiveItem> &Items() const { return items_; }
  IInArchive *Handler() { return handler_; }
  const std::optional<std::string> &Password() const { return password_; }

  // Decodes the link items and fills their targets. Returns false (with
  // the targets it could read) when some could not be decoded.
  bool ReadLinkTargets();

 private:
  CMyComPtr<IInArchive> handler_;
  CMyComPtr<IInStream> stream_;
  std::optional<std::string> password_;
  uint64_t offset_ = 0;
  uint64_t phySize_ = 0;
  uint32_t numFolders_ = 0;
  std::string method_;
  bool headerEncrypted_ = false;
  std::vector<CArchiveItem> items_;
};

// "2024-01-31 12:00:00" (UTC) of a FILETIME.
std::string FileTimeText(uint64_t fileTime);
// "-rwxr-xr-x" style text of a Unix mode.
std::string ModeText(uint32_t mode);
