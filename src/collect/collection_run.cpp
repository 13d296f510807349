#include "collect/collection_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

CollectionRun::CollectionRun(RunView& runView, ResultList& resultList, StockSource& stockSource,
                             const Settings& runSettings, const std::atomic<bool>* stop)
    : view(runView), results(resultList), source(stockSource), settings(runSettings), m_stop(stop) {}

bool CollectionRun::stopRequested() const {
    return m_stop != nullptr && m_stop->load(std::memory_order_relaxed);
}

bool CollectionRun::pause(int ms) {
    // Short slices keep the wait interruptible by a flag that nobody signals.
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    while (!stopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
    }
    return false;
}

bool CollectionRun::pump() {
    view.pump();
    return !stopRequested();
}

namespace {

constexpr unsigned char kFetched = 1;
constexpr unsigned char kFromStore = 2;
constexpr unsigned char kFailed = 4;

// Which count a stock's marks put it in: failed over fetched over from the store.
int* CountOf(RunCounts& counts, unsigned char marks) {
    if (marks & kFailed) return &counts.failed;
    if (marks & kFetched) return &counts.fetched;
    if (marks & kFromStore) return &counts.fromStore;
    return nullptr;
}

}  // namespace

void CollectionRun::tallyStock(const std::string& code, SourceStatus status, bool fromStore) {
    unsigned char& marks = m_stockMarks[code];
    if (int* before = CountOf(counts, marks)) --*before;
    marks |= status == SourceStatus::Failed || status == SourceStatus::Unrecognised ? kFailed
             : fromStore                                                            ? kFromStore
                                                                                    : kFetched;
    ++*CountOf(counts, marks);
}

void CollectionRun::resetCounts() {
    counts = RunCounts{};
    m_stockMarks.clear();
}
