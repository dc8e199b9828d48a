/*
 * Redraws one status line in place, writing as little as possible. Print passes through
 * successively costlier checks (elapsed time, unchanged state, unchanged percent text, unchanged
 * full text) before it erases the old line and writes the new one. printed_ holds exactly what is
 * on screen; ClosePrint empties it, which makes the next Print draw without waiting.
 */
#include "console/progress_line.h"

#include <algorithm>

#include "console/console_out_stream.h"
#include "extract/file_names.h"

namespace {

// Pads to four characters so that the text after it does not shift: 1 of 20 gives "  5%", and
// 5242880 bytes with an unknown total give "  5M".
AString PercentField(uint64_t completed, uint64_t total) {
  AString s;
  if (total == CProgressLine::kUnknownTotal) {
    s = std::to_string(completed >> 20) + "M";
  } else {
    // 128-bit product: no overflow for any 64-bit amount.
    const uint64_t percent =
        total == 0 ? 0
                   : static_cast<uint64_t>(static_cast<unsigned __int128>(completed) * 100 / total);
    s = std::to_string(percent) + "%";
  }
  if (s.size() < 4)
    s.insert(0, 4 - s.size(), ' ');
  return s;
}

}  // namespace

// Appends " " and the name; a name that does not fit loses characters in
// its middle (marked " . "), in steps of an eighth, or is left out.
void CProgressLine::AppendName(AString &text) const {
  text += ' ';
  AString name = WideToNarrow(FileName);
  std::replace(name.begin(), name.end(), '\n', ' ');
  if (text.size() + name.size() <= MaxLen) {
    text += name;
    return;
  }
  const size_t len = name.size();
  // n is the length still kept and c the next piece to drop from its middle. With "  5% " already
  // in text and an 80-character name, c is 10 and cut 35: 35 characters, " . " and the last 35
  // make 73, and 5 + 73 fits into 79.
  for (size_t n = len; n > 0;) {
    const size_t c = std::max<size_t>(n / 8, 1);
    const size_t cut = (n - c) / 2;
    const size_t removed = len - n + c;
    if (text.size() + (len - removed) + 3 <= MaxLen) {
      // n equals c only at n = 1, when nothing of the name would remain.
      if (n != c)
        text += name.substr(0, cut) + " . " + name.substr(cut + removed);
      return;
    }
    n -= c;
  }
}

void CProgressLine::Print() {
  if (!Stream)
    return;
  const uint32_t now = TickStep != 0 ? TickClock() : 0;
  // The state counts as the same only while its line is on screen.
  bool sameState = false;
  if (!printed_.empty()) {
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFFB to 5 is 10 ms.
    if (TickStep != 0 && now - prevTick_ < TickStep)
      return;
    sameState = Command == printedCommand_ && FileName == printedName_ && Files == printedFiles_;
    if (sameState && Total == printedTotal_ && Completed == printedCompleted_)
      return;
  }

  AString text = PercentField(Completed, Total);
  if (sameState && text == printedPercents_)
    return;
  printedPercents_ = text;

  if (Files != 0)
    text += " " + std::to_string(Files);
  if (!Command.empty())
    text += " " + Command;
  if (!FileName.empty() && text.size() < MaxLen)
    AppendName(text);

  if (text != printed_) {
    // The old line is erased first, or a shorter text would leave its tail visible.
    ClosePrint(false);
    Stream->Print(text);
    if (NeedFlush)
      Stream->Flush();
    printed_ = text;
  }

  printedCompleted_ = Completed;
  printedTotal_ = Total;
  printedFiles_ = Files;
  printedCommand_ = Command;
  printedName_ = FileName;
  if (TickStep != 0)
    prevTick_ = now;
}

void CProgressLine::ClosePrint(bool needFlush) {
  if (!Stream)
    return;
  if (!printed_.empty()) {
    const size_t len = printed_.size();
    // The spaces blank the text, and the second run of backspaces returns the cursor to where the
    // line began.
    AString erase(len, '\b');
    erase.append(len, ' ');
    erase.append(len, '\b');
    Stream->Print(erase);
    printed_.clear();
  }
  if (needFlush)
    Stream->Flush();
}
