#include "app/changes_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/stock_history_view.h"
#include "collect/recent_changes_run.h"
#include "store/durable_store.h"
#include "web/gbk_codec.h"
#include "web/printable_text.h"

namespace {

enum Column { Day, Code, Name, Change, Columns };
constexpr int kKindRole = Qt::UserRole + 1;

QString FromGbk(const std::string& gbk) {
    return QString::fromStdString(PrintableText(GbkToUtf8(gbk)));
}

}  // namespace

ChangesView::ChangesView(StoreReading reading, QWidget* parent) : QDialog(parent), m_reading(std::move(reading)) {
    setObjectName(QStringLiteral("ChangesView"));
    setWindowTitle(QStringLiteral("近期变化"));
    setAccessibleName(windowTitle());
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("ChangesFilter"));
    m_filter->setPlaceholderText(QStringLiteral("按代码或名称筛选"));
    m_filter->setAccessibleName(m_filter->placeholderText());
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, this, &ChangesView::applyFilter);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("ChangesNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_table = new QTableWidget(0, Columns, this);
    m_table->setObjectName(QStringLiteral("ChangesTable"));
    m_table->setAccessibleName(QStringLiteral("近期变化"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("日期"), QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("变化")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openHistory(row); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_note);
    layout->addWidget(m_table);
    resize(760, 460);
}

void ChangesView::refresh() {
    m_table->setRowCount(0);
    Settings settings;
    QString error;
    const std::unique_ptr<DurableStore> store = m_reading.open(settings, error);
    if (!store) {
        m_note->setText(error);
        return;
    }
    const StoredChanges found = ChangesFromStore(*store, ChangeOptions{m_reading.today(), settings.changeDays});
    const std::vector<RecentChangeLine> lines =
        found.holdsValues ? RecentChangeLines(found.changes) : std::vector<RecentChangeLine>{};
    const std::string none = NoChangesText(found, settings.changeDays, {}, lines.size());
    m_note->setText(QString::fromStdString(none));
    m_note->setVisible(!none.empty());
    m_table->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const RecentChangeLine& line = lines[static_cast<size_t>(r)];
        auto* day = new QTableWidgetItem(QString::fromStdString(line.change->day));
        day->setData(kKindRole, static_cast<int>(line.change->kind));
        m_table->setItem(r, Day, day);
        m_table->setItem(r, Code, new QTableWidgetItem(QString::fromStdString(line.stock->stock.code)));
        m_table->setItem(r, Name, new QTableWidgetItem(FromGbk(line.stock->stock.name)));
        m_table->setItem(r, Change,
                         new QTableWidgetItem(QString::fromUtf8(ChangeKindLabel(line.change->kind)) + QLatin1Char(' ') +
                                              FromGbk(line.change->text)));
    }
    m_table->resizeColumnsToContents();
    applyFilter();
}

void ChangesView::applyFilter() {
    const QString filter = m_filter->text().trimmed();
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const bool shown = filter.isEmpty() || m_table->item(r, Code)->text().contains(filter, Qt::CaseInsensitive) ||
                           m_table->item(r, Name)->text().contains(filter, Qt::CaseInsensitive);
        m_table->setRowHidden(r, !shown);
    }
}

void ChangesView::openHistory(int row) {
    if (row < 0 || row >= m_table->rowCount()) return;
    const QString code = m_table->item(row, Code)->text();
    const QString name = m_table->item(row, Name)->text();
    const auto kind = static_cast<ChangeKind>(m_table->item(row, Day)->data(kKindRole).toInt());
    Settings settings;
    QString error;
    const std::unique_ptr<DurableStore> store = m_reading.open(settings, error);
    if (!store) {
        m_note->setText(error);
        m_note->show();
        return;
    }
    if (!m_history) m_history = new StockHistoryView(this);
    m_history->showHistory(code, name, kind, StockKindHistory(*store, code.toStdString(), kind));
    m_history->show();
    m_history->raise();
}
