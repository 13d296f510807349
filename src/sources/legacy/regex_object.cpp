#include "sources/legacy/regex_object.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "web/gbk_codec.h"

namespace {

constexpr uint32_t kUnset = std::numeric_limits<uint32_t>::max();
constexpr size_t kCacheSize = 4;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 4 * 1024 * 1024;

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// PCRE2 gives these letters a meaning after a backslash that ECMAScript does not: there
// they stand for the letter itself.
bool isPcreOnlyEscape(char16_t c) {
    constexpr std::u16string_view letters = u"aeghkopACEGHKNPQRVXZz";
    return letters.find(c) != std::u16string_view::npos;
}

// Rewrites the few ECMAScript constructs PCRE2 reads differently: PCRE2-only escapes become
// literal letters, \v is the vertical tab alone, and "[" inside a class is an ordinary
// character (so "[[:alpha:]]" is no POSIX class).
std::u16string toPcreDialect(std::u16string_view pattern) {
    std::u16string out;
    out.reserve(pattern.size() + 8);
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            char16_t next = pattern[++i];
            if (next == u'v') {
                out += u"\\x0B";
            } else if (isPcreOnlyEscape(next)) {
                out += next;
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (inClass) {
            if (c == u'[') {
                out += u"\\[";
                continue;
            }
            if (c == u']') inClass = false;
        } else if (c == u'[') {
            inClass = true;
            out += c;
            if (i + 1 < pattern.size() && pattern[i + 1] == u'^') out += pattern[++i];
            continue;
        }
        out += c;
    }
    return out;
}

std::string replaceQuoteToken(const std::string& pattern) {
    // '#' is never a GBK trail byte, so a byte search only finds the token on character boundaries.
    static const std::string token = Gbk("#引号");
    std::string out;
    out.reserve(pattern.size());
    size_t from = 0;
    for (size_t at = pattern.find(token); at != std::string::npos; at = pattern.find(token, from)) {
        out.append(pattern, from, at - from);
        out += '"';
        from = at + token.size();
    }
    out.append(pattern, from, std::string::npos);
    return out;
}

struct CompiledPattern {
    std::u16string source;
    uint32_t options = 0;
    pcre2_code_16* code = nullptr;
    pcre2_match_data_16* matchData = nullptr;
    uint32_t captureCount = 0;

    CompiledPattern() = default;
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;
    ~CompiledPattern() {
        pcre2_match_data_free_16(matchData);
        pcre2_code_free_16(code);
    }
};

}  // namespace

struct RegexObject::Impl {
    // Collectors search with the same few patterns once per stock; compiling and JIT-compiling
    // each time would cost more than the match.
    std::vector<std::unique_ptr<CompiledPattern>> cache;
    CompiledPattern* current = nullptr;

    std::string subjectGbk;
    std::u16string subject;
    size_t matchCount = 0;
    uint32_t pairsPerMatch = 0;
    std::vector<uint32_t> offsets;  // per match: start and end of the match, then of each group

    // UTF-16 index to byte offset in subjectGbk, built on the first position request.
    mutable std::vector<uint32_t> unitToByte;

    pcre2_compile_context_16* compileContext = nullptr;
    pcre2_match_context_16* matchContext = nullptr;
    pcre2_jit_stack_16* jitStack = nullptr;

    Impl() {
        compileContext = pcre2_compile_context_create_16(nullptr);
        if (compileContext) {
            // "." stops at CR and LF, and "^"/"$" see both as line breaks, as ECMAScript does.
            pcre2_set_newline_16(compileContext, PCRE2_NEWLINE_ANYCRLF);
            pcre2_set_compile_extra_options_16(compileContext,
                                               PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL | PCRE2_EXTRA_ALT_BSUX);
        }
        matchContext = pcre2_match_context_create_16(nullptr);
        if (matchContext) {
            pcre2_set_match_limit_16(matchContext, RegexObject::kMatchLimit);
            pcre2_set_depth_limit_16(matchContext, RegexObject::kDepthLimit);
            jitStack = pcre2_jit_stack_create_16(kJitStackStart, kJitStackMax, nullptr);
            if (jitStack) pcre2_jit_stack_assign_16(matchContext, nullptr, jitStack);
        }
    }

    ~Impl() {
        cache.clear();
        pcre2_jit_stack_free_16(jitStack);
        pcre2_match_context_free_16(matchContext);
        pcre2_compile_context_free_16(compileContext);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    CompiledPattern* compile(std::u16string source, uint32_t options) {
        for (size_t i = 0; i < cache.size(); ++i) {
            if (cache[i]->options == options && cache[i]->source == source) {
                std::rotate(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(i),
                            cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return cache.front().get();
            }
        }
        if (!compileContext || !matchContext) return nullptr;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code_16* code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(source.data()), source.size(), options,
                                               &errorCode, &errorOffset, compileContext);
        if (!code) return nullptr;
        auto compiled = std::make_unique<CompiledPattern>();
        compiled->source = std::move(source);
        compiled->options = options;
        compiled->code = code;
        pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter still matches
        pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &compiled->captureCount);
        compiled->matchData = pcre2_match_data_create_from_pattern_16(code, nullptr);
        if (!compiled->matchData) return nullptr;
        cache.insert(cache.begin(), std::move(compiled));
        if (cache.size() > kCacheSize) cache.pop_back();
        return cache.front().get();
    }

    void collectMatches(bool global) {
        const uint32_t pairs = current->captureCount + 1;
        pairsPerMatch = pairs;
        const size_t length = subject.size();
        if (length >= kUnset) return;
        const auto* text = reinterpret_cast<PCRE2_SPTR16>(subject.data());
        // The subject comes from our own decoder and is checked once; later calls skip the
        // check, which would otherwise rescan the whole subject for every match.
        uint32_t flags = 0;
        size_t start = 0;
        while (start <= length) {
            int rc = pcre2_match_16(current->code, text, length, start, flags, current->matchData, matchContext);
            flags = PCRE2_NO_UTF_CHECK;
            if (rc < 0) break;  // no match, or a limit reached: no further match
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(current->matchData);
            for (uint32_t k = 0; k < pairs; ++k) {
                PCRE2_SIZE from = ovector[2 * k];
                PCRE2_SIZE to = ovector[2 * k + 1];
                bool unset = from == PCRE2_UNSET || to == PCRE2_UNSET || to < from;
                offsets.push_back(unset ? kUnset : static_cast<uint32_t>(from));
                offsets.push_back(unset ? kUnset : static_cast<uint32_t>(to));
            }
            ++matchCount;
            if (!global) break;
            size_t end = ovector[1];
            if (end < start) break;
            if (end == ovector[0]) {
                if (end >= length) break;
                start = end + 1;
                if (isHighSurrogate(subject[end]) && end + 1 < length && isLowSurrogate(subject[end + 1])) ++start;
            } else {
                start = end;
            }
        }
    }

    const uint32_t* pairOf(int matchIndex, int groupIndex) const {
        if (matchIndex < 1 || static_cast<size_t>(matchIndex) > matchCount) return nullptr;
        if (groupIndex < 0 || static_cast<uint32_t>(groupIndex) >= pairsPerMatch) return nullptr;
        const uint32_t* pair =
            &offsets[(static_cast<size_t>(matchIndex) - 1) * pairsPerMatch * 2 + static_cast<size_t>(groupIndex) * 2];
        if (pair[0] == kUnset) return nullptr;
        return pair;
    }

    std::string textOf(const uint32_t* pair) const {
        return Utf16ToGbk(std::u16string_view(subject).substr(pair[0], pair[1] - pair[0]));
    }

    void buildUnitToByte() const {
        if (!unitToByte.empty() || subject.empty()) return;
        std::vector<uint32_t> byteOfUnit;
        if (GbkToUtf16(subjectGbk, byteOfUnit) != subject) return;
        unitToByte = std::move(byteOfUnit);
        unitToByte.push_back(static_cast<uint32_t>(subjectGbk.size()));
    }

    // The byte offset of `text` in the GBK subject where the match put it, or -2 when the
    // bytes there are not the text (the subject held bytes that are not GBK).
    int bytePositionOf(const uint32_t* pair, const std::string& text) const {
        buildUnitToByte();
        if (unitToByte.empty()) return -2;
        uint32_t byte = unitToByte[pair[0]];
        if (byte > static_cast<uint32_t>(std::numeric_limits<int>::max())) return -2;
        if (subjectGbk.compare(byte, text.size(), text) != 0) return -2;
        return static_cast<int>(byte);
    }

    // A match's or group's text, and where it stands (-2: unset or not found as such).
    std::string textAt(const uint32_t* pair, int* position) const {
        if (!pair) {
            if (position) *position = -2;
            return {};
        }
        std::string text = textOf(pair);
        if (position) *position = bytePositionOf(pair, text);
        return text;
    }
};

RegexObject::RegexObject() : m_impl(std::make_unique<Impl>()) {}

RegexObject::~RegexObject() = default;

bool RegexObject::Search(const std::string& pattern, const std::string& subject, bool caseSensitive, bool multiline,
                         bool global, bool quoteToken) {
    Impl& s = *m_impl;
    s.current = nullptr;
    s.matchCount = 0;
    s.pairsPerMatch = 0;
    s.offsets.clear();
    s.unitToByte.clear();
    s.subjectGbk = subject;
    s.subject = GbkToUtf16(subject);

    uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    options |= multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    const std::string source = quoteToken ? replaceQuoteToken(pattern) : pattern;
    s.current = s.compile(toPcreDialect(GbkToUtf16(source)), options);
    if (!s.current) return false;
    s.collectMatches(global);
    return true;
}

int RegexObject::MatchCount() const {
    return static_cast<int>(m_impl->matchCount);
}

std::string RegexObject::SubMatchText(int matchIndex, int groupIndex, int* position) const {
    return m_impl->textAt(groupIndex >= 1 ? m_impl->pairOf(matchIndex, groupIndex) : nullptr, position);
}

std::string RegexObject::MatchText(int matchIndex, int* position) const {
    return m_impl->textAt(m_impl->pairOf(matchIndex, 0), position);
}

int RegexObject::SubMatchCount() const {
    const Impl& s = *m_impl;
    return s.matchCount > 0 ? static_cast<int>(s.pairsPerMatch) - 1 : 0;
}
