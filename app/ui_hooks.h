// What the run sequence needs from the graphical and console front ends.
#pragma once

class wxWindow;

constexpr int kRequestCommandIdForApp = 100;

void RecordGuiThreadForApp();
void SetDefaultRequestWindowForApp(wxWindow *window);
void CompleteGuiRequest(int slot);
void SetPasswordDialogDisabled(bool disabled);
void SetPasswordPromptEnabled(bool enabled);
