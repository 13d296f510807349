#include "store/value_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "store/durable_store.h"
#include "store/sqlite_connection.h"

namespace fs = std::filesystem;

namespace {

// GBK "主营", the euro byte and a bar.
const std::string kGbk("\xD6\xF7\xD3\xAA\x80|", 6);

// One stored value of each kind exactly as stores already in use hold it: the kind column and
// the encoded value, written by the store of the version before the kind table.
struct OldRow {
    ValueKind kind;
    int tag;     // the kind column
    int reader;  // the reader version of the time
    StockValue value;
    const char* hex;
};

std::vector<OldRow> OldRows() {
    return {
        {ValueKind::MainBusiness, 0, 1, kGbk + "bank", "920091C40AD6F7D3AA807C62616E6B"},
        {ValueKind::Concepts, 1, 1, std::vector<std::string>{kGbk, "", "AI"}, "920193C406D6F7D3AA807CC400C4024149"},
        {ValueKind::Cost, 2, 1, CostRecord{"86.8", 0.3662, kGbk, 8.09, 8.38, 8.29},
         "920296C40438362E38CB3FD76FD21FF2E48FC406D6F7D3AA807CCB40202E147AE147AECB4020C28F5C28F5C3CB4020947AE147AE1"
         "4"},
        {ValueKind::Holders, 3, 2,
         std::vector<Holder>{{kGbk, 12845.49, HolderChangeKind::Decrease, -25, "-20.00%", "12.31%", "2026-09-30"}},
         "92039197C406D6F7D3AA807CCB40C916BEB851EB8504CBC039000000000000C4072D32302E303025C40631322E333125C40A32303"
         "2362D30392D3330"},
        {ValueKind::NextUnlock, 4, 2, std::optional<Unlock>{Unlock{"2027-01-13", kGbk, "19.20%", kGbk, 36500, 19.2}},
         "920496C40A323032372D30312D3133C406D6F7D3AA807CC40631392E323025C406D6F7D3AA807CCB40E1D28000000000CB403333"
         "3333333333"},
        {ValueKind::Holdings, 5, 1, Holdings{kGbk, "416", "25.27%", "32.14%"},
         "920594C406D6F7D3AA807CC403343136C40632352E323725C40633322E313425"},
        {ValueKind::HolderCount, 6, 2, HolderCount{kGbk, "4.28", "11.37", "", "2026-09-30", 456543},
         "920696C406D6F7D3AA807CC404342E3238C40531312E3337C400C40A323032362D30392D3330CB411BDD7C00000000"},
    };
}

std::string Bytes(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string CodeOf(size_t i) {
    return "60000" + std::to_string(i);
}

}  // namespace

// The storage tags are the store's format: today's writer still writes the bytes an older store
// holds, and the reader gives each of them back as its own kind, from the value and the column.
TEST(StoredKindTags, AnOlderStoreReadsEveryKindUnchanged) {
    const std::vector<OldRow> rows = OldRows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kValueKinds));
    for (const OldRow& row : rows) {
        SCOPED_TRACE(ValueKindName(row.kind));
        EXPECT_EQ(EncodeStockValue(row.value), Bytes(row.hex));
        const std::optional<StockValue> decoded = DecodeStockValue(Bytes(row.hex));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(KindOf(*decoded), row.kind);
        EXPECT_EQ(EncodeStockValue(*decoded), Bytes(row.hex));
    }

    const fs::path folder = fs::temp_directory_path() / ("haldrun-tags-" + std::to_string(std::random_device{}()));
    const fs::path file = folder / "haldrun.sqlite";
    {
        Expected<std::unique_ptr<DurableStore>> made = DurableStore::open(file);
        ASSERT_TRUE(made) << made.error().message;
    }
    {
        SqliteConnection db;
        ASSERT_TRUE(db.open(file, false));
        std::string sql;
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string values = std::to_string(rows[i].tag) + ", '" + CodeOf(i) + "', ";
            const std::string rest =
                "0, 'current host', " + std::to_string(rows[i].reader) + ", X'" + rows[i].hex + "');";
            sql += "INSERT INTO stored_value (kind, code, fetched_at, status, source, reader, value) VALUES (" +
                   values + "1750000000, " + rest;
            sql +=
                "INSERT INTO value_history (kind, code, seq, first_day, last_day, status, source, reader, value) "
                "VALUES (" +
                values + "0, 20254, 20254, " + rest;
        }
        // A kind no version had, as a newer or damaged store may hold: left out, as a damaged value is.
        sql +=
            "INSERT INTO value_history (kind, code, seq, first_day, last_day, status, source, reader, value) "
            "VALUES (97, '600000', 0, 20254, 20254, 0, 'current host', 1, X'926191C400');";
        ASSERT_TRUE(db.exec(sql)) << db.errorMessage();
    }
    Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(file);
    ASSERT_TRUE(opened) << opened.error().message;
    DurableStore& store = **opened;
    std::vector<ValueKind> kinds;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(ValueKindName(rows[i].kind));
        kinds.push_back(rows[i].kind);
        const auto held = store.heldData(rows[i].kind, {CodeOf(i)}, {"current host", rows[i].reader}, 20254);
        ASSERT_EQ(held.count(CodeOf(i)), 1u);
        EXPECT_EQ(EncodeStockValue(held.at(CodeOf(i)).value), Bytes(rows[i].hex));
    }
    std::vector<StockValueHistory> histories;
    store.visitHistories(kinds, [&](StockValueHistory& stock) { histories.push_back(stock); });
    ASSERT_EQ(histories.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(ValueKindName(rows[i].kind));
        EXPECT_EQ(histories[i].code, CodeOf(i));
        for (int k = 0; k < kValueKinds; ++k) {
            const std::vector<HistoryRecord>& records = histories[i].kinds[static_cast<size_t>(k)];
            ASSERT_EQ(records.size(), static_cast<ValueKind>(k) == rows[i].kind ? 1u : 0u) << k;
            if (!records.empty()) {
                EXPECT_EQ(EncodeStockValue(records[0].value), Bytes(rows[i].hex));
            }
        }
    }
    opened->reset();
    fs::remove_all(folder);
}
