#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/due_values.h"
#include "store/store_records.h"

class SqliteConnection;

// What the store's tables hold, read from an open store connection as it stands (the caller
// commits what it has pending first). DurableStore's reads say what each answers.
std::vector<StoredState> HeldStates(SqliteConnection& db, ValueKind kind, const std::vector<std::string>& codes,
                                    const std::string& source);
RefreshPlan DueValues(SqliteConnection& db, ValueKind kind, const std::vector<std::string>& codes, const DueRule& rule,
                      StoreTime now);
std::vector<std::string> ListedCodes(SqliteConnection& db, int category, std::vector<std::string>* markets);
std::vector<ResultRow> StoredRows(SqliteConnection& db, int category, const ValueMarks* current, int* leftOut);
std::vector<ListedValue> ListedValues(SqliteConnection& db, int category, ValueKind kind, const ValueMarks* current,
                                      int* leftOut);
std::unordered_map<std::string, StoredData> HeldData(SqliteConnection& db, ValueKind kind,
                                                     const std::vector<std::string>& codes, const ValueMark& mark,
                                                     std::int64_t today);
void VisitHistories(SqliteConnection& db, const std::vector<ValueKind>& kinds,
                    const std::function<void(StockValueHistory&)>& visit);
bool HoldsValues(SqliteConnection& db);
