#include "app/widgets/result_list_view.h"

#include <QHeaderView>

#include "app/widgets/result_table_model.h"

ResultListView::ResultListView(ResultTableModel* model, QWidget* parent) : QTableView(parent), m_model(model) {
    setModel(model);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    connect(m_model, &ResultTableModel::synced, this, &ResultListView::scrollToPending);
}

void ResultListView::addColumn(const QString& caption, int width, Qt::Alignment alignment) {
    m_model->addColumn(caption, alignment);
    setColumnWidth(m_model->columnCount() - 1, width);
}

void ResultListView::ensureRowVisible(int row) {
    m_pendingRow = row;
    if (row <= m_model->rowCount()) {
        scrollToPending();
    }
}

void ResultListView::scrollToPending() {
    if (m_pendingRow < 1 || m_model->rowCount() == 0) {
        return;
    }
    const int row = qMin(m_pendingRow, m_model->rowCount());
    if (row == m_pendingRow) {
        m_pendingRow = 0;
    }
    // The scroll range follows new rows only at the next layout; the row must be reachable now.
    updateGeometries();
    // Column 1 has no width; aim at the first visible one so the view does not scroll sideways.
    scrollTo(m_model->index(row - 1, qMin(1, m_model->columnCount() - 1)));
}
