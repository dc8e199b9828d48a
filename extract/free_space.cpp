#include "extract/free_space.h"

#include <sys/statvfs.h>

#include <cstdio>

#include "extract/file_names.h"
#include "extract/open_archive.h"

HRESULT SelectedUnpackSize(const COpenedArchive &level, const std::vector<uint32_t> &indices,
                           uint64_t &total) {
  total = 0;
  for (const uint32_t index : indices) {
    uint64_t size = 0;
    bool defined = false;
    RINOK(level.ItemSize(index, size, defined));
    // Declared sizes may be hostile: saturate instead of wrapping round.
    total = (size > ~total) ? ~static_cast<uint64_t>(0) : total + size;
  }
  return S_OK;
}

bool FreeSpaceOf(const UString &dir, uint64_t &bytes) {
  struct statvfs st;
  if (statvfs(WideToNarrow(dir).c_str(), &st) != 0)
    return false;
  // What unprivileged users may fill, also when running as root: an
  // install never eats the blocks the file system keeps for its repair.
  bytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
  return true;
}

UString SizeForPeople(uint64_t bytes) {
  if (bytes < 10 * 1024)
    return std::to_wstring(bytes) + L" bytes";
  const wchar_t *units[] = {L"KiB", L"MiB", L"GiB", L"TiB", L"PiB", L"EiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < sizeof(units) / sizeof(units[0])) {
    value /= 1024;
    unit++;
  }
  wchar_t text[32];
  std::swprintf(text, 32, L"%.1f %ls", value, units[unit]);
  return text;
}

UString NotEnoughSpaceText(const UString &dir, uint64_t needed, uint64_t available) {
  return L"Not enough free space in " + dir + L": " + SizeForPeople(needed) + L" needed, " +
         SizeForPeople(available) + L" available.";
}
