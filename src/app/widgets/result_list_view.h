#pragma once

#include <QTableView>

class ResultTableModel;

// The result list: a report-style table over a ResultTableModel.
class ResultListView : public QTableView {
    Q_OBJECT

public:
    ResultListView(ResultTableModel* model, QWidget* parent);

    // ListView.AddColumn: caption, width in pixels, caption alignment.
    void addColumn(const QString& caption, int width, Qt::Alignment alignment);
    // ListView.EnsureVisible: scrolls the 1-based row into view; rows the model has not taken in yet
    // wait for its next sync.
    void ensureRowVisible(int row);

private:
    void scrollToPending();

    ResultTableModel* m_model;
    int m_pendingRow = 0;
};
