/*
 * Does the calculations behind the progress window without touching a control. CBarScale shifts
 * 64-bit byte counts down into gauge steps and drops small moves, while the functions turn sizes,
 * times and paths into text. SetTotal has to come before SetDone, which uses the Shift it chose.
 */
#include "gui/progress_format.h"

#include <sys/time.h>

#include <ctime>

bool CBarScale::SetTotal(uint64_t total, int32_t &range) {
  if (total == Total)
    return false;
  Total = total;
  Position = kProgressUnset;
  Shift = 0;
  // A total of 100000 needs Shift 2: 100000 >> 2 is 25000, and the range becomes 25001.
  while ((total >> Shift) > 0x7FFF)
    Shift++;
  range = static_cast<int32_t>((total >> Shift) + 1);
  return true;
}

bool CBarScale::SetDone(uint64_t done, int32_t &pos) {
  // An unset Position, or a count that went backwards, fails Position < done and is therefore
  // shown at once.
  if (done < Total && Position < done && done - Position < (Total >> 10))
    return false;
  // The last step is kept for completion: with a total of 100000, 99999 gives 24999 and 100000
  // gives 25001.
  pos = static_cast<int32_t>((done >> Shift) + (done == Total ? 1 : 0));
  Position = done;
  return true;
}

UString SizeValueText(uint64_t value) {
  if (value == kProgressUnset)
    return UString();
  wchar_t unit = 0;
  if (value >= 104857600000ull) {
    value >>= 30;
    unit = L'G';
  } else if (value >= 102400000ull) {
    value >>= 20;
    unit = L'M';
  } else if (value >= 100000ull) {
    value >>= 10;
    unit = L'K';
  }
  UString text = std::to_wstring(value);
  if (unit) {
    text += L' ';
    text += unit;
  }
  return text;
}

namespace {
UString TwoDigits(uint64_t v) {
  UString s = std::to_wstring(v);
  return v < 10 ? L"0" + s : s;
}
}  // namespace

UString FormatElapsed(uint64_t seconds) {
  return TwoDigits(seconds / 3600) + L":" + TwoDigits(seconds / 60 % 60) + L":" +
         TwoDigits(seconds % 60);
}

UString ShortenMiddle(const UString &text, int limit) {
  if (limit < 0 || text.size() <= static_cast<size_t>(limit))
    return text;
  UString result = text;
  const size_t at = static_cast<size_t>(limit / 2);
  // For 100 characters and a limit of 82, 18 are cut from index 41 on; the mark then adds five,
  // giving 87.
  result.erase(at, text.size() - static_cast<size_t>(limit));
  result.insert(at, L" ... ");
  return result;
}

uint64_t ProgressPercent(uint64_t total, uint64_t done) {
  if (total == kProgressUnset)
    return 0;
  return total == 0 ? done * 100 : done * 100 / total;
}

UString ProgressTitle(bool paused, const UString &pausedWord, uint64_t percent,
                      const UString &title) {
  UString text;
  if (paused)
    text += pausedWord + L" ";
  if (percent != kProgressUnset)
    text += std::to_wstring(percent) + L"%";
  return text + L" " + title;
}

UString CurrentItemText(const UString &path, bool isFolder, int limit) {
  UString first = path;
  UString second;
  if (!isFolder) {
    const size_t slash = path.rfind(L'/');
    first = slash == UString::npos ? UString() : path.substr(0, slash + 1);
    second = slash == UString::npos ? path : path.substr(slash + 1);
  }
  return ShortenMiddle(first, limit) + ShortenMiddle(second, limit);
}

