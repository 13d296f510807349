// The text handling of HttpRequest over what a server sends and what a caller hands in: the
// response header block (Set-Cookie spelling, the new cookies), the cookie merge into a jar,
// and the completion and splitting of a request header block. The input holds the response
// headers, the jar, the caller's block and the URL, separated by zero bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "web/http_request.h"
#include "web/http_text.h"

namespace {

std::vector<std::string> Fields(std::string_view input, size_t wanted) {
    std::vector<std::string> fields;
    while (fields.size() + 1 < wanted) {
        const size_t cut = input.find('\0');
        if (cut == std::string_view::npos) break;
        fields.emplace_back(input.substr(0, cut));
        input.remove_prefix(cut + 1);
    }
    fields.emplace_back(input);
    fields.resize(wanted);
    return fields;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) c = Lower(c);
    return text;
}

// Whether no two items of a jar share a name. A merge changes the first item of a name only,
// so clearing it uncovers the next one of that name.
bool NamesAreUnique(std::string jar) {
    std::erase(jar, ' ');
    std::set<std::string> names;
    for (size_t start = 0; start < jar.size();) {
        const size_t end = std::min(jar.find(';', start), jar.size());
        const std::string item = jar.substr(start, end - start);
        if (!names.insert(item.substr(0, item.find('='))).second) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> fields = Fields(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    const std::string& responseHeaders = fields[0];
    const std::string& jar = fields[1];
    const std::string& callerBlock = fields[2];
    const std::string& url = fields[3];

    // Only the spelling of the name changes, and every spelling becomes "Set-Cookie".
    const std::string normalised = NormaliseSetCookieSpelling(responseHeaders);
    FUZZ_CHECK(normalised.size() == responseHeaders.size());
    FUZZ_CHECK(LowerAscii(normalised) == LowerAscii(responseHeaders));
    const std::string lowered = LowerAscii(normalised);
    for (size_t at = lowered.find("set-cookie"); at != std::string::npos; at = lowered.find("set-cookie", at + 1))
        FUZZ_CHECK(normalised.compare(at, 10, "Set-Cookie") == 0);

    const std::string newCookies = NewCookiesFromHeaders(normalised);
    const std::string merged = MergeCookies(jar, newCookies);
    FUZZ_CHECK(merged.find(' ') == std::string::npos);
    // A jar is only rebuilt when the response set cookies; otherwise it just loses its spaces.
    if (!newCookies.empty()) {
        FUZZ_CHECK(merged.find(";;") == std::string::npos);
        FUZZ_CHECK(merged.empty() || merged.back() == ';');
    }
    // Merging the same cookies again changes nothing. (Removing a space between two 0xA1
    // bytes makes a new full-width space, which the next merge removes in turn.)
    if (jar.find('\xA1') == std::string::npos && newCookies.find('\xA1') == std::string::npos && NamesAreUnique(jar)) {
        FUZZ_CHECK(MergeCookies(merged, newCookies) == merged);
        FUZZ_CHECK(MergeCookies(merged, {}) == merged);
    }

    // The completed block holds the five default names, keeps the caller's lines in front,
    // and is complete already.
    const std::string block = CompleteHeaderBlock(callerBlock, url);
    for (const char* name : {"Accept:", "Referer:", "Accept-Language:", "User-Agent:", "Content-Type:"})
        FUZZ_CHECK(block.find(name) != std::string::npos);
    if (!callerBlock.empty()) FUZZ_CHECK(block.compare(0, callerBlock.size(), callerBlock) == 0);
    FUZZ_CHECK(CompleteHeaderBlock(block, url) == block);
    for (const auto& [name, value] : SplitHeaderBlock(block)) {
        FUZZ_CHECK(TrimHttpSpaces(name) == name);
        FUZZ_CHECK(TrimHttpSpaces(value) == value);
    }
    return 0;
}
