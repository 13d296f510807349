#pragma once

#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// One request as the market answered it.
struct SampleRequest {
    std::string target;     // path and query as the request line carried them
    int status = 0;         // the status line sent (a reset or truncated answer still sent 200)
    std::size_t bytes = 0;  // body bytes sent
    std::string fault;      // "error", "reset", "silence", "truncate", "garbage" or "-"
};

// The requests served, kept in memory and, when a file is given, written one line each as
// "target<TAB>status<TAB>bytes<TAB>fault" and flushed at once, so a run can be followed live.
class RequestLog {
public:
    bool open(const std::string& path);
    void add(SampleRequest request);
    std::vector<SampleRequest> entries() const;

private:
    mutable std::mutex m_mutex;
    std::ofstream m_file;
    std::vector<SampleRequest> m_entries;
};
