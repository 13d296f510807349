#include "store/store_recorder.h"

#include <utility>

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
    if (stock.status == SourceStatus::Failed) {
        if (m_failed.insert(stock.code).second)
            m_store.recordFailure(m_runId, stock.code, stock.message.empty() ? "请求失败" : stock.message);
    } else if (stock.status == SourceStatus::Ok || stock.status == SourceStatus::NoData) {
        if (!stock.fromStore) m_store.recordValue(stock.code, stock.status, stock.value, mark, m_clock());
        if (m_keepRows) m_store.recordRows(m_category, stock.pass, stock.code, kind, mark, stock.rows);
    }
    m_store.updateRun(m_runId, counts);
}
