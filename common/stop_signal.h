// Termination requests (SIGINT, SIGTERM, SIGHUP) while the stub works. The
// handler only records the signal and wakes a waiter; the run notices it at
// its progress callbacks, stops, removes its directory and then ends as
// killed by that signal, or passes it on to the program it waits for.
#pragma once

// Installs the recording handler. A signal the process was started with
// ignored (nohup, a background job) stays ignored.
void InstallStopSignalHandlers();

// The signal recorded and not yet taken; 0 when none.
int PendingStopSignal();

struct CStopSignal {
  int Number = 0;             // 0: none
  bool FromTerminal = false;  // sent by the terminal to the whole process group
};
// Takes the recorded signal (it is then no longer pending).
CStopSignal TakeStopSignal();

// Readable after a signal has been recorded (for poll); -1 before
// InstallStopSignalHandlers. DrainStopSignalWakeups empties it.
int StopSignalWakeDescriptor();
void DrainStopSignalWakeups();

// For a child process between fork and exec: the signals get their default
// action back (an ignored one stays ignored).
void ResetStopSignalsInChild();

// A stop the run asks of itself, not a signal: the installer turned out
// to be damaged while it was being extracted. The extraction's callbacks
// and waiting prompts stop as for a signal (and waiters are woken), but
// the run then ends with its own message and exit code. Any thread may
// call it.
void RequestRunStop();
// Whether RequestRunStop was called (in this copy of the code).
bool RunStopRequested();
// Also counts a run stop that requested (non-zero) reports: the stub's
// graphical part, linked apart, follows the stub's own.
void FollowRunStop(int (*requested)(void));
// A termination signal recorded or a run stop requested: what the
// extraction's callbacks and the prompts stop at.
bool StopRequested();

// Restores the default action of sig and raises it, so that the process
// ends as killed by it. Does not return.
[[noreturn]] void EndBySignal(int sig);
