#pragma once

#include <atomic>
#include <string>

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
    template <typename F>
    void onWindow(F&& action);

    RunWindow& m_window;
    std::atomic<int> m_categoryItem{1};
    std::atomic<int> m_dataNumberItem{1};
    std::atomic<int> m_position{0};
};
