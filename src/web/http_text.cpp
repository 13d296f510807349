#include "http_text.h"

#include <algorithm>

#include "gbk_codec.h"
#include "http_request.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

bool startsWithSpace(std::string_view text, size_t& width) {
    if (!text.empty() && text.front() == ' ') return width = 1, true;
    if (text.starts_with(kFullWidthSpace)) return width = 2, true;
    return false;
}

bool endsWithSpace(std::string_view text, size_t& width) {
    if (!text.empty() && text.back() == ' ') return width = 1, true;
    if (text.ends_with(kFullWidthSpace)) return width = 2, true;
    return false;
}

std::string withoutSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t width = 0;
        if (startsWithSpace(text.substr(i), width)) {
            i += width;
        } else {
            out += text[i++];
        }
    }
    return out;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Start of the first occurrence of `needle` (lower-case ASCII) in any letter case.
size_t findNoCase(std::string_view haystack, std::string_view needle, size_t from = 0) {
    if (needle.size() > haystack.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lowerAscii(haystack[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Pieces between separators; an empty last piece is dropped, empty pieces inside stay.
std::vector<std::string_view> splitDroppingEmptyLast(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            if (start < text.size()) pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

struct CookiePair {
    std::string name;
    std::string value;
};

std::vector<CookiePair> cookiePairs(std::string_view text) {
    std::vector<CookiePair> pairs;
    for (std::string_view piece : splitDroppingEmptyLast(text, ";")) {
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            pairs.push_back({std::string(TrimHttpSpaces(piece)), {}});
        } else {
            pairs.push_back({std::string(TrimHttpSpaces(piece.substr(0, eq))), std::string(piece.substr(eq + 1))});
        }
    }
    return pairs;
}

}  // namespace

std::string_view TrimHttpSpaces(std::string_view text) {
    size_t width = 0;
    while (startsWithSpace(text, width)) text.remove_prefix(width);
    while (endsWithSpace(text, width)) text.remove_suffix(width);
    return text;
}

std::vector<std::pair<std::string, std::string>> SplitHeaderBlock(std::string_view block) {
    std::vector<std::pair<std::string, std::string>> lines;
    size_t start = 0;
    while (start <= block.size()) {
        size_t end = block.find(kCrLf, start);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(start, end - start);
        start = end + kCrLf.size();
        if (line.empty()) continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            lines.emplace_back();
        } else {
            lines.emplace_back(TrimHttpSpaces(line.substr(0, colon)), TrimHttpSpaces(line.substr(colon + 1)));
        }
    }
    return lines;
}

std::string CompleteHeaderBlock(std::string headers, const std::string& url) {
    if (headers.empty()) {
        headers = "Accept: */*";
    } else if (headers.find("Accept:") == std::string::npos) {
        headers += "\r\nAccept: */*";
    }
    if (headers.find("Referer:") == std::string::npos) headers += "\r\nReferer: " + url;
    if (headers.find("Accept-Language:") == std::string::npos) headers += "\r\nAccept-Language: zh-cn";
    if (headers.find("User-Agent:") == std::string::npos) {
        headers += "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    }
    if (headers.find("Content-Type:") == std::string::npos) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return headers;
}

std::string NormaliseSetCookieSpelling(std::string responseHeaders) {
    constexpr std::string_view kName = "Set-Cookie";
    for (size_t at = findNoCase(responseHeaders, "set-cookie"); at != std::string::npos;
         at = findNoCase(responseHeaders, "set-cookie", at + kName.size())) {
        responseHeaders.replace(at, kName.size(), kName);
    }
    return responseHeaders;
}

std::string NewCookiesFromHeaders(const std::string& responseHeaders) {
    constexpr std::string_view kLabel = "Set-Cookie:";
    std::string cookies;
    for (std::string_view line : splitDroppingEmptyLast(responseHeaders, kCrLf)) {
        if (line.find("Set-Cookie") == std::string_view::npos) continue;
        std::string item;
        if (line.find(';') != std::string_view::npos) {
            size_t label = line.find(kLabel);
            if (label != std::string_view::npos) {
                std::string_view rest = line.substr(label + kLabel.size());
                item = TrimHttpSpaces(rest.substr(0, rest.find(';')));
            }
        } else {
            std::string stripped(line);
            for (size_t at = findNoCase(stripped, "set-cookie:"); at != std::string::npos;
                 at = findNoCase(stripped, "set-cookie:", at)) {
                stripped.erase(at, kLabel.size());
            }
            item = TrimHttpSpaces(stripped);
        }
        cookies += item;
        cookies += "; ";
    }
    if (!cookies.empty()) cookies.resize(cookies.size() - 2);
    return cookies;
}

std::string MergeCookies(const std::string& jar, const std::string& newCookies) {
    std::string cleanJar = withoutSpaces(jar);
    std::string cleanNew = withoutSpaces(newCookies);
    if (cleanNew.empty()) return cleanJar;

    std::vector<CookiePair> pairs = cookiePairs(cleanJar);
    for (CookiePair& fresh : cookiePairs(cleanNew)) {
        auto same = std::find_if(pairs.begin(), pairs.end(), [&](const CookiePair& p) { return p.name == fresh.name; });
        if (same != pairs.end()) {
            same->value = std::move(fresh.value);
        } else {
            pairs.push_back(std::move(fresh));
        }
    }

    std::string merged;
    for (const CookiePair& pair : pairs) {
        if (pair.name.empty() || pair.value.empty() || pair.value == "deleted") continue;
        merged += pair.name + "=" + pair.value + ";";
    }
    replaceAll(merged, ";;", ";");
    return merged;
}

std::string WireUrl(std::string_view gbkUrl) {
    const bool plain = std::all_of(gbkUrl.begin(), gbkUrl.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x80;
    });
    if (plain) return std::string(gbkUrl);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : GbkToUtf8(gbkUrl)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x80) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}
