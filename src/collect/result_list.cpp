#include "collect/result_list.h"

#include <algorithm>
#include <utility>

int ResultList::append(std::string market, std::string code, std::string dataNumber, std::string text,
                       std::string number) {
    std::lock_guard lock(m_mutex);
    m_rows.push_back(Row{std::string{}, std::move(market), std::move(code), std::move(dataNumber), std::move(text),
                         std::move(number)});
    return static_cast<int>(m_rows.size());
}

void ResultList::clear() {
    std::lock_guard lock(m_mutex);
    m_rows.clear();
    m_rows.shrink_to_fit();
    ++m_generation;
}

int ResultList::rowCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

std::string ResultList::cell(int row, int column) const {
    std::lock_guard lock(m_mutex);
    if (row < 1 || row > static_cast<int>(m_rows.size()) || column < 1 || column > 6) return {};
    return m_rows[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
}

ResultList::Row ResultList::row(int row) const {
    std::lock_guard lock(m_mutex);
    if (row < 1 || row > static_cast<int>(m_rows.size())) return {};
    return m_rows[static_cast<size_t>(row - 1)];
}

std::vector<ResultList::Row> ResultList::rows(int first, int count) const {
    std::lock_guard lock(m_mutex);
    return copyRows(first, count);
}

std::uint64_t ResultList::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

bool ResultList::rowsOfGeneration(std::uint64_t generation, int first, int count, std::vector<Row>& out) const {
    std::lock_guard lock(m_mutex);
    if (generation != m_generation) return false;
    out = copyRows(first, count);
    return true;
}

std::vector<ResultList::Row> ResultList::copyRows(int first, int count) const {
    const int size = static_cast<int>(m_rows.size());
    if (first < 1 || count <= 0 || first > size) return {};
    const int last = std::min(size, first - 1 + count);
    return {m_rows.begin() + (first - 1), m_rows.begin() + last};
}
