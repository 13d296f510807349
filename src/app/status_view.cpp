#include "app/status_view.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "collect/tonight_status.h"
#include "export/tdx_watch_list.h"
#include "store/durable_store.h"

namespace {

constexpr int kStatusRuns = 10;  // as `status` shows by default

}  // namespace

StatusView::StatusView(StoreReading reading, QWidget* parent) : QDialog(parent), m_reading(std::move(reading)) {
    setObjectName(QStringLiteral("StatusView"));
    setWindowTitle(QStringLiteral("数据状况"));
    setAccessibleName(windowTitle());
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("StatusText"));
    m_text->setAccessibleName(QStringLiteral("数据状况"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The report lines its columns up with spaces.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_text->setFont(fixed);
    m_refresh = new QPushButton(QStringLiteral("刷新"), this);
    m_refresh->setObjectName(QStringLiteral("StatusRefresh"));
    m_refresh->setAccessibleName(m_refresh->text());
    connect(m_refresh, &QPushButton::clicked, this, &StatusView::refresh);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_refresh, 0, Qt::AlignRight);
    resize(760, 460);
}

void StatusView::refresh() {
    Settings settings;
    QString error;
    const std::unique_ptr<DurableStore> store = m_reading.open(settings, error);
    if (!store) {
        m_text->setPlainText(error);
        return;
    }
    std::vector<std::string> watchMessages;  // a run says them
    m_text->setPlainText(QString::fromStdString(
        StatusReport(*store, settings, kStatusRuns, StoreNow(m_reading.hooks), WatchFirstOf(settings, watchMessages))));
}

QString StatusView::text() const {
    return m_text->toPlainText();
}
