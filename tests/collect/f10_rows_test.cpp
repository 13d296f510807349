#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "collect/category_table.h"
#include "collect/circulating_shareholders.h"
#include "collect/institutional_holdings.h"
#include "collect/restricted_unlocks.h"
#include "collect/shareholder_count.h"
#include "collect/stock_rows.h"
#include "sources/legacy/document_reader.h"
#include "sources/legacy/json_document.h"
#include "support/holder_change_text.h"
#include "web/gbk_codec.h"

namespace {

// Rows as "data number|text|number" in UTF-8.
std::vector<std::string> Lines(const std::vector<CategoryRow>& rows) {
    std::vector<std::string> lines;
    for (const CategoryRow& row : rows)
        lines.push_back(row.dataNumber + "|" + GbkToUtf8(row.text) + "|" + GbkToUtf8(row.number));
    return lines;
}

// Answers every ask from one loaded shareholder research document, as the original source reads it.
class DocumentSource : public StockSource {
public:
    explicit DocumentSource(const std::string& utf8Json) { m_document.Load(Utf8ToGbk(utf8Json)); }
    Sourced<Universe> universe(UniverseKind) override { return {}; }
    Sourced<StockValue> ask(ValueKind kind, const UniverseStock&) override {
        switch (kind) {
            case ValueKind::Holders:
                return ok(ReadHolders(m_document));
            case ValueKind::NextUnlock:
                return ok(ReadUnlock(m_document));
            case ValueKind::Holdings:
                return ok(ReadHoldings(m_document));
            case ValueKind::HolderCount:
                return ok(ReadHolderCount(m_document));
            default:
                return NotAskedPerStock(kind);
        }
    }
    Sourced<CostList> costList() override { return {}; }
    int requestCount() const override { return 0; }

private:
    template <class T>
    static Sourced<StockValue> ok(T value) {
        return {SourceStatus::Ok, StockValue(std::move(value)), {}};
    }
    JsonDocument m_document;
};

// The first data number of the category whose rows carry the numbers of `kind`.
int FirstDataNumberOf(ValueKind kind) {
    for (const CategoryEntry& category : Categories()) {
        if (category.dataNumbers == DataNumberRule::Rows && category.pass[0].kind == kind)
            return category.firstDataNumber;
    }
    return 0;
}

std::vector<std::string> RowsOf(ValueKind kind, const std::string& utf8Json, int pass, int nextRowIndex = 1) {
    DocumentSource source(utf8Json);
    return Lines(RowsOfValue(source.ask(kind, UniverseStock{"600000", {}, "1"}).value, pass, nextRowIndex,
                             FirstDataNumberOf(kind)));
}

// A shareholder document whose latest period lists `holders` holders and an older period five.
std::string HolderDocument(int holders) {
    std::string json = R"({"sdltgd":[{"rq":"2024-06-30","sdltgd":[)";
    for (int i = 0; i < holders; ++i) {
        if (i > 0) json += ",";
        json += R"({"gdmc":"股东)" + std::to_string(i + 1) +
                R"(","cgs":"1,234,567","zj":"-12,355",)"
                R"("bdbl":"-1.5%","zltgbcgbl":"3.21"})";
    }
    json += R"(]},{"rq":"2024-03-31","sdltgd":[{},{},{},{},{}]}]})";
    return json;
}

struct HolderCase {
    int holders;
    int pass;
    int firstNumber;
    int rows;  // at most ten: an eleventh would take a number of the next pass or category
};

class HolderNumbers : public testing::TestWithParam<HolderCase> {};

TEST_P(HolderNumbers, CountUpFromTheBaseOfThePass) {
    const HolderCase& c = GetParam();
    const std::vector<std::string> rows = RowsOf(ValueKind::Holders, HolderDocument(c.holders), c.pass);
    ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows));
    for (int i = 0; i < c.rows; ++i) {
        EXPECT_EQ(rows[i].substr(0, 4), std::to_string(c.firstNumber + i) + "|") << "holder " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(TenThreeTwelve, HolderNumbers,
                         testing::Values(HolderCase{10, 1, 201, 10}, HolderCase{10, 2, 211, 10},
                                         HolderCase{3, 1, 201, 3}, HolderCase{3, 2, 211, 3}, HolderCase{12, 1, 201, 10},
                                         HolderCase{12, 2, 211, 10}));

TEST(CirculatingShareholderRows, PassOneNameAndSharesPassTwoChangeAndRatio) {
    EXPECT_EQ(RowsOf(ValueKind::Holders, HolderDocument(2), 1),
              (std::vector<std::string>{"201|股东1|123.46", "202|股东2|123.46"}));
    EXPECT_EQ(RowsOf(ValueKind::Holders, HolderDocument(1), 2),
              (std::vector<std::string>{"211|减少 -1.24万股 -1.5%|3.21"}));
}

TEST(CirculatingShareholderRows, AbsentFieldsGiveEmptyTextsAndZeroShares) {
    EXPECT_EQ(RowsOf(ValueKind::Holders, R"({"sdltgd":[{"sdltgd":[{}]}]})", 1), (std::vector<std::string>{"201||0"}));
    EXPECT_EQ(RowsOf(ValueKind::Holders, R"({"sdltgd":[{"sdltgd":[{}]}]})", 2), (std::vector<std::string>{"211||"}));
}

TEST(CirculatingShareholderRows, NoHolderArrayWritesNoRows) {
    for (const char* json : {R"({"xsjj":[],"gdrs":[{"gdrs":"1"}]})", R"({"sdltgd":[]})", R"({"sdltgd":[{}]})",
                             "<html>502 Bad Gateway</html>", ""}) {
        EXPECT_TRUE(RowsOf(ValueKind::Holders, json, 1).empty()) << json;
        EXPECT_TRUE(RowsOf(ValueKind::Holders, json, 2).empty()) << json;
    }
}

struct WanCase {
    const char* shares;
    double wan;
};

class SharesInWanOf : public testing::TestWithParam<WanCase> {};

TEST_P(SharesInWanOf, Text) {
    EXPECT_DOUBLE_EQ(SharesInWan(Gbk(GetParam().shares)), GetParam().wan);
    EXPECT_FALSE(std::signbit(SharesInWan(Gbk(GetParam().shares))) && GetParam().wan == 0) << "negative zero";
}

INSTANTIATE_TEST_SUITE_P(Counts, SharesInWanOf,
                         testing::Values(WanCase{"1,234,567", 123.46}, WanCase{"12,355", 1.24}, WanCase{"12,345", 1.23},
                                         WanCase{"12,300", 1.23}, WanCase{"5", 0}, WanCase{"100,000,000", 10000},
                                         WanCase{"", 0}, WanCase{"-1,234,567", -123.46}, WanCase{"-40", 0},
                                         WanCase{"１２,３５５", 1.24}));

struct ChangeCase {
    const char* change;  // "zj"
    const char* ratio;   // "bdbl"
    const char* text;
};

class HolderChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(HolderChange, Text) {
    EXPECT_EQ(GbkToUtf8(HolderChangeText(Gbk(GetParam().change), Gbk(GetParam().ratio))), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Decisions, HolderChange,
                         testing::Values(ChangeCase{"不变", "1.2%", "不变"}, ChangeCase{"新进", "--", "新进"},
                                         ChangeCase{"1,234,567", "5.2%", "增加 123.46万股 5.2%"},
                                         ChangeCase{"-1,234,567", "-3%", "减少 -123.46万股 -3%"},
                                         ChangeCase{"+500", "", "增加 0.05万股 "},
                                         ChangeCase{"-0.4", "1%", ""},  // "-0." reads as zero
                                         ChangeCase{"0", "1%", ""}, ChangeCase{"", "1%", ""},
                                         ChangeCase{"减持", "1%", ""}));

TEST(RowPair, VariantFollowsTheParityOfTheRowIndex) {
    const std::vector<std::string> odd = Lines(RowPair(7, 225, {Gbk("甲"), Gbk("乙")}));
    EXPECT_EQ(odd, (std::vector<std::string>{"225|甲|0.000", "226|乙|0.000"}));
    const std::vector<std::string> even = Lines(RowPair(8, 225, {Gbk("甲"), Gbk("乙")}));
    EXPECT_EQ(even, (std::vector<std::string>{"226|乙|0.000", "225|甲|0.000"}));
}

struct PairCase {
    const char* name;
    ValueKind kind;
    const char* document;
    int pass;
    const char* first;
    const char* second;
};

class PairRows : public testing::TestWithParam<PairCase> {};

TEST_P(PairRows, FromElementZero) {
    const PairCase& c = GetParam();
    EXPECT_EQ(RowsOf(c.kind, c.document, c.pass), (std::vector<std::string>{c.first, c.second}));
}

constexpr ValueKind kUnlocks = ValueKind::NextUnlock;
constexpr ValueKind kHoldings = ValueKind::Holdings;
constexpr ValueKind kCounts = ValueKind::HolderCount;

constexpr const char* kUnlockDocument =
    R"({"xsjj":[{"jjsj":"2025-01-06","jjsl":"1.20亿","jjgzltgbbl":"8.5%","gplx":"首发原股东限售股份"},)"
    R"({"jjsj":"2026-01-06","jjsl":"9","jjgzltgbbl":"9","gplx":"9"}]})";
constexpr const char* kDateWithoutQuantity = R"({"xsjj":[{"jjsj":"2025-01-06","jjsl":"","gplx":"定向增发"}]})";
constexpr const char* kHoldingDocument =
    R"({"zlcc":[{"ccgs":"5.12亿","ccjs":"37","zltgbbl":"41.2%","zltgbl":"40.8%"},{"ccgs":"9","ccjs":"9"}]})";
constexpr const char* kCountDocument =
    R"({"gdrs":[{"gdrs":"52,301","rjltg":"9,812","gj":11.3,"cmjzd":"较集中"},{"gdrs":"9"}]})";

INSTANTIATE_TEST_SUITE_P(
    Categories, PairRows,
    testing::Values(
        PairCase{"UnlockPass1", kUnlocks, kUnlockDocument, 1, "221|2025-01-06|0.000", "222|1.20亿|0.000"},
        PairCase{"UnlockPass2", kUnlocks, kUnlockDocument, 2, "223|8.5%|0.000", "224|首发原股东限售股份|0.000"},
        PairCase{"UnlockWithoutQuantity", kUnlocks, kDateWithoutQuantity, 1, "221|该公司暂无限售解禁|0.000",
                 "222||0.000"},
        PairCase{"UnlockWithoutQuantityPass2", kUnlocks, kDateWithoutQuantity, 2, "223||0.000", "224|定向增发|0.000"},
        PairCase{"NoUnlocks", kUnlocks, R"({"xsjj":[]})", 1, "221|该公司暂无限售解禁|0.000", "222||0.000"},
        PairCase{"NoUnlocksPass2", kUnlocks, "not json", 2, "223||0.000", "224||0.000"},
        PairCase{"HoldingsPass1", kHoldings, kHoldingDocument, 1, "225|5.12亿|0.000", "226|37|0.000"},
        PairCase{"HoldingsPass2", kHoldings, kHoldingDocument, 2, "227|41.2%|0.000", "228|40.8%|0.000"},
        PairCase{"NoHoldings", kHoldings, "{}", 2, "227||0.000", "228||0.000"},
        PairCase{"CountPass1", kCounts, kCountDocument, 1, "229|52,301|0.000", "230|9,812|0.000"},
        PairCase{"CountPass2", kCounts, kCountDocument, 2, "231|11.3|0.000", "232|较集中|0.000"},
        PairCase{"NoCount", kCounts, "", 1, "229||0.000", "230||0.000"}),
    [](const testing::TestParamInfo<PairCase>& row) { return std::string(row.param.name); });

// The numbers behind the texts, which the recent changes compare.
struct NumbersCase {
    const char* name;
    const char* json;
    std::optional<double> unlockWan;
    std::optional<double> unlockPercent;
    std::optional<double> holderNumber;
    const char* period;  // of the holder count and of the holders
};

class LegacyNumbers : public testing::TestWithParam<NumbersCase> {};

TEST_P(LegacyNumbers, ReadFromTheTexts) {
    const NumbersCase& c = GetParam();
    JsonDocument document;
    document.Load(Utf8ToGbk(c.json));
    const std::optional<Unlock> unlock = ReadUnlock(document);
    EXPECT_EQ(unlock ? unlock->quantityWan : std::nullopt, c.unlockWan);
    EXPECT_EQ(unlock ? unlock->ratioPercent : std::nullopt, c.unlockPercent);
    const HolderCount count = ReadHolderCount(document);
    EXPECT_EQ(count.holderNumber, c.holderNumber);
    EXPECT_EQ(count.periodEnd, c.period);
    for (const Holder& holder : ReadHolders(document)) EXPECT_EQ(holder.periodEnd, c.period);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, LegacyNumbers,
    testing::Values(
        NumbersCase{"UnlockInHundredMillions", kUnlockDocument, 12000, 8.5, std::nullopt, ""},
        NumbersCase{"UnlockInTenThousands",
                    R"({"xsjj":[{"jjsj":"2025-01-06","jjsl":"3,650万","jjgzltgbbl":"19.20%"}]})", 3650, 19.2,
                    std::nullopt, ""},
        NumbersCase{"UnlockInShares", R"({"xsjj":[{"jjsj":"2025-01-06","jjsl":"1,234,567","jjgzltgbbl":"--"}]})",
                    123.4567, std::nullopt, std::nullopt, ""},
        NumbersCase{"UnlockWithoutQuantity", kDateWithoutQuantity, std::nullopt, std::nullopt, std::nullopt, ""},
        NumbersCase{"CountWithSeparators", kCountDocument, std::nullopt, std::nullopt, 52301, ""},
        NumbersCase{"CountInTenThousandsWithPeriods",
                    R"({"gdrs":[{"rq":"2026-09-30 00:00:00","gdrs":"45.65万"},{"rq":"2026-06-30","gdrs":"9"}],)"
                    R"("sdltgd":[{"rq":"2026-09-30","sdltgd":[{"gdmc":"甲"},{"gdmc":"乙"}]}]})",
                    std::nullopt, std::nullopt, 456500, "2026-09-30"},
        NumbersCase{"NoCount", R"({"gdrs":[{"gdrs":""}]})", std::nullopt, std::nullopt, std::nullopt, ""}),
    [](const testing::TestParamInfo<NumbersCase>& row) { return std::string(row.param.name); });

}  // namespace
