#include "platform/file_size_signal.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

void IgnoreFileSizeSignal() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::optional<std::uintmax_t> FileSizeLimit() {
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return static_cast<std::uintmax_t>(limit.rlim_cur);
    }
#endif
    return std::nullopt;
}
