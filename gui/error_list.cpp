#include "gui/error_list.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/window.h>

namespace {

// Room a message box needs besides its text: title bar, icon margin, the
// button row and the window manager's panels.
constexpr int kBoxChromePixels = 220;
constexpr size_t kFewestLines = 5;

void SplitLines(const UString &text, std::vector<UString> &lines) {
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    lines.push_back(text.substr(start, end == UString::npos ? UString::npos : end - start));
    if (end == UString::npos)
      return;
    start = end + 1;
  }
}

}  // namespace

UString FitErrorLines(const std::vector<UString> &texts, size_t maxLines) {
  std::vector<UString> lines;
  for (const UString &text : texts)
    SplitLines(text, lines);
  maxLines = std::max<size_t>(maxLines, 2);
  UString out;
  if (lines.size() <= maxLines) {
    for (size_t i = 0; i < lines.size(); i++)
      out += (i ? L"\n" : L"") + lines[i];
    return out;
  }
  const size_t kept = maxLines - 1;
  for (size_t i = 0; i < kept; i++)
    out += lines[i] + L"\n";
  return out + L"... and " + std::to_wstring(lines.size() - kept) + L" more";
}

size_t ScreenfulOfLines(wxWindow *window) {
  int height = 0;
  const int displayIndex = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  const wxDisplay display(displayIndex == wxNOT_FOUND ? 0u : static_cast<unsigned>(displayIndex));
  height = display.GetClientArea().GetHeight();
  if (height <= 0)
    height = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
  // Message boxes use the default font; lines are spaced a little wider than the font is tall.
  int charHeight = window ? window->GetCharHeight() : 0;
  if (charHeight <= 0)
    charHeight = 17;
  const int lineHeight = charHeight + charHeight / 3;
  const int lines = (height - kBoxChromePixels) / lineHeight;
  return std::max<size_t>(kFewestLines, lines > 0 ? static_cast<size_t>(lines) : 0);
}
