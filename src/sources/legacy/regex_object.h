#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One regular expression (ECMAScript 3 dialect) over one GBK text, keeping all matches.
// Matching runs on characters of the decoded text; indices count from 1; failures are absorbed.
class RegexObject {
public:
    RegexObject();
    ~RegexObject();
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    bool Search(const std::string& pattern, const std::string& subject, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool quoteToken = false);
    int MatchCount() const;
    // A given `position` receives the byte offset of the text in the GBK subject, or -2 when
    // there is no such match or group, or the subject's bytes there are not the text (they
    // were not GBK and read back as '?').
    std::string SubMatchText(int matchIndex, int groupIndex, int* position = nullptr) const;
    std::string MatchText(int matchIndex, int* position = nullptr) const;
    int SubMatchCount() const;

    // Backtracking bounds per match attempt: a hostile subject that reaches one reads as
    // having no further match.
    static constexpr uint32_t kMatchLimit = 5'000'000;
    static constexpr uint32_t kDepthLimit = 100'000;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
