// The collectors' patterns over arbitrary GBK subjects: pages and lists as the sites send them.
// Byte 0 picks the pattern and the flags; the rest is the subject.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sources/legacy/regex_object.h"
#include "web/gbk_codec.h"

namespace {

struct Pattern {
    std::string text;
    int groups;
    bool quoteToken;
};

std::vector<Pattern> CollectorPatterns() {
    std::string record = "\"";
    for (int group = 1; group <= 26; ++group) record += group == 1 ? "(.*?)" : ",(.*?)";
    record += "\"";
    return {
        {"total:(.*?)}", 1, false},
        {record, 26, false},
        {"\\<span>(.*?)\\</span>", 1, false},
        {"tag=\"(.*?)\">(.*?)</a></li>", 2, false},
        {Gbk("tag=#引号(.*?)#引号>(.*?)</a></li>"), 2, true},
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<Pattern> patterns = CollectorPatterns();
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const Pattern& pattern = patterns[(selector & 0x07) % patterns.size()];
    const bool caseSensitive = (selector & 0x08) != 0;
    const bool multiline = (selector & 0x10) == 0;
    const bool global = (selector & 0x20) == 0;
    const std::string subject(reinterpret_cast<const char*>(data) + 1, size - 1);

    RegexObject regex;
    FUZZ_CHECK(regex.Search(pattern.text, subject, caseSensitive, multiline, global, pattern.quoteToken));
    const int count = regex.MatchCount();
    FUZZ_CHECK(count >= 0);
    FUZZ_CHECK(global || count <= 1);
    FUZZ_CHECK(regex.SubMatchCount() == (count > 0 ? pattern.groups : 0));

    // Matches never overlap and come in subject order; a position, when found, is where the
    // text really is.
    size_t endOfLast = 0;
    for (int match = 1; match <= count; ++match) {
        int position = -1;
        const std::string text = regex.MatchText(match, &position);
        FUZZ_CHECK(position == -2 || position >= 0);
        if (position >= 0) {
            FUZZ_CHECK(subject.compare(static_cast<size_t>(position), text.size(), text) == 0);
            FUZZ_CHECK(static_cast<size_t>(position) >= endOfLast);
            endOfLast = static_cast<size_t>(position) + text.size();
        }
        for (int group = 1; group <= pattern.groups; ++group) {
            int groupPosition = -1;
            const std::string groupText = regex.SubMatchText(match, group, &groupPosition);
            FUZZ_CHECK(groupText.size() <= text.size());
            if (groupPosition >= 0) {
                FUZZ_CHECK(subject.compare(static_cast<size_t>(groupPosition), groupText.size(), groupText) == 0);
            }
        }
    }
    // Out of range reads are empty, never a crash.
    FUZZ_CHECK(regex.MatchText(count + 1).empty());
    FUZZ_CHECK(regex.SubMatchText(1, pattern.groups + 1).empty());
    FUZZ_CHECK(regex.SubMatchText(0, 1).empty());
    return 0;
}
