// Usage: store_kill_child STORE_FILE COMMITTED UNCOMMITTED
// Records COMMITTED stocks of category 2 in a run, each committed, then UNCOMMITTED more that
// wait for the next commit, and ends at once without closing the store or finishing the run.
#include <cstdlib>
#include <iostream>
#include <string>

#include "store/durable_store.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(argv[1]);
    if (!opened) {
        std::cerr << opened.error().message << "\n";
        return 2;
    }
    std::unique_ptr<DurableStore> store = std::move(*opened);
    const StoreTime now{std::chrono::seconds(1'700'000'000)};
    const Expected<std::int64_t> begun = store->beginRun(2, "current", now);
    if (!begun) return 3;
    const std::int64_t run = *begun;
    const int committed = std::atoi(argv[2]);
    const int uncommitted = std::atoi(argv[3]);
    auto record = [&](int i) {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", i);
        StoredStock stock{
            code, SourceStatus::Ok, std::string("text ") + code, {{"", "0", code, "2", "text", "0.000"}}, now};
        store->recordStock(2, 1, stock);
        store->updateRun(run, RunCounts{i + 1, 0, 0, 0});
    };
    store->setCommitInterval(std::chrono::milliseconds(0));
    for (int i = 0; i < committed; ++i) record(i);
    store->setCommitInterval(std::chrono::hours(1));
    for (int i = committed; i < committed + uncommitted; ++i) record(i);
    std::_Exit(0);  // no destructor runs: the store is left as a kill leaves it
}
