#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/run_window.h"
#include "collect/run_view.h"

// A window as the RunView of a run on the worker thread. Every call from the worker
// reaches the window as a queued call, so the worker never waits for the GUI thread; calls made
// on the GUI thread itself (Export) act at once. The selectors are mirrored in atomics that the
// window keeps current, so the worker reads them afresh without touching a widget.
class WindowRunView : public RunView {
public:
    explicit WindowRunView(RunWindow& window);

    // Kept current by the window on every change of the selectors.
    void mirrorCategoryItem(int item) { m_categoryItem.store(item); }
    void mirrorDataNumberItem(int item) { m_dataNumberItem.store(item); }

    // A list of categories in progress: the run's category in place of the selector's (0: the
    // selector's), its place in the list shown beside the percent, and the messages kept for one
    // summary instead of a box each. Set by the worker between runs.
    void runListCategory(int category, int index, int count);
    void endList();
    std::vector<std::string> takeKeptMessages();

    void setStartCaption(const std::string& caption) override;
    void setRunningDisplay(bool running) override;
    void setProgressPosition(int position) override;
    int progressPosition() override;
    void setCountLabel(const std::string& text) override;
    void setPercentLabel(const std::string& text) override;
    void showMessage(const std::string& text) override;
    void pump() override;
    int categoryItem() override;
    int dataNumberItem() override;
    void ensureRowVisible(int row) override;
    void refreshList() override;
    std::string chooseFolder() override;
    void setOutputPath(const std::string& path) override;

private:
    bool onGuiThread() const;
    // The percent label: the percent, the time left during a run, the place in a list.
    void showPercent();
    template <typename F>
    void onWindow(F&& action);

    RunWindow& m_window;
    std::atomic<int> m_categoryItem{1};
    std::atomic<int> m_dataNumberItem{1};
    std::atomic<int> m_position{0};
    std::atomic<int> m_listCategory{0};
    std::atomic<int> m_listIndex{0};
    std::atomic<int> m_listCount{0};
    // When the running display came on (worker); the time left is reckoned from it.
    std::atomic<std::int64_t> m_startedNs{0};
    std::string m_bareCount;    // worker: the count label
    std::string m_barePercent;  // worker: the percent label without the time left
    std::string m_timeLeft;     // worker: "剩余 m:ss" of the last count, during a run
    std::mutex m_keptMutex;
    std::vector<std::string> m_kept;
};
