#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "collect/run_view.h"

// The RunView of haldrun-cli: messages go to stdout one per line, progress to stderr, and the
// selectors and the folder chooser answer with what the command line gave.
class ConsoleRunView : public RunView {
public:
    enum class Progress {
        None,     // --quiet
        Lines,    // stderr is not a terminal: a line every 5 %
        LiveBar,  // stderr is a terminal: one line redrawn in place
    };

    ConsoleRunView(std::ostream& out, std::ostream& err, Progress progress, int category, int dataNumber,
                   std::string folder);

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

    // "[2700/5400] 已完成：50%  1234.5 只/秒  剩余 0:02": the count label, the percent label,
    // the rate and the time left, from `elapsedSeconds` since the run began.
    static std::string ProgressText(const std::string& countLabel, const std::string& percentLabel,
                                    double elapsedSeconds);

private:
    void showProgress(bool final);
    void endLiveLine();

    std::ostream& m_out;
    std::ostream& m_err;
    Progress m_progress;
    int m_category;
    int m_dataNumber;
    std::string m_folder;

    int m_position = 0;
    std::string m_countLabel;
    std::string m_percentLabel;
    bool m_running = false;
    bool m_liveLineOpen = false;
    int m_lastStep = -1;  // the last 5 % step printed in Lines mode
    std::chrono::steady_clock::time_point m_started{};
    std::chrono::steady_clock::time_point m_lastDrawn{};
};
