// The console lock: serialises the console callback's reports, progress
// drawing and prompts when the engine calls them from its own thread.
#pragma once

#include <mutex>

extern std::mutex ConsoleLock;
