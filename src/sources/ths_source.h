#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "config/settings.h"
#include "config/transport.h"
#include "config/paced_fetcher.h"

// The THS side of today's sources: the company and concept pages themselves, fetched slowly,
// read by their present structure and handed on in the shape the collectors read (GBK).
class ThsSource {
public:
    enum class Page { Company, Concept };
    // `stopRun` ends the run with a message for the user once THS keeps turning us away.
    ThsSource(const Settings& settings, const std::atomic<bool>* stop, std::function<void(const std::string&)> stopRun,
              int timeoutSeconds = 0);

    FetchResult get(const std::string& url, Page page);
    int requestCount() const { return m_fetcher.requestCount(); }
    int bansInARow() const { return m_bans; }

private:
    PacedFetcher m_fetcher;
    int m_banPauseMs;
    int m_banLimit;
    std::function<void(const std::string&)> m_stopRun;
    int m_bans = 0;
};
