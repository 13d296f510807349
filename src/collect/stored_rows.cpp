#include "collect/stored_rows.h"

#include <algorithm>
#include <utility>

#include "collect/stock_rows.h"
#include "record/cell_bound.h"
#include "store/durable_store.h"

int AppendStoredRows(DurableStore& store, const CategoryEntry& category, int dataNumberItem, const ValueMarks& marks,
                     ResultList& rows) {
    int stale = 0;
    if (!RowsFollowFromValues(category)) {
        for (const ResultRow& row : store.storedRows(category.number, &marks, &stale)) {
            rows.append(row[1], row[2], row[3], row[4], row[5]);
        }
        return stale;
    }
    int cut = 0;  // cut again as the run cut them; the run counted them
    for (int pass = 1; pass <= category.passes; ++pass) {
        const PassEntry& entry = category.pass[static_cast<size_t>(pass - 1)];
        int passStale = 0;
        const std::vector<ListedValue> values = store.listedValues(category.number, entry.kind, &marks, &passStale);
        stale = std::max(stale, passStale);
        const std::string dataNumber = PassDataNumber(category, pass, dataNumberItem).value_or(std::string());
        for (const ListedValue& value : values) {
            for (CategoryRow& row : RowsOfValue(value.value, pass, rows.rowCount() + 1, category.firstDataNumber)) {
                rows.append(BoundCell(value.market, cut), BoundCell(value.code, cut), BoundCell(dataNumber, cut),
                            BoundCell(std::move(row.text), cut), BoundCell(std::move(row.number), cut));
            }
        }
    }
    return stale;
}
