#pragma once

#include <QDialog>
#include <vector>

#include "collect/recent_changes_run.h"

class HolderCountChart;
class QLabel;
class QTableWidget;

// A stock's stored history of one kind: every entry with its first and last day; for the holder
// count also a chart of the periods.
class StockHistoryView : public QDialog {
    Q_OBJECT

public:
    explicit StockHistoryView(QWidget* parent);

    void showHistory(const QString& code, const QString& name, ChangeKind kind,
                     const std::vector<KindHistoryLine>& lines);

    QTableWidget* table() const { return m_table; }
    HolderCountChart* chart() const { return m_chart; }

private:
    QLabel* m_heading = nullptr;
    QTableWidget* m_table = nullptr;
    HolderCountChart* m_chart = nullptr;
};
