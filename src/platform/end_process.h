#pragma once

#include <chrono>

// Ends the process at once with `code`: output flushed, but no destructors and no window
// teardown (Wine without a window manager spends two seconds on each window it takes down;
// the system takes them down with the process at once).
[[noreturn]] void EndProcessNow(int code);

// Ends the process with `code` after `delay` from another thread, whatever this one is doing
// then (waiting on another process, for one).
void EndProcessAfter(int code, std::chrono::milliseconds delay);
