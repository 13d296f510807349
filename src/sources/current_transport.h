#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "config/settings.h"
#include "config/transport.h"
#include "sources/eastmoney_source.h"
#include "sources/ths_source.h"

// What a CurrentTransport needs from the run around it.
struct CurrentTransportHooks {
    // Shows the user why the sources failed or why the run was stopped (UTF-8).
    std::function<void(const std::string&)> notify;
    // The category being run (1 to 8), asked once at the first request.
    std::function<int()> category;
    std::string today;       // "2026-12-22"; empty for the market's newest trading day
    int timeoutSeconds = 0;  // per phase of a request, as HttpRequest takes it
};

// Answers the retired request forms of the collectors (the quote list, the data-API list, the
// THS company and concept pages, the F10 shareholder research) from today's endpoints, in
// the very shapes the collectors read. One transport serves one run: the whole-market
// reports it fetches are kept until it ends. When a source fails for good it tells the user,
// raises the stop flag and answers every later request as failed, without asking again.
class CurrentTransport : public Transport {
public:
    CurrentTransport(const Settings& settings, std::atomic<bool>* stop, CurrentTransportHooks hooks);

    FetchResult get(const std::string& url) override;

    // Requests sent to the sites so far.
    int requestCount() const;
    // Why the run was stopped by the sources; empty while they serve.
    const std::string& stopReason() const { return m_stopReason; }

private:
    FetchResult answer(const SourceAnswer& answer);
    void giveUp(const std::string& message);
    int category();

    std::atomic<bool>* m_stop;
    CurrentTransportHooks m_hooks;
    EastMoneySource m_eastMoney;
    ThsSource m_ths;
    int m_category = -1;
    std::string m_stopReason;
};

// The query value of `name` in `url`, percent-decoded; empty when absent.
std::string QueryValue(const std::string& url, const std::string& name);
