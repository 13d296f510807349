#include "store/store_recorder.h"

#include <utility>

#include "sources/beijing_today.h"
#include "store/durable_store.h"

StoreRecorder::StoreRecorder(DurableStore& store, int category, std::int64_t runId, ValueMarks marks, bool keepRows,
                             std::function<StoreTime()> clock)
    : m_store(store),
      m_category(category),
      m_runId(runId),
      m_marks(std::move(marks)),
      m_keepRows(keepRows),
      m_clock(std::move(clock)) {}

void StoreRecorder::record(const StockRecord& stock, const RunCounts& counts) {
    const ValueKind kind = KindOf(stock.value);
    const ValueMark& mark = m_marks[static_cast<size_t>(kind)];
    if (stock.status == SourceStatus::Failed || stock.status == SourceStatus::Unrecognised) {
        if (m_failed.insert(stock.code).second)
            m_store.recordFailure(m_runId, stock.code, stock.message.empty() ? "请求失败" : stock.message);
    } else if (stock.kept) {
        m_kept[static_cast<size_t>(kind)].push_back(stock.code);
        if (m_keepRows) m_store.recordRows(m_category, stock.pass, stock.code, kind, mark, stock.rows);
    } else if (stock.status == SourceStatus::Ok || stock.status == SourceStatus::NoData) {
        if (!stock.fromStore) m_store.recordValue(stock.code, stock.status, stock.value, mark, m_clock());
        if (m_keepRows) m_store.recordRows(m_category, stock.pass, stock.code, kind, mark, stock.rows);
    }
    m_store.updateRun(m_runId, counts);
}

void StoreRecorder::finish(bool completed) {
    const std::int64_t day = BeijingDay(m_clock()).time_since_epoch().count();
    for (size_t kind = 0; kind < m_kept.size(); ++kind) {
        if (completed) m_store.recordNoDataEvening(static_cast<ValueKind>(kind), m_kept[kind], day);
        m_kept[kind].clear();
    }
}
