#pragma once

#include <atomic>

// While it lives, Ctrl-C and a termination request (SIGINT/SIGTERM; on Windows Ctrl-C,
// Ctrl-Break and closing the console) raise both flags; a second one of the same kind ends
// the process the ordinary way, in case the run does not come to a stop. One at a time.
class StopSignals {
public:
    StopSignals(std::atomic<bool>& stop, std::atomic<bool>& signalled);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};
