/*
 * Shows what an installer holds, as JSON for programs or as a table for people. RunList gathers
 * the layout, archive and signature state first, then hands them to one of two printers that write
 * straight to standard output. Link targets have to be read before printing, because both printers
 * use them. The printers differ in how they treat text: JSON escapes it inside quotes, while the
 * table neutralises control characters. A link target that cannot be decoded does not suppress the
 * listing; it turns into an error after it.
 */
#include <cstdio>
#include <optional>

#include "pack/arg_parser.h"
#include "pack/commands.h"
#include "pack/installer_reader.h"
#include "pack/pack_error.h"
#include "pack/signed_installer.h"
#include "pack/terminal_text.h"

namespace {

const std::vector<COptionRule> kListOptions = {
    {"json", 0, false, false},
    {"password", 'k', true, false},
};

// Returns s with its quotes included, so callers must not add their own. Bytes from 0x80 up pass
// through unchanged, which keeps UTF-8 text intact but does not check that it is valid.
std::string JsonString(const std::string &s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
    // control characters below; the unsigned copy prevents that.
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof(buf), "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string OctalMode(uint32_t mode) {
  char buf[8];
  // The mask drops the file type and keeps permissions with the setuid, setgid and sticky bits:
  // 0100644 gives "0644" and 0104755 gives "4755".
  std::snprintf(buf, sizeof(buf), "%04o", mode & 07777);
  return buf;
}

// IsDir is tested first, so it wins if both flags are set.
const char *TypeName(const CArchiveItem &item) {
  return item.IsDir ? "dir" : item.IsLink ? "link" : "file";
}

// The JSON type itself tells the states apart: an object when signed, the string "damaged", or
// null when unsigned. The key is read only in the signed state.
std::string SignatureJson(const CInstallerSignature &s) {
  switch (s.State) {
    case ESignatureState::kSigned:
      return "{\"fingerprint\": \"" + Fingerprint(s.Key()) + "\", \"signed_size\": " + std::to_string(s.ContentSize) + "}";
    case ESignatureState::kDamaged: return "\"damaged\"";
    case ESignatureState::kUnsigned: break;
  }
  return "null";
}

void PrintJson(const std::string &path, const CInstallerLayout &l, CInstallerArchive &a, const CInstallerSignature &s) {
  std::printf("{\n  \"installer\": %s,\n  \"config\": [", JsonString(path).c_str());
  // The comma is written before each pair except the first, so none trails the last one.
  for (size_t i = 0; i < l.Config.size(); i++)
    std::printf("%s\n    {\"key\": %s, \"value\": %s}", i ? "," : "",
                JsonString(l.Config[i].first).c_str(), JsonString(l.Config[i].second).c_str());
  // With pairs the bracket closes on a line of its own; without them the result is a plain "[]".
  std::printf("%s],\n", l.Config.empty() ? "" : "\n  ");
  if (l.LogoFound)
    std::printf("  \"logo\": {\"offset\": %llu, \"size\": %zu, \"width\": %u, \"height\": %u},\n",
                static_cast<unsigned long long>(l.LogoOffset), l.Logo.Size, l.Logo.Width, l.Logo.Height);
  else
    std::printf("  \"logo\": null,\n");
  std::printf("  \"archive\": {\"offset\": %llu, \"size\": %llu, \"folders\": %u, \"method\": %s, "
              "\"headers_encrypted\": %s},\n",
              static_cast<unsigned long long>(a.Offset()), static_cast<unsigned long long>(a.PhySize()),
              a.NumFolders(), JsonString(a.Method()).c_str(), a.HeaderEncrypted() ? "true" : "false");
  std::printf("  \"signature\": %s,\n", SignatureJson(s).c_str());
  std::printf("  \"items\": [");
  const auto &items = a.Items();
  for (size_t i = 0; i < items.size(); i++) {
    const CArchiveItem &it = items[i];
    // The object is left open here so that link_target can be added for links alone. A missing
    // packed size is written as 0, where the table leaves the column blank, and a missing time is
    // an unquoted null.
    std::printf("%s\n    {\"path\": %s, \"type\": \"%s\", \"size\": %llu, \"packed_size\": %llu, "
                "\"method\": %s, \"mode\": \"%s\", \"mtime\": %s, \"encrypted\": %s",
                i ? "," : "", JsonString(it.Path).c_str(), TypeName(it),
                static_cast<unsigned long long>(it.Size),
                static_cast<unsigned long long>(it.PackSize.value_or(0)), JsonString(it.Method).c_str(),
                OctalMode(it.Mode).c_str(),
                it.HasMTime ? JsonString(FileTimeText(it.MTime)).c_str() : "null",
                it.Encrypted ? "true" : "false");
    if (it.IsLink)
      std::printf(", \"link_target\": %s", JsonString(it.LinkTarget).c_str());
    std::printf("}");
  }
  std::printf("%s]\n}\n", items.empty() ? "" : "\n  ");
}

// Names, link targets and configuration text go through EscapeControls:
// one item a line, and nothing from the archive reaches the terminal as
// a command.
void PrintTable(const std::string &path, const CInstallerLayout &l, CInstallerArchive &a, const CInstallerSignature &s) {
  std::printf("Installer: %s\n", EscapeControls(path).c_str());
  std::printf("Configuration:%s\n", l.Config.empty() ? " (none)" : "");
  for (const auto &kv : l.Config)
    std::printf("  %s = \"%s\"\n", EscapeControls(kv.first).c_str(), EscapeControls(kv.second).c_str());
  if (l.LogoFound)
    std::printf("Logo: PNG %ux%u, %zu bytes\n", l.Logo.Width, l.Logo.Height, l.Logo.Size);
  else
    std::printf("Logo: none\n");
  std::printf("Signature: %s%s\n", SignatureText(s).c_str(),
              s.State == ESignatureState::kSigned ? " (trsfx-pack verify checks it)" : "");
  std::printf("Archive: %llu bytes at offset %llu, %u folder%s, %s%s\n\n",
              static_cast<unsigned long long>(a.PhySize()), static_cast<unsigned long long>(a.Offset()),
              a.NumFolders(), a.NumFolders() == 1 ? "" : "s", a.Method().empty() ? "no data" : a.Method().c_str(),
              a.HeaderEncrypted() ? ", headers encrypted" : "");
  // The heading, the rows and the total line share the same column widths; change them together.
  std::printf("%-10s %12s %12s  %-16s %-19s  %s\n", "Mode", "Size", "Packed", "Method", "Modified", "Name");
  uint64_t total = 0, packed = 0;
  for (const CArchiveItem &it : a.Items()) {
    // Left blank when the item has no packed size of its own, so that it is not mistaken for a
    // size of zero.
    const std::string packedText = it.PackSize ? std::to_string(*it.PackSize) : "";
    std::string name = EscapeControls(it.Path) + (it.IsDir ? "/" : "");
    if (it.IsLink)
      name += " -> " + EscapeControls(it.LinkTarget);
    std::printf("%-10s %12llu %12s  %-16s %-19s  %s\n", ModeText(it.Mode).c_str(),
                static_cast<unsigned long long>(it.Size), packedText.c_str(), it.Method.c_str(),
                it.HasMTime ? FileTimeText(it.MTime).c_str() : "", name.c_str());
    total += it.Size;
    // Items without a packed size add nothing, so the total is the sum of the figures shown in the
    // column.
    packed += it.PackSize.value_or(0);
  }
  std::printf("%-10s %12llu %12llu  %zu items\n", "", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(packed), a.Items().size());
}

}  // namespace

int RunList(const std::vector<std::string> &args) {
  const CParsedArgs a = ParseArgs(args, kListOptions);
  if (a.Positional.size() != 1)
    ThrowPackError("list: give one installer (trsfx-pack list INSTALLER [--json] [-k PASSWORD])");
  const std::string path = a.Positional[0];
  // An absent password stays distinct from an empty one given with -k, and also decides which hint
  // the final error carries.
  std::optional<std::string> password;
  if (a.Has("password"))
    password = a.Get("password");
  CSignedInstallerFile signedFile(path);
  signedFile.ShowContentOnly();
  const CInstallerLayout layout = ReadLayout(path);
  CInstallerArchive archive(path, password);
  // The result is kept rather than acted on at once, so that the listing is still printed when
  // some targets cannot be decoded.
  const bool linksRead = archive.ReadLinkTargets();
  if (a.Has("json"))
    PrintJson(path, layout, archive, signedFile.Info());
  else
    PrintTable(path, layout, archive, signedFile.Info());
  // Thrown after the listing: main flushes standard output, prints this one line on standard error
  // and exits with 2, so a script can tell that the list has gaps.
  if (!linksRead)
    ThrowPackError(path + ": some link targets cannot be decoded" +
                   (password ? std::string(" (wrong password?)") : std::string(" (encrypted: give the password with -k)")));
  return 0;
}
