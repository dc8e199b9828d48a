/*
 * Defines the single mutex that console code shares between threads.
 */
#include "console/console_lock.h"

std::mutex ConsoleLock;
