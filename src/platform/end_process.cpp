#include "platform/end_process.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

void EndProcessNow(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

void EndProcessAfter(int code, std::chrono::milliseconds delay) {
    std::thread([code, delay] {
        std::this_thread::sleep_for(delay);
        EndProcessNow(code);
    }).detach();
}
