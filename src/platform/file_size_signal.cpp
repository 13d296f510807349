#include "platform/file_size_signal.h"

#ifndef _WIN32
#include <csignal>
#endif

void IgnoreFileSizeSignal() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
