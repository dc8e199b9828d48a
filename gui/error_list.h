// The error texts the final box shows, cut to what fits on the screen.
#pragma once

#include <cstddef>
#include <vector>

#include "common/strings.h"

// The texts, one after the other (each may hold several lines). When
// there are more than maxLines lines, the first maxLines - 1 are kept and
// the last line says "... and N more", N counting the lines left out.
UString FitErrorLines(const std::vector<UString> &texts, size_t maxLines);

class wxWindow;
// How many lines of text a message box can show with its buttons still on
// the screen (at least a few). GUI thread only; window gives the font.
size_t ScreenfulOfLines(wxWindow *window);
