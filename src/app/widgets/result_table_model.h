#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

class ResultList;

// The rows of a ResultList as a table. The list grows on another thread; the model learns
// of new rows only when it syncs (by its timer or a direct call), announcing each batch of
// appended rows at once, and resets when the list was cleared.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ResultTableModel(const ResultList& results, QObject* parent = nullptr);

    // ListView.AddColumn: a column with its caption and the caption's alignment.
    void addColumn(const QString& caption, Qt::Alignment captionAlignment);
    void setColumnCaption(int column, const QString& caption);

    // Sync with the list every `intervalMs`; 0 stops it.
    void startPolling(int intervalMs);
    // Takes in what the list holds now. Returns whether anything changed.
    bool sync();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A sync has taken in new rows or a cleared list.
    void synced();

private:
    using RowTexts = std::array<QString, 6>;
    const RowTexts& rowTexts(int row) const;

    struct Column {
        QString caption;
        Qt::Alignment alignment;
    };

    const ResultList& m_results;
    std::vector<Column> m_columns;
    int m_rows = 0;
    std::uint64_t m_generation;
    QTimer m_timer;
    // Rows never change once appended, so their converted texts can be kept until a reset.
    mutable QCache<int, RowTexts> m_cache{512};
};
