#include "app/stock_history_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/holder_count_chart.h"
#include "collect/recent_changes.h"

StockHistoryView::StockHistoryView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StockHistoryView"));
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("HistoryTable"));
    m_table->setAccessibleName(QStringLiteral("历史记录"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("首次"), QStringLiteral("最后"), QStringLiteral("内容")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_chart = new HolderCountChart(this);
    m_chart->setObjectName(QStringLiteral("HolderCountChart"));
    m_chart->setAccessibleName(QStringLiteral("股东户数走势"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_table);
    layout->addWidget(m_chart);
    resize(640, 420);
}

void StockHistoryView::showHistory(const QString& code, const QString& name, ChangeKind kind,
                                   const std::vector<KindHistoryLine>& lines) {
    const QString title = QStringLiteral("%1 %2 · %3").arg(code, name, QString::fromUtf8(ChangeKindLabel(kind)));
    setWindowTitle(title);
    setAccessibleName(title);
    m_heading->setText(QStringLiteral("%1：共 %2 条记录").arg(title).arg(lines.size()));
    m_table->setRowCount(static_cast<int>(lines.size()));
    std::vector<HolderCountChart::Point> points;
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const KindHistoryLine& line = lines[static_cast<size_t>(r)];
        m_table->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(line.firstSeen)));
        m_table->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(line.lastSeen)));
        m_table->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(line.text)));
        if (line.holderCount) {
            const std::string& label = line.periodEnd.empty() ? line.firstSeen : line.periodEnd;
            points.push_back({QString::fromStdString(label), *line.holderCount});
        }
    }
    m_table->resizeColumnsToContents();
    m_chart->setPoints(points);
    m_chart->setVisible(kind == ChangeKind::HolderCount);
}
