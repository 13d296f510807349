#pragma once

#include <QDialog>

#include "app/store_reading.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class StockHistoryView;

// 「近期变化」: what `changes` lists, newest first, with a field that keeps the lines of a code or
// a name. A double-click opens the stock's history of that change's kind.
class ChangesView : public QDialog {
    Q_OBJECT

public:
    ChangesView(StoreReading reading, QWidget* parent);

    void refresh();
    void openHistory(int row);

    QTableWidget* table() const { return m_table; }
    QLineEdit* filterField() const { return m_filter; }
    QLabel* noteLabel() const { return m_note; }
    StockHistoryView* historyView() const { return m_history; }

private:
    void applyFilter();

    StoreReading m_reading;
    QLineEdit* m_filter = nullptr;
    QLabel* m_note = nullptr;
    QTableWidget* m_table = nullptr;
    StockHistoryView* m_history = nullptr;
};
