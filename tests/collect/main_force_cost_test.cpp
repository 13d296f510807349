#include "collect/main_force_cost.h"

#include <gtest/gtest.h>

#include <string>

#include "sources/legacy/document_reader.h"
#include "sources/legacy/json_document.h"
#include "web/gbk_codec.h"

namespace {

struct SentenceCase {
    const char* name;
    const char* record;    // one data-API record, UTF-8 JSON
    const char* sentence;  // UTF-8
};

class CostSentenceOf : public testing::TestWithParam<SentenceCase> {};

TEST_P(CostSentenceOf, Record) {
    JsonDocument document;
    ASSERT_TRUE(document.Load(Utf8ToGbk(std::string("[{\"Code\":\"600000\"},") + GetParam().record + "]")));
    EXPECT_EQ(GbkToUtf8(CostSentence(ReadCostRecord(document, "['1']"))), GetParam().sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CostSentenceOf,
    testing::Values(SentenceCase{"Example",
                                 R"({"Code":"000001","TotalScore":72.5,"JGCYD":0.4567,"JGCYDType":"X",)"
                                 R"("ZLCB":10.5,"ZLCB20R":10.123,"ZLCB60R":9.8})",
                                 "行业内:72.5分, 机构参与度为:45.67%, 属于[X], 最近1日主力成本:10.50元, "
                                 "最近20日成本10.12元, 最近60日成本9.80元"},
                    SentenceCase{"MissingFields", "{}",
                                 "行业内:分, 机构参与度为:0%, 属于[], 最近1日主力成本:0.00元, 最近20日成本0.00元, "
                                 "最近60日成本0.00元"},
                    SentenceCase{"WholeAndRoundedValues",
                                 R"({"TotalScore":80,"JGCYD":0.5,"JGCYDType":"中度控盘","ZLCB":10,"ZLCB20R":9.999,)"
                                 R"("ZLCB60R":2.675})",
                                 "行业内:80分, 机构参与度为:50%, 属于[中度控盘], 最近1日主力成本:10.00元, "
                                 "最近20日成本10.00元, 最近60日成本2.68元"},
                    SentenceCase{"TextsAsTheListWritesThem",
                                 R"({"TotalScore":"七十","JGCYD":"","JGCYDType":"","ZLCB":"-","ZLCB20R":"12.5元",)"
                                 R"("ZLCB60R":null})",
                                 "行业内:七十分, 机构参与度为:0%, 属于[], 最近1日主力成本:0.00元, 最近20日成本12.50元, "
                                 "最近60日成本0.00元"},
                    SentenceCase{
                        "ParticipationRoundsHalfAway", R"({"JGCYD":0.12345,"ZLCB":1234567.891})",
                        "行业内:分, 机构参与度为:12.35%, 属于[], 最近1日主力成本:1234567.89元, 最近20日成本0.00元, "
                        "最近60日成本0.00元"}),
    [](const testing::TestParamInfo<SentenceCase>& row) { return std::string(row.param.name); });

}  // namespace
