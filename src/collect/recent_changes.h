#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/result_list.h"
#include "sources/stock_source.h"

// Category 9: what changed lately, found in the stored history of each stock's values alone.

// One distinct value of a stock's history and the Beijing calendar days ("2026-12-22") on which it
// was first and last seen.
template <class T>
struct HistoryEntry {
    std::string firstSeen;
    std::string lastSeen;
    // From another source or reader version than the entry before it: the two are never compared.
    bool sourceChanged = false;
    T value{};
};

// A value kind's history, oldest first.
template <class T>
using History = std::vector<HistoryEntry<T>>;

struct StockHistory {
    UniverseStock stock;  // code, name (GBK), market flag
    History<std::vector<std::string>> concepts;
    History<std::string> mainBusiness;
    History<std::vector<Holder>> holders;
    History<HolderCount> holderCount;
    History<std::optional<Unlock>> unlock;
};

struct ChangeOptions {
    std::string today;   // Beijing calendar day
    int changeDays = 7;  // a change counts when first seen on one of the last this many days, today included
};

// In data-number order.
enum class ChangeKind { AddedConcepts, RemovedConcepts, MainBusiness, NewHolders, HolderCount, UpcomingUnlock };
inline constexpr int kChangeKinds = 6;

struct RecentChange {
    ChangeKind kind = ChangeKind::AddedConcepts;
    std::string day;   // when it happened; for an unlock the day it came within reach
    std::string text;  // GBK
    double number = 0;
};

struct StockChanges {
    UniverseStock stock;
    std::vector<RecentChange> changes;  // in data-number order
};

struct RecentChanges {
    std::vector<StockChanges> stocks;  // in the order of the histories; only stocks with something to say
    int comparedStocks = 0;            // stocks whose history allowed at least one comparison
};

// An upcoming unlock is reported from this many days ahead.
inline constexpr int kUnlockAheadDays = 30;

RecentChanges FindRecentChanges(const std::vector<StockHistory>& histories, const ChangeOptions& options);

// The result-list rows of the changes: market, code, data number (firstDataNumber for the first
// kind, the others following), text, number.
std::vector<ResultList::Row> RecentChangeRows(const RecentChanges& changes, int firstDataNumber);

// One change of one stock, as the changes list shows it.
struct RecentChangeLine {
    const StockChanges* stock = nullptr;
    const RecentChange* change = nullptr;
};

// Every change, newest first (a stable order within a day); a non-empty `code` keeps only that
// stock's changes. The lines point into `changes`.
std::vector<RecentChangeLine> RecentChangeLines(const RecentChanges& changes, const std::string& code = {});

// The changes as a table for a terminal (UTF-8 lines, a header first): day, code, name, what changed;
// newest first. A non-empty `code` keeps only that stock's changes.
std::vector<std::string> RecentChangeTable(const RecentChanges& changes, const std::string& code = {});

// The label of a kind in the table and the data-number manager: "新增概念" (UTF-8).
const char* ChangeKindLabel(ChangeKind kind);
