#include "cli/console_run_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "collect/run_pace.h"
#include "web/printable_text.h"
#include "web/saturating_number.h"

namespace {

constexpr size_t kMaxLabelBytes = 256;

}  // namespace

ConsoleRunView::ConsoleRunView(std::ostream& out, std::ostream& err, Progress progress, int category, int dataNumber,
                               std::string folder)
    : m_out(out),
      m_err(err),
      m_progress(progress),
      m_category(category),
      m_dataNumber(dataNumber),
      m_folder(std::move(folder)) {}

void ConsoleRunView::setStartCaption(const std::string&) {}

void ConsoleRunView::setRunningDisplay(bool running) {
    if (running && !m_running && m_started == std::chrono::steady_clock::time_point{}) {
        m_started = std::chrono::steady_clock::now();
    }
    if (!running && m_running) endLiveLine();
    m_running = running;
}

void ConsoleRunView::setProgressPosition(int position) {
    m_position = std::clamp(position, 0, 100);
}

int ConsoleRunView::progressPosition() {
    return m_position;
}

// Labels and messages may carry text from a server, which must not steer the terminal; a label
// is redrawn ten times a second, so a long one is cut.
void ConsoleRunView::setCountLabel(const std::string& text) {
    m_countLabel = PrintableText(std::string_view(text).substr(0, kMaxLabelBytes));
}

void ConsoleRunView::setPercentLabel(const std::string& text) {
    m_percentLabel = PrintableText(std::string_view(text).substr(0, kMaxLabelBytes));
    showProgress(false);
}

void ConsoleRunView::showMessage(const std::string& text) {
    endLiveLine();
    // One message a line, so that no server text can break or steer the lines; only the export's
    // "数据导出完成！" keeps the file's path on a line of its own under it, as the window shows it.
    constexpr std::string_view kExported = "数据导出完成！\n";
    if (text.starts_with(kExported)) {
        m_out << kExported << PrintableText(text.substr(kExported.size())) << '\n' << std::flush;
        return;
    }
    m_out << PrintableText(text) << '\n' << std::flush;
}

void ConsoleRunView::pump() {}

int ConsoleRunView::categoryItem() {
    return m_category;
}

int ConsoleRunView::dataNumberItem() {
    return m_dataNumber;
}

void ConsoleRunView::ensureRowVisible(int) {}

void ConsoleRunView::refreshList() {}

std::string ConsoleRunView::chooseFolder() {
    return m_folder;
}

void ConsoleRunView::setOutputPath(const std::string&) {}

std::string ConsoleRunView::ProgressText(const std::string& countLabel, const std::string& percentLabel,
                                         double elapsedSeconds) {
    const std::string text = countLabel + " " + percentLabel;
    const RunPace pace = PaceOf(countLabel, elapsedSeconds);
    if (!pace.known) return text + "  -- 只/秒  " + TimeLeftText(pace);
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.1f", pace.rate);
    return text + "  " + rateText + " 只/秒  " + TimeLeftText(pace);
}

void ConsoleRunView::showProgress(bool final) {
    if (m_progress == Progress::None) return;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - m_started).count();
    if (m_progress == Progress::Lines) {
        const int step = m_position / 5;
        if (step <= m_lastStep) return;
        m_lastStep = step;
        m_err << ProgressText(m_countLabel, m_percentLabel, elapsed) << '\n' << std::flush;
        return;
    }
    // A terminal redraws slowly; ten frames a second are enough to watch.
    if (!final && m_liveLineOpen && now - m_lastDrawn < std::chrono::milliseconds(100)) return;
    m_lastDrawn = now;
    constexpr int kWidth = 30;
    const int filled = m_position * kWidth / 100;
    m_err << "\r[" << std::string(static_cast<size_t>(filled), '#')
          << std::string(static_cast<size_t>(kWidth - filled), '-') << "] "
          << ProgressText(m_countLabel, m_percentLabel, elapsed) << "\x1b[K" << std::flush;
    m_liveLineOpen = true;
}

void ConsoleRunView::endLiveLine() {
    if (!m_liveLineOpen) return;
    showProgress(true);
    m_err << '\n' << std::flush;
    m_liveLineOpen = false;
}
