#include "export/external_data_line.h"

#include <gtest/gtest.h>

#include <string>

#include "web/gbk_codec.h"

namespace {

ResultList::Row Row(const std::string& market, const std::string& code, const std::string& number,
                    const std::string& text, const std::string& value = "0.000") {
    return {"", market, code, number, text, value};
}

TEST(LineHasDataNumber, FormByCategoryAndItem) {
    struct Case {
        int category;
        int item;
        bool five;
    };
    for (const Case c : {Case{1, 1, true}, Case{1, 9, true}, Case{2, 1, false}, Case{2, 5, true}, Case{3, 1, false},
                         Case{3, 2, true}, Case{4, 1, false}, Case{4, 50, true}, Case{5, 1, true}, Case{6, 1, true},
                         Case{7, 3, true}, Case{8, 1, true}}) {
        EXPECT_EQ(LineHasDataNumber(c.category, c.item), c.five) << c.category << "/" << c.item;
    }
}

TEST(ExternalDataLine, FourAndFiveFields) {
    const ResultList::Row row = Row("0", "000001", Gbk("空值"), Gbk("MSCI概念"));
    EXPECT_EQ(ExternalDataLine(row, false), Gbk("0|000001|MSCI概念|0.000"));
    EXPECT_EQ(ExternalDataLine(row, true), Gbk("0|000001|空值|MSCI概念|0.000"));
    EXPECT_EQ(ExternalDataLine(Row("", "600000", "", ""), true), "|600000|||0.000");
}

TEST(ExternalDataLine, SeparatorsAndLineBreaksInCellsCannotBreakTheLine) {
    const std::string text = Gbk("存贷款|结算\r\n票据\t承兑|");
    EXPECT_EQ(ExternalDataLine(Row("1", "600000", "2", text), true), Gbk("1|600000|2|存贷款｜结算  票据 承兑｜|0.000"));
    EXPECT_EQ(ExternalDataLine(Row("1", "6|0", "\t", "a", "1\n"), true), Gbk("1|6｜0| |a|1 "));
}

TEST(ExternalDataLine, LongTextIsShortenedOnACharacterBoundaryToFit254Bytes) {
    std::string chinese;
    for (int i = 0; i < 150; ++i) chinese += Gbk("业");  // 300 bytes
    const std::string line = ExternalDataLine(Row("1", "600000", "", chinese), false);
    // 9 bytes before the text and 6 after leave 239: 119 characters.
    EXPECT_EQ(line, "1|600000|" + chinese.substr(0, 238) + "|0.000");

    const std::string exact(254 - 15, 'a');
    EXPECT_EQ(ExternalDataLine(Row("1", "600000", "", exact), false).size(), 254u);
    EXPECT_EQ(ExternalDataLine(Row("1", "600000", "", exact + "b"), false), "1|600000|" + exact + "|0.000");

    // The escaped form is what must fit: a bar near the end becomes two bytes.
    const std::string bars = std::string(238, 'a') + "|";
    EXPECT_EQ(ExternalDataLine(Row("1", "600000", "", bars), false), "1|600000|" + std::string(238, 'a') + "|0.000");
}

struct HostileField {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const HostileField& c, std::ostream* os) {
    *os << c.name;
}

class HostileCell : public testing::TestWithParam<HostileField> {};

// TDX splits at every 0x7C byte and pairs a lead byte with whatever follows it.
TEST_P(HostileCell, NoControlByteNoBarByteAndNoLoneLeadByteReachTheLine) {
    const std::string escaped = EscapeExternalDataField(GetParam().in);
    EXPECT_EQ(escaped, GetParam().out);
    EXPECT_EQ(ExternalDataLine(Row("0", "000001", "", GetParam().in), false), "0|000001|" + GetParam().out + "|0.000");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileCell,
    testing::Values(HostileField{"NulAndEscInLegacyText", Gbk("主营") + std::string("\0\x1b[2J", 5) + Gbk("业务"),
                                 Gbk("主营") + "[2J" + Gbk("业务")},
                    HostileField{"EveryOtherControlByteDropped",
                                 std::string("a\x01\x07\x08\x0b\x0c\x1f\x7f"
                                             "b"),
                                 "ab"},
                    HostileField{"BreaksStillBecomeSpaces", "a\r\n\tb", "a   b"},
                    // 亅 (81 7C) has no common simplified form; 東 (96 7C) is 东, 億 (83 7C) is 亿.
                    HostileField{"TrailBarOfARareCharacter", "\x81\x7c|", "?" + Gbk("｜")},
                    HostileField{"TrailBarOfNameCharacters", "\x96\x7c\x83\x7c", Gbk("东亿")},
                    HostileField{"LeadByteAndBarMakeOneCharacter", "a\xB0|", "a?"},
                    HostileField{"LeadByteBeforeALineBreak", "a\xB0\r", "a? "},
                    HostileField{"LeadByteAtTheEnd", "a\xB0", "a?"},
                    HostileField{"EuroAndHighTrailKept", "\x80\xB0\xA1\x81\x40", "\x80\xB0\xA1\x81\x40"}),
    [](const testing::TestParamInfo<HostileField>& row) { return std::string(row.param.name); });

struct LongLine {
    const char* name;
    ResultList::Row row;
    bool withDataNumber;
    std::string expected;
};

void PrintTo(const LongLine& c, std::ostream* os) {
    *os << c.name;
}

class HostileLength : public testing::TestWithParam<LongLine> {};

// Every field counts against the 254 bytes: the text gives way first, then the number, the
// data number, the code and the market.
TEST_P(HostileLength, EveryFieldIsCutSoTheLineIsAtMost254Bytes) {
    const std::string line = ExternalDataLine(GetParam().row, GetParam().withDataNumber);
    EXPECT_LE(line.size(), kMaxExternalDataLineBytes);
    EXPECT_EQ(line, GetParam().expected);
}

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileLength,
    testing::Values(LongLine{"LongNumberTakesTheTextFirst", Row("1", "600000", "", "abc", std::string(250, '9')), false,
                             "1|600000||" + std::string(244, '9')},
                    LongLine{"LongNumberAndText", Row("1", "600000", "201", Gbk("业务"), std::string(300, '9')), true,
                             "1|600000|201||" + std::string(240, '9')},
                    LongLine{"LongCodeTakesTextNumberThenItself", Row("0", std::string(300, '0'), "", "t", "1.5"),
                             false, "0|" + std::string(250, '0') + "||"},
                    LongLine{"LongDataNumberBeforeTheCode", Row("0", "000001", std::string(300, '2'), "t", "1"), true,
                             "0|000001|" + std::string(243, '2') + "||"},
                    LongLine{"ChineseNumberCutOnACharacterBoundary", Row("0", "000001", "", "", Repeat(Gbk("万"), 200)),
                             false, "0|000001||" + Repeat(Gbk("万"), 122)},
                    LongLine{"EscapedBarsInTheCodeCountTwice", Row("0", std::string(200, '|'), "", "", ""), false,
                             "0|" + Repeat(Gbk("｜"), 125) + "||"},
                    LongLine{"EveryFieldHuge",
                             Row(std::string(300, '1'), std::string(300, '2'), std::string(300, '3'),
                                 std::string(300, '4'), std::string(300, '5')),
                             true, std::string(250, '1') + "||||"}),
    [](const testing::TestParamInfo<LongLine>& row) { return std::string(row.param.name); });

TEST(GbkPrefix, NeverSplitsADoubleByteCharacter) {
    const std::string text = "a" + Gbk("中") + "\x80" + Gbk("文");  // 1 + 2 + 1 (euro) + 2 bytes
    EXPECT_EQ(GbkPrefix(text, 0), "");
    EXPECT_EQ(GbkPrefix(text, 2), "a");
    EXPECT_EQ(GbkPrefix(text, 3), "a" + Gbk("中"));
    EXPECT_EQ(GbkPrefix(text, 4), "a" + Gbk("中") + "\x80");
    EXPECT_EQ(GbkPrefix(text, 5), "a" + Gbk("中") + "\x80");
    EXPECT_EQ(GbkPrefix(text, 99), text);
}

}  // namespace
