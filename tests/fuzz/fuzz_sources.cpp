// What today's sites send, as the current-source profile reads it: the datacenter report
// envelope (UTF-8 JSON) and the THS company and concept pages (GBK, read as UTF-8). Byte 0
// picks the reader; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "sources/datacenter_client.h"
#include "sources/ths_page_reader.h"
#include "web/gbk_codec.h"
#include "web/regex_object.h"

namespace {

void ReadReport(std::string_view body) {
    static const std::vector<std::string> columns = {"SECUCODE", "SECURITY_CODE", "END_DATE"};
    const ReportPage page = ReadReportPage(body, columns);
    if (page.kind == ReportPage::Kind::Unexpected) FUZZ_CHECK(!page.detail.empty());
    if (page.kind != ReportPage::Kind::Rows) FUZZ_CHECK(page.rows.empty());
    for (const auto& row : page.rows) {
        FUZZ_CHECK(row.is_object());
        for (const std::string& column : columns) FUZZ_CHECK(row.contains(column));
    }
}

// What the THS readers find must reach the legacy collectors intact through the pages they
// are handed: the sixth plain span, and the tag of each concept link.
void ReadThsPage(std::string_view utf8) {
    const std::string mainBusiness = ReadMainBusiness(utf8);
    FUZZ_CHECK(mainBusiness.find_first_of("\r\n") == std::string::npos);
    RegexObject regex;
    // A zero byte in the text ends the legacy page (Utf8ToGbk stops there), and a '<' would
    // open a tag in it; neither is held against the round trip.
    if (!mainBusiness.empty() && mainBusiness.find_first_of(std::string_view("<\0", 2)) == std::string::npos) {
        regex.Search("\\<span>(.*?)\\</span>", Utf8ToGbk(LegacyCompanyPage(mainBusiness)));
        FUZZ_CHECK(regex.SubMatchText(6, 1) == Utf8ToGbk(mainBusiness));
    }
    const std::vector<std::string> names = ReadConceptNames(utf8);
    for (const std::string& name : names) FUZZ_CHECK(!name.empty());
    IsForbiddenPage(200, utf8);
    MentionsCaptcha(utf8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            ReadReport(body);
            break;
        case 1:
            ReadThsPage(GbkToUtf8(body));  // the page as it arrives
            break;
        default:
            ReadThsPage(body);  // bytes that were never GBK
            break;
    }
    return 0;
}
