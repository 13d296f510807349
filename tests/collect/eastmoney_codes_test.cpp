#include <gtest/gtest.h>

#include <string>

#include "collect/main_force_cost.h"
#include "sources/market_codes.h"
#include "web/gbk_codec.h"

namespace {

struct CodeCase {
    const char* code;
    const char* marketFlag;     // MarketFlagOfCode, categories 5 to 8
    const char* mainForceCell;  // the market cell of category 4
    const char* prefixAfterSz;  // ExchangePrefixOfCode right after "000001"
};

class MarketOfCode : public testing::TestWithParam<CodeCase> {};

TEST_P(MarketOfCode, FlagCellAndPrefix) {
    const CodeCase& c = GetParam();
    EXPECT_EQ(MarketFlagOfCode(c.code), c.marketFlag);
    EXPECT_EQ(MainForceMarketCell(c.code), c.mainForceCell);
    std::string last = "sz";
    EXPECT_EQ(ExchangePrefixOfCode(c.code, last), c.prefixAfterSz);
    EXPECT_EQ(last, c.prefixAfterSz);
}

INSTANTIATE_TEST_SUITE_P(ByFirstCharacter, MarketOfCode,
                         testing::Values(CodeCase{"600000", "1", "1", "sh"},    //
                                         CodeCase{"688981", "1", "1", "sh"},    //
                                         CodeCase{"900901", "1", "1", "sh"},    // Shanghai B share
                                         CodeCase{"000001", "0", "0", "sz"},    //
                                         CodeCase{"200002", "0", "0", "sz"},    //
                                         CodeCase{"300750", "0", "0", "sz"},    //
                                         CodeCase{"920001", "2", "2", "bj"},    // Beijing since 2024
                                         CodeCase{"921001", "2", "2", "bj"},    //
                                         CodeCase{"430047", "2", "2", "bj"},    //
                                         CodeCase{"830799", "2", "2", "bj"},    //
                                         CodeCase{"922001", "1", "1", "sh"},    // only 920 and 921 are Beijing
                                         CodeCase{"100001", "", "", "sz"},      // other digits: no flag
                                         CodeCase{"500001", "", "", "sz"},      //
                                         CodeCase{"700001", "", "", "sz"},      //
                                         CodeCase{"", "", "0", "sz"},           // category 4 writes "0"
                                         CodeCase{"A00001", "", "0", "sz"},     //
                                         CodeCase{" 600000", "", "0", "sz"}));  // a space reads as 0

TEST(MainForceCell, FullWidthDigitCountsAsADigit) {
    const std::string code = Gbk("６００００");
    EXPECT_EQ(MarketFlagOfCode(code), "");
    EXPECT_EQ(MainForceMarketCell(code), "1");
}

TEST(ExchangePrefix, UndecidedCodesKeepTheLastPrefix) {
    std::string last;
    EXPECT_EQ(ExchangePrefixOfCode("", last), "") << "nothing derived yet";
    EXPECT_EQ(ExchangePrefixOfCode("700001", last), "");
    EXPECT_EQ(ExchangePrefixOfCode("600000", last), "sh");
    EXPECT_EQ(ExchangePrefixOfCode("X", last), "sh");
    EXPECT_EQ(ExchangePrefixOfCode("830799", last), "bj");
    EXPECT_EQ(ExchangePrefixOfCode("", last), "bj");
    EXPECT_EQ(ExchangePrefixOfCode("000001", last), "sz");
    EXPECT_EQ(last, "sz");
}

}  // namespace
