// Placeholders until the graphical and console front ends land.
#include "app/ui_hooks.h"

void RecordGuiThreadForApp() {}
void SetDefaultRequestWindowForApp(wxWindow *) {}
void CompleteGuiRequest(int) {}
void SetPasswordDialogDisabled(bool) {}
void SetPasswordPromptEnabled(bool) {}
