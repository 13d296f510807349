#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "collect/run_view.h"

// A RunView that records every call in order and answers from a script, so a run or an
// export can be driven and checked without a window. Safe to use from a worker thread.
//
// Each call is recorded as one text: "setStartCaption(运 行)", "setRunningDisplay(1)",
// "setProgressPosition(1)", "progressPosition()=1", "setCountLabel([1/3])",
// "setPercentLabel(已完成：1%)", "showMessage(...)", "pump()", "categoryItem()=2",
// "dataNumberItem()=1", "ensureRowVisible(3)", "refreshList()", "chooseFolder()=/tmp/x",
// "setOutputPath(/tmp/x/主营业务.txt)".
class RecordingRunView : public RunView {
public:
    RecordingRunView() = default;

    // --- script ---
    void setCategoryItem(int item);
    void setDataNumberItem(int item);
    // Successive answers to categoryItem() / dataNumberItem(); the last one repeats.
    void scriptCategoryItems(std::vector<int> items);
    void scriptDataNumberItems(std::vector<int> items);
    void setFolder(std::string folder);  // what chooseFolder() answers; empty: cancelled
    // Called at every pump() with its 1-based number, outside the recorder's lock.
    void setPumpHook(std::function<void(int pumpNumber)> hook);
    // Sets `stop` at the n-th pump (1-based): a stop arrives between two stocks.
    void stopAtPump(int pumpNumber);
    // Recording every call of a run over thousands of stocks is not always wanted.
    void setRecordCalls(bool record);

    // A stop flag tests may hand to a CollectionRun.
    std::atomic<bool> stop{false};

    // --- what was recorded ---
    std::vector<std::string> calls() const;
    // The arguments (or answers) of the calls named `name`, in order: callsNamed("showMessage").
    std::vector<std::string> callsNamed(std::string_view name) const;
    std::vector<std::string> messages() const;
    std::string startCaption() const;
    bool runningDisplay() const;
    std::string countLabel() const;
    std::string percentLabel() const;
    std::string outputPath() const;
    int position() const;
    int pumpCount() const;
    void clearCalls();

    // --- RunView ---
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
    void record(std::string call);  // the caller holds m_mutex
    static int nextAnswer(std::vector<int>& script, size_t& next);

    mutable std::mutex m_mutex;
    bool m_recordCalls = true;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_messages;
    std::vector<int> m_categoryItems{1};  // the selector starts on item 1
    size_t m_nextCategory = 0;
    std::vector<int> m_dataNumberItems{1};
    size_t m_nextDataNumber = 0;
    std::string m_folder;
    std::function<void(int)> m_pumpHook;
    int m_stopAtPump = -1;
    int m_pumps = 0;
    std::string m_startCaption;
    bool m_running = false;
    int m_position = 0;
    std::string m_countLabel;
    std::string m_percentLabel;
    std::string m_outputPath;
};
