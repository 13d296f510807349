#pragma once

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/settings.h"

// One request per source, so that a user with internet sees in a minute which of today's
// endpoints still answer as this program reads them.
struct ProbeLine {
    std::string source;  // "push2 clist", "RPT_LIFT_STAGE", "THS company 600000"
    int status = 0;      // HTTP status; 0 when nothing came
    bool ok = false;
    std::string outcome;  // "ok", "missing fields HOLD_NUM", "ban (HTTP 403)", …
    long long milliseconds = 0;
};

struct ProbeResult {
    std::vector<ProbeLine> lines;
    bool ok() const;
};

// `saveDir` keeps each raw answer (its first MiB) in a file named after the source.
ProbeResult RunProbe(const Settings& settings, const std::atomic<bool>* stop, std::optional<std::string> saveDir,
                     const std::string& today = {});

// The result as a table; the exit code: 0 when every source is ok, 1 otherwise.
int PrintProbe(const ProbeResult& result, std::ostream& out);
