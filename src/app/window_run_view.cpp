#include "app/window_run_view.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

#include "collect/run_pace.h"
#include "web/printable_text.h"

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

WindowRunView::WindowRunView(RunWindow& window) : m_window(window) {}

bool WindowRunView::onGuiThread() const {
    return QThread::currentThread() == m_window.runContext()->thread();
}

template <typename F>
void WindowRunView::onWindow(F&& action) {
    if (onGuiThread()) {
        action();
    } else {
        // Dropped unheard when the window is gone before the call arrives.
        QMetaObject::invokeMethod(m_window.runContext(), std::forward<F>(action), Qt::QueuedConnection);
    }
}

void WindowRunView::setStartCaption(const std::string& caption) {
    onWindow([w = &m_window, text = Text(caption)] { w->setStartCaption(text); });
}

void WindowRunView::setRunningDisplay(bool running) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_startedNs.store(running ? std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() : 0);
    // The display keeps the percent as the last stock left it, without the time left.
    if (!running) {
        m_timeLeft.clear();
        if (!m_barePercent.empty()) showPercent();
    }
    onWindow([w = &m_window, running] { w->setRunningDisplay(running); });
}

void WindowRunView::runListCategory(int category, int index, int count) {
    m_listCategory.store(category);
    m_listIndex.store(index);
    m_listCount.store(count);
}

void WindowRunView::endList() {
    m_listCategory.store(0);
    m_listIndex.store(0);
    m_listCount.store(0);
}

std::vector<std::string> WindowRunView::takeKeptMessages() {
    std::lock_guard lock(m_keptMutex);
    return std::exchange(m_kept, {});
}

void WindowRunView::setProgressPosition(int position) {
    // The bar holds only 0 to 100; what it holds is what reads back.
    const int held = qBound(0, position, 100);
    m_position.store(held);
    onWindow([w = &m_window, held] { w->setProgressValue(held); });
}

int WindowRunView::progressPosition() {
    return m_position.load();
}

void WindowRunView::setCountLabel(const std::string& text) {
    m_bareCount = PrintableText(text);
    m_timeLeft.clear();
    // During a run the percent label says the time left, as the console does; the count label,
    // whose end lies under the bar, keeps to the count.
    if (const std::int64_t started = m_startedNs.load(); started != 0) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const double elapsed =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - started) / 1e9;
        m_timeLeft = TimeLeftText(PaceOf(m_bareCount, elapsed));
    }
    onWindow([w = &m_window, t = Text(m_bareCount)] { w->setCountText(t); });
}

void WindowRunView::setPercentLabel(const std::string& text) {
    m_barePercent = PrintableText(text);
    showPercent();
}

void WindowRunView::showPercent() {
    std::string shown = m_barePercent;
    if (!m_timeLeft.empty()) shown += "  " + m_timeLeft;
    if (const int count = m_listCount.load(); count > 1) {
        shown += "  类别 " + std::to_string(m_listIndex.load()) + "/" + std::to_string(count);
    }
    onWindow([w = &m_window, t = Text(shown)] { w->setPercentText(t); });
}

void WindowRunView::showMessage(const std::string& text) {
    // Queued from the worker: the box is modal on the GUI thread, and the worker goes on. The
    // text may carry a server's words, which must not reach the box as control characters.
    if (m_listCount.load() > 1) {
        std::lock_guard lock(m_keptMutex);
        m_kept.push_back(PrintableText(text, LineBreaks::Keep));
        return;
    }
    onWindow([w = &m_window, t = Text(PrintableText(text, LineBreaks::Keep))] { w->showMessage(t); });
}

void WindowRunView::pump() {}

int WindowRunView::categoryItem() {
    if (const int category = m_listCategory.load(); category != 0) return category;
    return m_categoryItem.load();
}

int WindowRunView::dataNumberItem() {
    return m_dataNumberItem.load();
}

void WindowRunView::ensureRowVisible(int row) {
    onWindow([w = &m_window, row] { w->ensureRowVisible(row); });
}

void WindowRunView::refreshList() {
    onWindow([w = &m_window] { w->refreshList(); });
}

std::string WindowRunView::chooseFolder() {
    // Only Export asks for a folder, and it runs on the GUI thread.
    if (!onGuiThread()) {
        return {};
    }
    return m_window.chooseFolder().toStdString();
}

void WindowRunView::setOutputPath(const std::string& path) {
    onWindow([w = &m_window, t = Text(path)] { w->setOutputPath(t); });
}
