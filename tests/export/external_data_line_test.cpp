#include "export/external_data_line.h"

#include <gtest/gtest.h>

#include <string>

#include "web/gbk_codec.h"

namespace {

ResultStore::Row Row(const std::string& market, const std::string& code, const std::string& number,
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
    const ResultStore::Row row = Row("0", "000001", Gbk("空值"), Gbk("MSCI概念"));
    EXPECT_EQ(ExternalDataLine(row, false), Gbk("0|000001|MSCI概念|0.000"));
    EXPECT_EQ(ExternalDataLine(row, true), Gbk("0|000001|空值|MSCI概念|0.000"));
    EXPECT_EQ(ExternalDataLine(Row("", "600000", "", ""), true), "|600000|||0.000");
}

TEST(ExternalDataLine, SeparatorsAndLineBreaksInCellsCannotBreakTheLine) {
    const std::string text = Gbk("存贷款|结算\r\n票据\t承兑|");
    EXPECT_EQ(ExternalDataLine(Row("1", "600000", "2", text), true), Gbk("1|600000|2|存贷款｜结算  票据 承兑｜|0.000"));
    // 亅 is 81 7C in GBK: its trail byte is not a separator.
    EXPECT_EQ(EscapeExternalDataField("\x81\x7c|"), "\x81\x7c" + Gbk("｜"));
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
