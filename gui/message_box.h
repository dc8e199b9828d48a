// Message boxes, shown on the GUI thread on behalf of any thread.
#pragma once

#include <cstdint>

#include "common/strings.h"

class wxWindow;

// Shows a modal message box and returns the id of the button pressed
// (wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO). style holds toolkit style bits;
// without an icon bit it gets the question icon when it has wxYES, else the
// information icon.
int ShowMessageBox(wxWindow *parent, const UString &text, const UString &caption, int32_t style);
// An error box captioned "7-Rod" with an OK button.
void ShowStubError(const UString &text);

// The style actually used for a requested style.
int32_t EffectiveMessageBoxStyle(int32_t style);
// Shows the box; GUI thread only (the request channel calls it).
int ExecuteMessageBox(wxWindow *parent, const UString &text, const UString &caption,
                      int32_t style);
