#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/transport.h"
#include "sources/legacy/shared_objects.h"
#include "sources/stock_source.h"

// The original request forms, byte for byte: the quote list (two requests), the data-API list
// QGQP_LB, the THS company and concept pages, the F10 shareholder research. Bodies are read
// with the original patterns and documents, in the objects the source keeps for its stocks, so
// what a failed request leaves there is what the rows show.
class LegacySource : public StockSource {
public:
    LegacySource(const Settings& settings, Transport& transport);
    // The same over a transport it keeps for as long as it lives.
    LegacySource(const Settings& settings, std::unique_ptr<Transport> transport);

    Sourced<Universe> universe(UniverseKind kind) override;
    Sourced<StockValue> ask(ValueKind kind, const UniverseStock& stock) override;
    Sourced<CostList> costList() override;
    int requestCount() const override { return m_requests; }

private:
    // One per kind, for ask.
    Sourced<std::string> mainBusiness(const UniverseStock& stock);
    Sourced<std::vector<std::string>> concepts(const UniverseStock& stock);
    Sourced<std::vector<Holder>> holders(const UniverseStock& stock);
    Sourced<std::optional<Unlock>> nextUnlock(const UniverseStock& stock);
    Sourced<Holdings> holdings(const UniverseStock& stock);
    Sourced<HolderCount> holderCount(const UniverseStock& stock);
    FetchResult fetch(const std::string& url);
    // The text after "total:" in the quote list; empty when unreadable.
    std::string universeTotal();
    Sourced<Universe> quoteListUniverse();
    // Loads the data-API list into the kept document; the member names of its root in order.
    std::optional<std::vector<std::string>> dataApiNames(const std::string& totalText);
    Sourced<Universe> dataApiUniverse(std::vector<std::string>* recordPaths);
    // Loads the stock's shareholder research into the kept document.
    SourceStatus loadShareholderResearch(const UniverseStock& stock);
    // The answer of one section of the research just loaded.
    template <class T>
    Sourced<T> researchAnswer(SourceStatus loaded, SourceStatus section, T value);

    Settings m_settings;
    std::unique_ptr<Transport> m_ownedTransport;
    Transport& m_transport;
    SharedObjects m_shared;
    int m_requests = 0;
    std::string m_researchUrl;   // of the research last loaded
    std::string m_researchBody;  // its answer as it came, until a section is read from it
};

// The quote-list records of a body (GBK) as stocks: field 1 the market digit ("1" Shanghai,
// "2" Shenzhen), field 2 the code. A Beijing code takes its flag from the code.
Universe QuoteListRecords(const std::string& body, RegexObject& regex);
