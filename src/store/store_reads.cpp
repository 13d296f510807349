/*
 * Answers questions about the store with SELECTs alone, on a connection the caller has opened.
 * Values and rows are held as encoded bytes; a value is decoded and checked against its kind, and
 * one that fails is left out or, in DueValues, fetched again. Each value also carries the source
 * and reader version that made it, and the reads that are given marks leave out what another
 * source or version made. DueValues builds on HeldStates: the light states first, then the bytes
 * of the fresh values only.
 */
#include "store/store_reads.h"

#include <chrono>
#include <optional>
#include <utility>

#include "store/sqlite_connection.h"
#include "store/sqlite_statement.h"

// Reads all states of the kind in one query, then answers in the order of `codes` with one state
// for each entry. A code the store does not hold gets a state with only its code set.
std::vector<StoredState> HeldStates(SqliteConnection& db, ValueKind kind, const std::vector<std::string>& codes,
                                    const std::string& source) {
    std::unordered_map<std::string, StoredState> stored;
    // A "no data" answer's history entry tells since when the stock has had none: the
    // entry is extended to the day of every answer that is the same.
    SqliteStatement select(db.handle(),
                           "SELECT v.code, v.fetched_at, v.status, v.source, v.reader, h.first_day FROM stored_value v "
                           "LEFT JOIN value_history h ON v.status = ?2 AND h.kind = v.kind AND h.code = v.code "
                           "AND h.status = v.status AND h.source = v.source AND h.seq = "
                           "(SELECT max(seq) FROM value_history WHERE kind = v.kind AND code = v.code) "
                           "WHERE v.kind = ?1");
    select.bindInteger(1, StorageTag(kind));
    // Bound into the join condition, so only "no data" values look up a history entry; the others
    // come back with a NULL first_day.
    select.bindInteger(2, static_cast<int>(SourceStatus::NoData));
    while (select.next()) {
        StoredState state;
        state.code = select.text(0);
        state.stored = true;
        state.fetchedAt = StoreTime(std::chrono::seconds(select.integer(1)));
        state.status = static_cast<SourceStatus>(select.integer(2));
        state.sameSource = select.text(3) == source;
        state.readerVersion = static_cast<int>(select.integer(4));
        // first_day counts days from 1970-01-01: 19,723 is 2024-01-01. It is NULL too when the
        // newest history entry has another status or source, and noDataSince then stays unset.
        if (!select.isNull(5)) state.noDataSince = std::chrono::sys_days(std::chrono::days(select.integer(5)));
        // The key is a copy of its own, because the state that holds the code is moved from in the
        // same call.
        std::string code = state.code;
        stored.emplace(std::move(code), std::move(state));
    }
    std::vector<StoredState> states;
    states.reserve(codes.size());
    for (const std::string& code : codes) {
        const auto found = stored.find(code);
        if (found != stored.end()) {
            // Copied rather than moved, so a code listed twice gets its full state both times.
            states.push_back(found->second);
            continue;
        }
        StoredState missing;
        missing.code = code;
        states.push_back(std::move(missing));
    }
    return states;
}

// Gives only the stocks whose stored value is Ok, not empty, and made by the source and reader
// version in `mark`. The other codes are absent from the map, so a caller must look them up, not
// index them.
std::unordered_map<std::string, StoredData> HeldData(SqliteConnection& db, ValueKind kind,
                                                     const std::vector<std::string>& codes, const ValueMark& mark,
                                                     std::int64_t today) {
    std::unordered_map<std::string, StoredData> held;
    const std::string empty = EncodeStockValue(EmptyValueOf(kind));
    SqliteStatement read(db.handle(),
                         "SELECT v.value, s.evenings, s.last_day FROM stored_value v LEFT JOIN no_data_streak s "
                         "ON s.kind = v.kind AND s.code = v.code "
                         "WHERE v.kind = ? AND v.code = ? AND v.status = ? AND v.source = ? AND v.reader = ?");
    for (const std::string& code : codes) {
        read.bindInteger(1, StorageTag(kind));
        read.bindText(2, code);
        read.bindInteger(3, static_cast<int>(SourceStatus::Ok));
        read.bindText(4, mark.source);
        read.bindInteger(5, mark.readerVersion);
        // Emptiness is told by comparing bytes with the encoded empty value of the kind, before
        // anything is decoded.
        if (read.next() && read.blob(0) != empty) {
            if (std::optional<StockValue> value = DecodeStockValue(read.blob(0)); value && KindOf(*value) == kind) {
                StoredData& entry = held[code];
                entry.value = std::move(*value);
                entry.noDataEvenings = static_cast<int>(read.integer(1));
                // True when the streak already reaches today: with today 19,723 and 2 evenings, a
                // last_day of 19,723 gives true and 19,722 gives false.
                entry.noDataTonight = entry.noDataEvenings > 0 && read.integer(2) >= today;
            }
        }
        // Needed after a miss as well: SQLite refuses new bindings on a statement that has been
        // stepped and not reset.
        read.reset();
    }
    return held;
}

// Markets are appended in step with the codes and not cleared first, so `markets` must come in
// empty for the same index to mean the same stock in both.
std::vector<std::string> ListedCodes(SqliteConnection& db, int category, std::vector<std::string>* markets) {
    SqliteStatement select(db.handle(), "SELECT code, market FROM universe WHERE category = ? ORDER BY position");
    select.bindInteger(1, category);
    std::vector<std::string> codes;
    while (select.next()) {
        codes.push_back(select.text(0));
        if (markets) markets->push_back(select.text(1));
    }
    return codes;
}

RefreshPlan DueValues(SqliteConnection& db, ValueKind kind, const std::vector<std::string>& codes, const DueRule& rule,
                      StoreTime now) {
    RefreshPlan plan;
    // The marks of every stored value first; only the fresh ones are then read whole, so a
    // plan holds no more than the values it hands out.
    const std::vector<StoredState> states = HeldStates(db, kind, codes, rule.source);
    const DueCodes due = DueStocks(states, rule.ageDays, rule.noDataDays, rule.readerVersion, now);
    // With nothing fresh there is no value to read, and the list of due codes is the whole answer.
    if (due.fresh.empty()) {
        plan.toFetch = due.toFetch;
        return plan;
    }
    // Starts with every state and loses the codes to fetch, which leaves the fresh ones. The
    // pointers go into `states`, which must stay unchanged until the plan is built.
    std::unordered_map<std::string, const StoredState*> fresh;
    for (const StoredState& state : states) fresh.emplace(state.code, &state);
    for (const std::string& code : due.toFetch) fresh.erase(code);
    SqliteStatement read(db.handle(), "SELECT value FROM stored_value WHERE kind = ? AND code = ?");
    // In list order; a fresh value that cannot be read is fetched again.
    for (const std::string& code : codes) {
        const auto found = fresh.find(code);
        if (found == fresh.end()) {
            plan.toFetch.push_back(code);
            continue;
        }
        read.bindInteger(1, StorageTag(kind));
        read.bindText(2, code);
        std::optional<StockValue> value;
        if (read.next()) value = DecodeStockValue(read.blob(0));
        // Done before the checks below, so the path that gives up on a value also leaves the
        // statement ready for the next code.
        read.reset();
        if (!value || KindOf(*value) != kind) {
            plan.toFetch.push_back(code);
            continue;
        }
        StoredStock stock;
        stock.code = code;
        stock.status = found->second->status;
        stock.value = std::move(*value);
        stock.fetchedAt = found->second->fetchedAt;
        plan.fresh.push_back(std::move(stock));
        fresh.erase(found);  // a code listed twice is answered once
    }
    return plan;
}

// When the category has a stock list, only listed stocks are read; without one, all its stored
// rows are, by pass and code. With `current` null no mark is compared and nothing counts as left
// out.
std::vector<ResultRow> StoredRows(SqliteConnection& db, int category, const ValueMarks* current, int* leftOut) {
    // Stocks without a recorded list position follow the listed ones, by code.
    SqliteStatement select(db.handle(),
                           "SELECT s.rows, s.kind, s.source, s.reader, s.code FROM stored_rows s LEFT JOIN universe u "
                           "ON u.category = s.category AND u.code = s.code "
                           "WHERE s.category = ?1 AND (u.code IS NOT NULL OR NOT EXISTS "
                           "(SELECT 1 FROM universe WHERE category = ?1)) "
                           "ORDER BY s.pass, u.position, s.code");
    select.bindInteger(1, category);
    std::vector<ResultRow> rows;
    std::unordered_map<std::string, bool> stale;
    while (select.next()) {
        if (current) {
            const std::optional<ValueKind> kind = KindOfStorageTag(select.integer(1));
            const ValueMark* mark = kind ? &(*current)[static_cast<size_t>(*kind)] : nullptr;
            // A storage tag that maps to no kind has no mark to match, so its rows are left out
            // like those of another source or reader version.
            if (!mark || select.text(2) != mark->source || select.integer(3) != mark->readerVersion) {
                // Keyed by code because `leftOut` counts stocks, not rows: one with outdated rows
                // in pass 1 and pass 2 counts once.
                stale[select.text(4)] = true;
                continue;
            }
        }
        if (std::optional<std::vector<ResultRow>> stockRows = DecodeRows(select.blob(0))) {
            rows.insert(rows.end(), stockRows->begin(), stockRows->end());
        }
    }
    if (leftOut) *leftOut = static_cast<int>(stale.size());
    return rows;
}

// Listed stocks without a stored value of this kind do not appear, since the join drops them.
// `leftOut` counts only values with another source or reader version, not those that cannot be
// decoded.
std::vector<ListedValue> ListedValues(SqliteConnection& db, int category, ValueKind kind, const ValueMarks* current,
                                      int* leftOut) {
    SqliteStatement select(db.handle(),
                           "SELECT u.code, u.market, v.status, v.source, v.reader, v.value FROM universe u "
                           "JOIN stored_value v ON v.kind = ?2 AND v.code = u.code "
                           "WHERE u.category = ?1 ORDER BY u.position");
    select.bindInteger(1, category);
    select.bindInteger(2, StorageTag(kind));
    const ValueMark* mark = current ? &(*current)[static_cast<size_t>(kind)] : nullptr;
    std::vector<ListedValue> values;
    int stale = 0;
    while (select.next()) {
        if (mark && (select.text(3) != mark->source || select.integer(4) != mark->readerVersion)) {
            ++stale;
            continue;
        }
        std::optional<StockValue> value = DecodeStockValue(select.blob(5));
        if (!value || KindOf(*value) != kind) continue;
        values.push_back(
            {select.text(0), select.text(1), static_cast<SourceStatus>(select.integer(2)), std::move(*value)});
    }
    if (leftOut) *leftOut = stale;
    return values;
}

// Holds the history of one stock at a time and hands it to `visit` when the next stock begins, so
// memory does not grow with all the histories together.
void VisitHistories(SqliteConnection& db, const std::vector<ValueKind>& kinds,
                    const std::function<void(StockValueHistory&)>& visit) {
    // The name and market of each stock from the newest stock list that gives them.
    std::unordered_map<std::string, std::pair<std::string, std::string>> listed;
    SqliteStatement names(db.handle(),
                          "SELECT u.code, u.market, u.name FROM universe u LEFT JOIN (SELECT category, max(id) AS last "
                          "FROM run GROUP BY category) r ON r.category = u.category "
                          "ORDER BY coalesce(r.last, 0) DESC");
    while (names.next()) {
        // Lists come newest run first, and market and name are each filled by the first list that
        // has them: if the newest gives a name but an empty market, an older one supplies the
        // market.
        auto& [market, name] = listed[names.text(0)];
        if (market.empty()) market = names.text(1);
        if (name.empty()) name = names.blob(2);
    }
    std::string kindList;
    // The number of kinds varies, so the tags are written into the SQL as integers. No kinds gives
    // IN (), which SQLite accepts and matches with no row, so nothing is visited.
    for (ValueKind kind : kinds) kindList += (kindList.empty() ? "" : ",") + std::to_string(StorageTag(kind));
    SqliteStatement select(db.handle(), ("SELECT code, kind, first_day, last_day, status, source, reader, value "
                                         "FROM value_history WHERE kind IN (" +
                                         kindList + ") ORDER BY code, kind, seq")
                                            .c_str());
    StockValueHistory stock;
    // The code is empty only before the first stock. `visit` may move the history's contents out,
    // as a new one replaces it afterwards.
    const auto flush = [&] {
        if (stock.code.empty()) return;
        if (const auto found = listed.find(stock.code); found != listed.end()) {
            stock.market = found->second.first;
            stock.name = found->second.second;
        }
        visit(stock);
        stock = StockValueHistory{};
    };
    while (select.next()) {
        std::string code = select.text(0);
        // Relies on ORDER BY code: a stock's rows must be adjacent, or it would be visited in
        // pieces.
        if (code != stock.code) {
            flush();
            stock.code = std::move(code);
        }
        const std::optional<ValueKind> kind = KindOfStorageTag(select.integer(1));
        std::optional<StockValue> value = DecodeStockValue(select.blob(7));
        // Skipped only after the stock has been switched, so a stock with no readable record is
        // still visited, with empty lists.
        if (!kind || !value || KindOf(*value) != *kind) continue;
        HistoryRecord record;
        record.firstDay = select.integer(2);
        record.lastDay = select.integer(3);
        record.status = static_cast<SourceStatus>(select.integer(4));
        record.mark = {select.text(5), static_cast<int>(select.integer(6))};
        record.value = std::move(*value);
        // The order by seq makes each kind's list run from the lowest seq to the highest.
        stock.kinds[static_cast<size_t>(*kind)].push_back(std::move(record));
    }
    // The last stock has no following code to trigger its visit.
    flush();
}

// The inner LIMIT stops at the first row, so the answer costs the same however many values are
// stored.
bool HoldsValues(SqliteConnection& db) {
    return db.queryText("SELECT count(*) FROM (SELECT 1 FROM stored_value LIMIT 1)") == "1";
}
