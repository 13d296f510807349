#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sources/current/paced_get.h"

// Which site answered: each speaks its own envelope.
enum class Site { Datacenter, Push2, Ths };

// What an answer means for the one who asked, by cause.
enum class Cause {
    Ok,
    NoData,         // the datacenter has no rows for this filter (9201)
    Backoff,        // busy or rate limited: wait, doubling, and ask again
    ChangedReport,  // the report or a column is gone (9501): the site has changed
    Ban,            // the site turned this address away
    Unreachable,    // refused, no such host, TLS failed: the network, not the site
    Failed,         // anything else: a malformed or unexpected answer
    Stopped,
};

struct Verdict {
    Cause cause = Cause::Failed;
    std::string detail;               // UTF-8: the HTTP status, code and message, or the transport error
    nlohmann::ordered_json envelope;  // the parsed JSON when it was read
};

// The one classifier of every answer of today's sites.
Verdict Classify(Site site, const Answer& answer);

// Names a cause for the probe's table and the logs.
const char* CauseName(Cause cause);
