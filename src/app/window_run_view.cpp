#include "app/window_run_view.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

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
    onWindow([w = &m_window, running] { w->setRunningDisplay(running); });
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
    onWindow([w = &m_window, t = Text(PrintableText(text))] { w->setCountText(t); });
}

void WindowRunView::setPercentLabel(const std::string& text) {
    onWindow([w = &m_window, t = Text(PrintableText(text))] { w->setPercentText(t); });
}

void WindowRunView::showMessage(const std::string& text) {
    // Queued from the worker: the box is modal on the GUI thread, and the worker goes on. The
    // text may carry a server's words, which must not reach the box as control characters.
    onWindow([w = &m_window, t = Text(PrintableText(text, LineBreaks::Keep))] { w->showMessage(t); });
}

void WindowRunView::pump() {}

int WindowRunView::categoryItem() {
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
