/*
 * Checks the pattern dialect of RegexObject and the way it numbers and locates its results, on
 * small subjects in GBK. A table of cases runs one search each and compares group 1 of every match
 * in order. The separate tests after it cover indexes out of range, a second search on the same
 * object, byte positions and runaway backtracking. Search comes first and leaves its result in the
 * object; the count and text readers then answer from that state until another Search replaces it.
 */
#include "sources/legacy/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/gbk_codec.h"

namespace {

// The returned name becomes part of the test's name, so googletest accepts only letters, digits
// and underscores in it, and two rows of a suite may not share one.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

// The constants further down fill these fields by position. All four are bool, so a changed field
// order would still compile and quietly alter the cases.
struct Flags {
    bool caseSensitive = false;
    bool multiline = true;
    bool global = true;
    // When set, #引号 in the pattern stands for a double quote; when off, the same characters match
    // only themselves.
    bool quoteToken = false;
};

struct SearchCase {
    const char* name;
    const char* pattern;  // UTF-8 here, handed over as GBK
    const char* subject;
    Flags flags;
    // What Search returns: whether the pattern could be used, not whether it matched. The
    // case_sensitive row finds nothing and is still accepted, while the unbalanced parenthesis is
    // refused.
    bool accepted;
    std::vector<const char*> firstGroups;  // group 1 of every match, in order
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class RegexSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(RegexSearch, FindsTheExpectedMatches) {
    const SearchCase& c = GetParam();
    RegexObject regex;
    const Flags& f = c.flags;
    EXPECT_EQ(regex.Search(Gbk(c.pattern), Gbk(c.subject), f.caseSensitive, f.multiline, f.global, f.quoteToken),
              c.accepted);
    // Fatal on purpose of the loop below, which reads as many matches as the row expects.
    ASSERT_EQ(regex.MatchCount(), static_cast<int>(c.firstGroups.size()));
    for (size_t i = 0; i < c.firstGroups.size(); ++i)
        EXPECT_EQ(regex.SubMatchText(static_cast<int>(i) + 1, 1), Gbk(c.firstGroups[i])) << "match " << i + 1;
    // One past the last match reads as empty text. For a row without matches this asks for match
    // 1.
    EXPECT_EQ(regex.SubMatchText(static_cast<int>(c.firstGroups.size()) + 1, 1), "");
}

const Flags kDefault{};
const Flags kCaseSensitive{true, true, true, false};
const Flags kSingleLine{false, false, true, false};
const Flags kFirstOnly{false, true, false, false};
const Flags kQuoteToken{false, true, true, true};

// Some rows need a trace. For "(x*)" on "x平a" the matches are "x", then an empty one before 平, one
// before a and one at the end, four in all; stepping by byte would stop inside 平 and give a fifth.
// For "(aa)" on "aaaaa" the search resumes at offsets 2 and 4, and the single a left over cannot
// match.
INSTANTIATE_TEST_SUITE_P(
    Dialect, RegexSearch,
    testing::Values(
        SearchCase{"total", "total:(.*?)}", "var a={rank:[\"x\"],total:3791}", kDefault, true, {"3791"}},
        SearchCase{"case_ignored", "total:(.*?)}", "{TOTAL:12}", kDefault, true, {"12"}},
        SearchCase{"case_sensitive", "total:(.*?)}", "{TOTAL:12}", kCaseSensitive, true, {}},
        SearchCase{"no_closing_brace", "total:(.*?)}", "total:12]", kDefault, true, {}},
        SearchCase{"unbalanced_parenthesis", "(total:(.*?)}", "total:12}", kDefault, false, {}},
        SearchCase{"dot_stops_at_line_feed", "tag=\"(.*?)\">", "<a tag=\"ab\ncd\">", kDefault, true, {}},
        SearchCase{"lazy_group_on_one_line", "tag=\"(.*?)\">", "<a tag=\"ab\">x\">", kDefault, true, {"ab"}},
        SearchCase{"quote_token", "tag=#引号(.*?)#引号", "<a tag=\"v\">", kQuoteToken, true, {"v"}},
        SearchCase{
            "quote_token_off_is_literal", "tag=#引号(.*?)#引号", "tag=#引号v#引号 tag=\"w\"", kDefault, true, {"v"}},
        SearchCase{"dot_is_one_chinese_character", "^(..)", "平安银行", kDefault, true, {"平安"}},
        SearchCase{"chinese_in_pattern", "(银.)", "平安银行", kDefault, true, {"银行"}},
        SearchCase{"escaped_angle_brackets",
                   "\\<span>(.*?)\\</span>",
                   "<span>甲</span><span>乙</span>",
                   kDefault,
                   true,
                   {"甲", "乙"}},
        SearchCase{"unknown_escape_is_the_letter", "(\\y\\h\\Q)", "yhq y\th", kDefault, true, {"yhq"}},
        SearchCase{"vertical_tab_escape_only", "a(\\v)", "a\n a\v", kDefault, true, {"\v"}},
        SearchCase{"posix_class_syntax_is_literal", "([[:alpha:]]+)", "1 a]] 2", kDefault, true, {"a]]"}},
        SearchCase{"unicode_escape", "(\\u4E2D)", "一中", kDefault, true, {"中"}},
        SearchCase{"hex_escape", "(\\x41)", "zA", kCaseSensitive, true, {"A"}},
        SearchCase{"line_anchors_multiline", "^(b)$", "a\nb\r\nc", kDefault, true, {"b"}},
        SearchCase{"line_anchors_single_line", "^(b)$", "a\nb\nc", kSingleLine, true, {}},
        SearchCase{"dollar_at_very_end_only", "(b)$", "ab\n", kSingleLine, true, {}},
        SearchCase{"empty_class_never_matches", "(a[])", "a", kDefault, true, {}},
        SearchCase{"negated_empty_class_matches_line_feed", "a([^])", "a\n", kDefault, true, {"\n"}},
        SearchCase{"unset_backreference_matches_empty", "(a)?\\1(b)", "b", kDefault, true, {""}},
        SearchCase{"first_match_only", "(\\d)", "1 2 3", kFirstOnly, true, {"1"}},
        SearchCase{"empty_matches_advance_one_character", "(x*)", "x平a", kDefault, true, {"x", "", "", ""}},
        SearchCase{"each_search_starts_after_the_last_match", "(aa)", "aaaaa", kDefault, true, {"aa", "aa"}}),
    CaseName<SearchCase>);

TEST(RegexObject, ReadsMatchesAndGroupsByIndexFromOne) {
    RegexObject regex;
    ASSERT_TRUE(regex.Search(Gbk("\"(.*?),(.*?),(.*?)\""), Gbk("[\"1,600000,浦发银行\",\"2,000001,平安银行\"]")));
    ASSERT_EQ(regex.MatchCount(), 2);
    EXPECT_EQ(regex.SubMatchCount(), 3);
    EXPECT_EQ(regex.MatchText(2), Gbk("\"2,000001,平安银行\""));
    EXPECT_EQ(regex.SubMatchText(2, 3), Gbk("平安银行"));
    EXPECT_EQ(regex.SubMatchText(1, 2), "600000");
    // The readers never change the state: the same match reads the same again.
    EXPECT_EQ(regex.SubMatchText(1, 2), "600000");
    // Match 0, a match past the end, group 0, a group past the end and a negative match all read
    // as empty. Group 0 is therefore not a way to get the whole match; MatchText is.
    for (auto [match, group] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 4}, {-1, 1}})
        EXPECT_EQ(regex.SubMatchText(match, group), "") << match << "," << group;
    EXPECT_EQ(regex.MatchText(3), "");
    EXPECT_EQ(regex.MatchText(0), "");
}

TEST(RegexObject, NewSearchDiscardsThePreviousOne) {
    RegexObject regex;
    EXPECT_EQ(regex.MatchCount(), 0);
    EXPECT_EQ(regex.SubMatchCount(), 0);
    ASSERT_TRUE(regex.Search("(a)(b)", "ab ab"));
    EXPECT_EQ(regex.MatchCount(), 2);
    // A pattern that cannot be compiled still clears the two matches of the search before it.
    EXPECT_FALSE(regex.Search("(", "ab ab"));
    EXPECT_EQ(regex.MatchCount(), 0);
    EXPECT_EQ(regex.SubMatchCount(), 0);
    EXPECT_EQ(regex.SubMatchText(1, 1), "");
    ASSERT_TRUE(regex.Search("(a)(b)", "xy"));
    EXPECT_EQ(regex.MatchCount(), 0);
    // The pattern has two groups, yet the count is 0: without a match there are no groups to
    // count.
    EXPECT_EQ(regex.SubMatchCount(), 0);
}

TEST(RegexObject, PositionsAreByteOffsetsIntoTheGbkSubject) {
    RegexObject regex;
    const std::string subject = Gbk("中中abab 代码=600000");
    ASSERT_TRUE(regex.Search("ab", subject));
    // Starts at a value that is neither an offset nor the -2 used for "no position", so each check
    // shows that the call wrote it.
    int position = -1;
    EXPECT_EQ(regex.MatchText(1, &position), "ab");
    EXPECT_EQ(position, 4);
    // The second "ab" starts at character 4 but byte 6.
    EXPECT_EQ(regex.MatchText(2, &position), "ab");
    EXPECT_EQ(position, 6);

    ASSERT_TRUE(regex.Search(Gbk("代码=(\\d+)"), subject));
    EXPECT_EQ(regex.MatchText(1, &position), Gbk("代码=600000"));
    // 中中 takes 4 bytes, abab 4 and the space 1, so the match starts at 9. The group follows 代码=,
    // which is 5 bytes, at 14.
    EXPECT_EQ(position, 9);
    EXPECT_EQ(regex.SubMatchText(1, 1, &position), "600000");
    EXPECT_EQ(position, 14);
    EXPECT_EQ(subject.substr(14), "600000");
    // The pattern matched once, so match 2 does not exist; the position is set to -2 rather than
    // left at 14.
    regex.SubMatchText(2, 1, &position);
    EXPECT_EQ(position, -2);
}

TEST(RegexObject, PositionOfTextThatIsNotInTheSubjectBytes) {
    RegexObject regex;
    // A lead byte before a space is not GBK: it decodes to U+FFFD and reads back as '?'.
    ASSERT_TRUE(regex.Search("(.) (a)", std::string("\x81 ab")));
    int position = 0;
    EXPECT_EQ(regex.SubMatchText(1, 1, &position), "?");
    EXPECT_EQ(position, -2);
    EXPECT_EQ(regex.SubMatchText(1, 2, &position), "a");
    // The undecodable byte still counts as one: 0x81 is byte 0, the space byte 1 and a byte 2.
    EXPECT_EQ(position, 2);
    ASSERT_TRUE(regex.Search("(x)?(a)", "ab"));
    EXPECT_EQ(regex.SubMatchText(1, 1, &position), "");
    EXPECT_EQ(position, -2);
}

TEST(RegexObject, MatchLimitEndsAHostileSearch) {
    // Nested repeats over a long run without the final "y" backtrack exponentially.
    const std::string hostile = "a a " + std::string(5000, 'x') + " y";
    RegexObject regex;
    // Both "a" matches come before the run of x. Hitting the limit ends the search but keeps them,
    // and Search still returns true.
    EXPECT_TRUE(regex.Search("a|(x+x+)+y", hostile));
    EXPECT_EQ(regex.MatchCount(), 2);
    // The same end with nothing found before it: accepted, with no matches. The space before the
    // final y keeps the run of x from ever completing the pattern.
    EXPECT_TRUE(regex.Search("(x+x+)+y", hostile, false, true, true));
    EXPECT_EQ(regex.MatchCount(), 0);
}

}  // namespace
