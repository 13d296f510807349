#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sources/current/paced_get.h"
#include "sources/stock_source.h"

// THS's company and concept pages, fetched slowly; 401, 403, 429 and a verification page
// are bans: the same page is asked again after a pause that doubles with every ban in a row.
class ThsClient {
public:
    ThsClient(const Settings& settings, const std::atomic<bool>* stop);

    Sourced<std::string> mainBusiness(const std::string& code);
    Sourced<std::vector<std::string>> concepts(const std::string& code);

    std::string pageUrl(const std::string& code, const char* page) const;
    int requestCount() const { return m_get.requestCount(); }

private:
    // The page's bytes when Ok; otherwise why not.
    Sourced<std::string> fetch(const std::string& url);

    std::string m_base;
    int m_banPauseMs;
    int m_banLimit;
    int m_bans = 0;
    std::string m_fatal;  // once THS is given up, every later ask is answered with this
    PacedGet m_get;
};
