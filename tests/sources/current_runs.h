#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "collect/collection_run.h"
#include "collect/result_store.h"
#include "collect/run_frame.h"
#include "config/settings.h"
#include "sample_market.h"
#include "sources/make_transport.h"
#include "support/recording_run_view.h"

// Whole runs through the transport a sample market's settings file picks.
namespace current_runs {

using Row = ResultStore::Row;

struct RunRecord {
    std::vector<Row> rows;
    std::vector<std::string> messages;
    RunEnd end = RunEnd::None;
    int requests = 0;  // answered by the market
};

// One run of `category` through the transport the market's settings file picks.
inline RunRecord RunCategory(SampleMarket& market, int category, const std::string& extraSettings = {}) {
    const SettingsResult settings = ParseSettings(market.settingsIni() + extraSettings);
    EXPECT_TRUE(settings.ok) << settings.error;
    RecordingRunView view;
    view.setRecordCalls(false);
    view.setCategoryItem(category);
    ResultStore store;
    SharedObjects shared;
    const size_t before = market.requests().size();
    const std::unique_ptr<Transport> transport =
        MakeTransport(settings.settings, &view.stop,
                      {[&view](const std::string& message) { view.showMessage(message); },
                       [&view] { return view.categoryItem(); },
                       {},
                       0});
    CollectionRun run(view, store, *transport, shared, settings.settings, &view.stop);
    DispatchCategory(run);
    RunRecord record;
    record.rows = store.rows(1, store.rowCount());
    record.messages = view.messages();
    record.end = run.end;
    record.requests = static_cast<int>(market.requests().size() - before);
    return record;
}

inline SampleMarketOptions Options(MarketProfile profile, int stocks) {
    SampleMarketOptions options;
    options.profile = profile;
    options.stocks = stocks;
    options.seed = 7;
    return options;
}

}  // namespace current_runs
