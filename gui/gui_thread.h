// Identity of the GUI thread: every toolkit call must be made on it.
#pragma once

// Records the calling thread as the GUI thread (done once at start-up).
void RecordGuiThread();
// True on the recorded GUI thread; before one is recorded, on the
// toolkit's main thread.
bool IsGuiThread();
// Ends the process at once when called off the GUI thread: a toolkit call
// from another thread is a programming error that must not go unnoticed.
void VerifyGuiThread();
