#include "app/widgets/result_table_model.h"

#include "collect/result_list.h"
#include "web/gbk_codec.h"

namespace {

QString FromGbk(const std::string& gbk) {
    const std::u16string utf16 = GbkToUtf16(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

}  // namespace

ResultTableModel::ResultTableModel(const ResultList& results, QObject* parent)
    : QAbstractTableModel(parent), m_results(results), m_generation(results.generation()) {
    m_rows = m_results.rowCount();
    connect(&m_timer, &QTimer::timeout, this, &ResultTableModel::sync);
}

void ResultTableModel::addColumn(const QString& caption, Qt::Alignment captionAlignment) {
    const int column = static_cast<int>(m_columns.size());
    beginInsertColumns({}, column, column);
    m_columns.push_back({caption, captionAlignment});
    endInsertColumns();
}

void ResultTableModel::setColumnCaption(int column, const QString& caption) {
    if (column < 0 || column >= static_cast<int>(m_columns.size())) return;
    m_columns[static_cast<size_t>(column)].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ResultTableModel::startPolling(int intervalMs) {
    if (intervalMs <= 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(intervalMs);
}

bool ResultTableModel::sync() {
    const std::uint64_t generation = m_results.generation();
    const int rows = m_results.rowCount();
    if (generation != m_generation) {
        beginResetModel();
        m_generation = generation;
        m_rows = rows;
        m_cache.clear();
        endResetModel();
        emit synced();
        return true;
    }
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
        emit synced();
        return true;
    }
    return false;
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

const ResultTableModel::RowTexts& ResultTableModel::rowTexts(int row) const {
    if (RowTexts* cached = m_cache.object(row)) {
        return *cached;
    }
    auto* texts = new RowTexts;
    const ResultList::Row cells = m_results.row(row + 1);
    for (size_t i = 0; i < cells.size(); ++i) {
        (*texts)[i] = FromGbk(cells[i]);
    }
    m_cache.insert(row, texts);
    return *texts;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const size_t column = static_cast<size_t>(index.column());
    if (column >= std::tuple_size_v<RowTexts>) {
        return {};
    }
    const QString& text = rowTexts(index.row())[column];
    if (role == Qt::ToolTipRole && text.isEmpty()) {
        return {};
    }
    return text;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_columns.size())) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const Column& column = m_columns[static_cast<size_t>(section)];
    switch (role) {
        case Qt::DisplayRole:
            return column.caption;
        case Qt::TextAlignmentRole:
            return (column.alignment | Qt::AlignVCenter).toInt();
        default:
            return {};
    }
}
