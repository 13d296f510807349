/*
 * Fixes how JsonDocument loads GBK text, finds values by path, turns them into text and writes
 * JSON back. A load that fails must leave the document empty, so several tests load something good
 * first and then something bad. The JsonText tests only read, and share one document that is
 * loaded once for the suite; the others load their own. The last tests hold the limits on members,
 * nesting and size.
 */
#include "sources/legacy/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/gbk_codec.h"

namespace {

// Serves any parameter type with a member called name, which GoogleTest then shows instead of a
// number.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

// The third score is a string while the other two are numbers, so both kinds are read through the
// same path.
const char* const kRecords =
    R"([{"Code":"600000","TotalScore":72.5},{"Code":"000001","TotalScore":80},{"Code":"300750","TotalScore":"暂无"}])";

TEST(JsonDocument, DataApiRecordsAreAddressedByQuotedIndex) {
    JsonDocument document;
    ASSERT_TRUE(document.Load(Gbk(kRecords)));
    // Filled beforehand to show that MemberNames replaces the content of the list and does not add
    // to it.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(document.MemberNames("", names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(document.GetText("['1'].Code"), "000001");
    EXPECT_EQ(document.GetText("[\"1\"].Code"), "000001");
    // Single quotes, double quotes and a bare number all reach the same element.
    EXPECT_EQ(document.GetText("[1].Code"), "000001");
    EXPECT_EQ(document.GetText("['0'].TotalScore"), "72.5");
    EXPECT_EQ(document.GetText("['1'].TotalScore"), "80");
    EXPECT_EQ(document.GetText("['2'].TotalScore"), Gbk("暂无"));
    EXPECT_EQ(document.GetText("['3'].Code"), "");
    // An index has to be written as MemberNames gives it: with a leading zero it matches no
    // element.
    EXPECT_EQ(document.GetText("['01'].Code"), "");
    EXPECT_EQ(document.ElementCount(), 3);
}

TEST(JsonDocument, TextThatIsNotJsonLeavesANullRoot) {
    JsonDocument document;
    // Loaded first so that the failing load below has something to discard. Values of an earlier
    // answer must not be readable after a bad one.
    ASSERT_TRUE(document.Load(Gbk(kRecords)));
    EXPECT_FALSE(document.Load("<html><body>502 Bad Gateway</body></html>"));
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(document.MemberNames("", names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(document.GetText("['0'].Code"), "");
    EXPECT_EQ(document.ElementCount(), 0);
    EXPECT_FALSE(document.HasMember(""));
    for (const char* text : {"", "null", "  ", "{'a':1}", "[1,]", "{\"a\":1} x"})
        EXPECT_FALSE(document.Load(text)) << text;
    EXPECT_TRUE(document.Load(" \r\n[1]\n"));
    // A lone zero is a real value and must not be confused with the null root.
    EXPECT_TRUE(document.Load("0"));
}

struct TextCase {
    const char* name;
    const char* path;  // UTF-8, handed over as GBK
    const char* expected;
};

// GoogleTest finds this by the argument's type. Without it a failure would print the bytes of the
// struct, which say nothing about the case.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonText : public testing::TestWithParam<TextCase> {
protected:
    // Runs once before the first JsonText test, and one load serves them all. That holds as long
    // as no test in the suite loads anything into the shared document.
    static void SetUpTestSuite() {
        document = new JsonDocument;
        // Two of the names end in a byte that equals a bracket or a backslash in GBK. A path read
        // byte by byte would break in the middle of such a character.
        ASSERT_TRUE(document->Load(Gbk(R"({
            "half": 66.5, "whole": 80, "wholeFloat": 80.0, "grouped": "1,234,567", "negative": -2.5,
            "sum": 0.30000000000000004, "long": 1.23456789012345, "big": 123456789012345678,
            "huge": 1e21, "minus": -42, "thirteen": 9999999999999, "fourteen": 99999999999999,
            "beyondInt64": 18446744073709551610, "tiny": 0.0000001, "small": 0.000001, "zero": -0.0, "null": null, "yes": true,
            "name": "平安银行", "乚": "trail byte is a bracket", "乗": "trail byte is a backslash",
            "7": "seven", "a b": "spaced", "it's": "quoted",
            "sdltgd": [{"sdltgd": [{"gdmc": "甲"}, {"gdmc": "乙"}, {"gdmc": "丙", "cgs": 1234567.5}]}],
            "list": [1.23456789012345, "x"], "object": {"k": [1, {"m": "n"}]}
        })")));
    }
    static void TearDownTestSuite() {
        delete document;
        document = nullptr;
    }
    static JsonDocument* document;
};

JsonDocument* JsonText::document = nullptr;

TEST_P(JsonText, ReadsTheTextForm) {
    // Path and expected text are both converted, because the document takes and gives GBK.
    EXPECT_EQ(document->GetText(Gbk(GetParam().path)), Gbk(GetParam().expected));
}

// How a path begins decides the digits of a number: after a name it has 13, after a leading
// subscript 15. So 99999999999999, with 14 digits, reads as 100000000000000 through fourteen but
// unchanged through ['fourteen']. list[0] begins with a name and gets 13. Exponents appear at 1e21
// and at 1e-7, while 0.000001 is still written out. A malformed path gives the same empty text as
// a missing value, so a caller cannot tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Paths, JsonText,
    testing::Values(
        TextCase{"half", "half", "66.5"}, TextCase{"whole", "whole", "80"},
        TextCase{"whole_float_has_no_point", "wholeFloat", "80"}, TextCase{"string_unchanged", "grouped", "1,234,567"},
        TextCase{"negative", "negative", "-2.5"}, TextCase{"thirteen_digits_after_name", "long", "1.234567890123"},
        TextCase{"fifteen_digits_after_subscript", "['long']", "1.23456789012345"},
        TextCase{"rounding_hides_binary_noise", "sum", "0.3"},
        TextCase{"large_whole_number_plain", "big", "123456789012300000"},
        TextCase{"large_whole_number_fifteen", "['big']", "123456789012346000"},
        TextCase{"huge_in_exponent_form", "huge", "1e+21"}, TextCase{"negative_whole", "minus", "-42"},
        TextCase{"thirteen_digit_whole", "thirteen", "9999999999999"},
        TextCase{"fourteen_digit_whole_rounds", "fourteen", "100000000000000"},
        TextCase{"fourteen_digit_whole_fifteen", "['fourteen']", "99999999999999"},
        TextCase{"unsigned_beyond_int64", "beyondInt64", "18446744073710000000"},
        TextCase{"tiny_in_exponent_form", "tiny", "1e-7"}, TextCase{"small_plain", "small", "0.000001"},
        TextCase{"negative_zero", "zero", "0"}, TextCase{"null_is_empty", "null", ""},
        TextCase{"missing_is_empty", "nothing", ""}, TextCase{"true", "yes", "true"},
        TextCase{"chinese_string", "name", "平安银行"},
        TextCase{"chinese_name_with_bracket_trail_byte", "乚", "trail byte is a bracket"},
        TextCase{"quoted_chinese_key", "['乗']", "trail byte is a backslash"},
        TextCase{"numeric_subscript_selects_decimal_member", "[7]", "seven"},
        TextCase{"quoted_key_with_space", "['a b']", "spaced"},
        TextCase{"escaped_quote_in_key", "['it\\'s']", "quoted"}, TextCase{"double_quoted_key", "[\"7\"]", "seven"},
        TextCase{"nested", "sdltgd[0].sdltgd[1].gdmc", "乙"},
        TextCase{"nested_number", "sdltgd[0].sdltgd[2].cgs", "1234567.5"},
        TextCase{"index_out_of_range", "sdltgd[0].sdltgd[9].gdmc", ""}, TextCase{"step_into_string", "name.length", ""},
        TextCase{"step_into_number", "half[0]", ""}, TextCase{"array_element_after_name", "list[0]", "1.234567890123"},
        TextCase{"object_as_json", "object", "{\"k\":[1,{\"m\":\"n\"}]}"},
        TextCase{"malformed_double_dot", "object..k", ""}, TextCase{"malformed_open", "list[0", ""},
        TextCase{"malformed_quote", "['name", ""}, TextCase{"malformed_subscript", "list[x]", ""},
        TextCase{"negative_subscript", "list[-1]", ""}, TextCase{"space_in_name", "a b", ""}),
    CaseName<TextCase>);

TEST_F(JsonText, CountsElementsAndMembers) {
    EXPECT_EQ(document->ElementCount("sdltgd[0].sdltgd"), 3);
    // An object counts its members, here the single inner sdltgd.
    EXPECT_EQ(document->ElementCount("sdltgd[0]"), 1);
    EXPECT_EQ(document->ElementCount("missing"), 0);
    // A string counts as no container: the result is 0 and not its length.
    EXPECT_EQ(document->ElementCount("name"), 0);
    EXPECT_EQ(document->ElementCount("half"), 0);
}

TEST_F(JsonText, HasMemberIsFalseForNullAndMissing) {
    EXPECT_TRUE(document->HasMember("half"));
    // The member exists in the text, but a null value is treated as if it did not.
    EXPECT_FALSE(document->HasMember("null"));
    EXPECT_FALSE(document->HasMember("missing"));
}

TEST(JsonDocument, MemberNamesKeepDocumentOrderAndWholeNames) {
    JsonDocument document;
    // One name contains a comma. It has to come back as one entry, which a list joined with commas
    // could not guarantee.
    ASSERT_TRUE(document.Load(Gbk(R"({"z":1,"a,b":2,"名称":3,"a":4})")));
    std::vector<std::string> names;
    EXPECT_EQ(document.MemberNames("", names), 4);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a,b", Gbk("名称"), "a"}));
    // A number has no members, so the result is 0 and the names from the call before are cleared.
    EXPECT_EQ(document.MemberNames("z", names), 0);
    EXPECT_TRUE(names.empty());
}

TEST(JsonDocument, WritesCompactJsonInDocumentOrder) {
    JsonDocument document;
    // A document that has loaded nothing is written as an empty object.
    EXPECT_EQ(document.GetText(""), "{}");
    ASSERT_TRUE(
        document.Load(Gbk("{ \"b\" : [1, 2.50, 80.0, \"x\\\"y\\\\\"], \"a\":{}, \"名\":\"值\", \"n\":null,"
                          " \"t\":true, \"c\":\"\\u0001\\n\", \"big\":12345678901234567890, \"e\":1e-9 }")));
    // Spaces outside strings go, 2.50 becomes 2.5 and 80.0 becomes 80. The 20-digit integer keeps
    // all its digits here, whereas a large number asked for by its own path is rounded to 13 or
    // 15.
    EXPECT_EQ(document.GetText(""), Gbk("{\"b\":[1,2.5,80,\"x\\\"y\\\\\"],\"a\":{},\"名\":\"值\",\"n\":null,\"t\":true,"
                                        "\"c\":\"\\u0001\\n\",\"big\":12345678901234567890,\"e\":1e-9}"));
    EXPECT_EQ(document.GetText("b"), "[1,2.5,80,\"x\\\"y\\\\\"]");
    EXPECT_EQ(document.GetText("a"), "{}");
    EXPECT_EQ(document.GetText("missing"), "");
}

TEST(JsonDocument, RepeatedNamesKeepTheFirstPlaceAndTheLastValue) {
    JsonDocument document;
    ASSERT_TRUE(document.Load(R"({"a":1,"b":2,"a":3})"));
    // The second a overwrites the value but not the position: a still comes before b, now with 3.
    EXPECT_EQ(document.GetText(""), "{\"a\":3,\"b\":2}");
    // Large objects look names up by an index instead of a scan.
    std::string text = "{";
    // Leaves a comma at the end, which the next line needs to continue the object.
    for (int k = 0; k < 40; ++k) text += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
    text += "\"k5\":\"five\",\"k39\":\"last\",\"k40\":40}";
    ASSERT_TRUE(document.Load(text));
    // 40 names from the loop and three more members, of which k5 and k39 are repeats: 40 + 1 = 41.
    EXPECT_EQ(document.ElementCount(), 41);
    EXPECT_EQ(document.GetText("k5"), "five");
    EXPECT_EQ(document.GetText("k39"), "last");
    std::vector<std::string> names;
    document.MemberNames("", names);
    // Still in sixth place although its value was replaced near the end of the text.
    EXPECT_EQ(names[5], "k5");
    EXPECT_EQ(names[40], "k40");
}

TEST(JsonDocument, ManyMembersLoadInLinearTime) {
    // Checking each new name against all earlier ones would take minutes here.
    std::string text = "{";
    // The comma goes before all names but the first, so nothing has to be cut off at the end.
    for (int k = 0; k < 200'000; ++k) text += (k ? ",\"" : "\"") + std::to_string(k) + "\":0";
    text += "}";
    JsonDocument document;
    ASSERT_TRUE(document.Load(text));
    EXPECT_EQ(document.ElementCount(), 200'000);
    EXPECT_EQ(document.GetText("['199999']"), "0");
}

std::string Nested(int depth) {
    // A depth of 3 gives [[[]]], the smallest valid text with that nesting.
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// The limit is inclusive: kMaxDepth levels load and one more fails. The last text has 1000
// brackets and an escaped quote inside a string, so a count of levels must know where strings end,
// escapes included.
TEST(JsonDocument, NestingDepthIsCapped) {
    JsonDocument document;
    EXPECT_TRUE(document.Load(Nested(JsonDocument::kMaxDepth)));
    EXPECT_FALSE(document.Load(Nested(JsonDocument::kMaxDepth + 1)));
    EXPECT_FALSE(document.HasMember(""));
    // A hostile text far deeper than any stack would carry.
    EXPECT_FALSE(document.Load(std::string(2'000'000, '[')));
    // The object is a level too, so the arrays that loaded alone above are now one too deep.
    EXPECT_FALSE(document.Load("{\"a\":" + Nested(JsonDocument::kMaxDepth) + "}"));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(document.Load("[\"" + std::string(1000, '[') + "\\\"[\"]"));
}

// The loop leaves room for three bytes, a further element of two and the closing bracket, so the
// bracket never pushes the text over the limit.
TEST(JsonDocumentBounds, ATextOverTheLoadCapReadsAsNotJson) {
    // [0,0,0,…]: the text at the cap loads, one byte more does not, and the document is left empty.
    std::string list = "[0";
    while (list.size() + 3 <= JsonDocument::kMaxTextBytes) list += ",0";
    list += "]";
    // Pads with spaces up to exactly the cap, which works because white space after the value is
    // allowed.
    list.resize(JsonDocument::kMaxTextBytes, ' ');
    JsonDocument document;
    ASSERT_TRUE(document.Load(list));
    EXPECT_GT(document.ElementCount(), 1000000);
    EXPECT_FALSE(document.Load(list + " "));
    // The million elements loaded a moment ago are gone, as after any other failed load.
    EXPECT_EQ(document.ElementCount(), 0);
    // One long string instead of many elements: the cap is on bytes, and the eight around the
    // string put it over.
    EXPECT_FALSE(document.Load("{\"a\":\"" + std::string(JsonDocument::kMaxTextBytes, 'x') + "\"}"));
}

}  // namespace
