#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "web/http_request.h"

namespace {

template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

struct NewCookiesCase {
    const char* name;
    const char* responseHeaders;
    const char* newCookies;
};

void PrintTo(const NewCookiesCase& c, std::ostream* os) {
    *os << c.name;
}

class NewCookies : public testing::TestWithParam<NewCookiesCase> {};

TEST_P(NewCookies, TakeNameAndValueOfEverySetCookieLine) {
    EXPECT_EQ(NewCookiesFromHeaders(GetParam().responseHeaders), GetParam().newCookies);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewCookies,
    testing::Values(
        NewCookiesCase{"TwoWithPathAttributes", "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2; Path=/\r\n", "a=1; b=2"},
        NewCookiesCase{"OthersIgnored", "Content-Type: text/html\r\nSet-Cookie: a=1; Path=/\r\nServer: x\r\n", "a=1"},
        NewCookiesCase{"NoAttributes", "Set-Cookie: c=3\r\n", "c=3"},
        NewCookiesCase{"NoCookieLines", "Content-Type: text/html\r\nContent-Length: 3\r\n", ""},
        NewCookiesCase{"Empty", "", ""},
        NewCookiesCase{"LastLineWithoutCrLf", "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2", "a=1; b=2"},
        NewCookiesCase{"ValueWithEquals", "Set-Cookie: tok=ab==; HttpOnly\r\n", "tok=ab=="},
        NewCookiesCase{"NoSpaceAfterColon", "Set-Cookie:k=v;Path=/\r\n", "k=v"},
        NewCookiesCase{"FullWidthSpacesTrimmed", "Set-Cookie:\xA1\xA1 d=4 \xA1\xA1; Path=/\r\n", "d=4"}),
    CaseName<NewCookiesCase>);

TEST(SetCookieSpelling, EveryLetterCaseBecomesSetCookie) {
    EXPECT_EQ(NormaliseSetCookieSpelling("set-cookie: s=9; path=/\r\nSET-COOKIE: t=1\r\nX-sEt-CoOkIe-Hint: 1\r\n"),
              "Set-Cookie: s=9; path=/\r\nSet-Cookie: t=1\r\nX-Set-Cookie-Hint: 1\r\n");
    EXPECT_EQ(NormaliseSetCookieSpelling("Content-Type: text/plain\r\n"), "Content-Type: text/plain\r\n");
}

TEST(SetCookieSpelling, LowerCaseNameStillYieldsItsCookie) {
    EXPECT_EQ(NewCookiesFromHeaders(NormaliseSetCookieSpelling("set-cookie: s=9; path=/\r\n")), "s=9");
}

struct MergeCase {
    const char* name;
    const char* jar;
    const char* newCookies;
    const char* merged;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class CookieMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(CookieMerge, GivesTheJar) {
    EXPECT_EQ(MergeCookies(GetParam().jar, GetParam().newCookies), GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(Table, CookieMerge,
                         testing::Values(MergeCase{"ReplaceAndDelete", "a=1;b=2;", "b=3; c=deleted", "a=1;b=3;"},
                                         MergeCase{"NothingNewOnlyStripsSpaces", "a = 1; b=2 ;", "", "a=1;b=2;"},
                                         MergeCase{"NothingNewKeepsOddJarAsIs", "a=1;;x;", "", "a=1;;x;"},
                                         MergeCase{"SpacesOnlyIsNothingNew", "a=1 ;", " \xA1\xA1 ", "a=1;"},
                                         MergeCase{"IntoEmptyJar", "", "x=1; y=2", "x=1;y=2;"},
                                         MergeCase{"DeletedRemovesExisting", "a=1;b=2;", "a=deleted", "b=2;"},
                                         MergeCase{"EmptyValueRemovesExisting", "a=1;b=2;", "a=", "b=2;"},
                                         MergeCase{"NamesAreCaseSensitive", "A=1;", "a=2", "A=1;a=2;"},
                                         MergeCase{"OnlyFirstOfSameNameReplaced", "a=1;a=2;", "a=3", "a=3;a=2;"},
                                         MergeCase{"LaterNewWinsOverEarlierNew", "", "a=1; a=2", "a=2;"},
                                         MergeCase{"PieceWithoutEqualsDropped", "a=1;", "flag", "a=1;"},
                                         MergeCase{"ValueKeepsLaterEquals", "", "t=ab==", "t=ab==;"},
                                         MergeCase{"JarWithoutTrailingSemicolon", "a=1", "b=2", "a=1;b=2;"},
                                         MergeCase{"EmptyPiecesInsideDropped", "a=1;;b=2;", "c=3", "a=1;b=2;c=3;"},
                                         MergeCase{"FullWidthSpacesRemoved",
                                                   "a=\xA1\xA1"
                                                   "1;",
                                                   "b=\xA1\xA1"
                                                   "2",
                                                   "a=1;b=2;"},
                                         MergeCase{"GbkValueKept", "", "n=\xC6\xBD\xB0\xB2", "n=\xC6\xBD\xB0\xB2;"}),
                         CaseName<MergeCase>);

}  // namespace
