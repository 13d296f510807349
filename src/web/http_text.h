#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text handling of HttpRequest that does not touch the network. Texts are GBK bytes.

// Both ends stripped of ASCII spaces and GBK full-width spaces (A1 A1), nothing else.
std::string_view TrimHttpSpaces(std::string_view text);

// The header block as (name, value) pairs in order: split at CR LF, empty lines skipped,
// name before and value after the first ':', both trimmed; a line without ':' gives two
// empty texts.
std::vector<std::pair<std::string, std::string>> SplitHeaderBlock(std::string_view block);

// The URL as it goes on the wire: a request line holds ASCII only, so the GBK text's
// non-ASCII characters travel as percent-encoded UTF-8 and spaces as %20, as browsers send
// them (the quote list's address carries a full-width comma).
std::string WireUrl(std::string_view gbkUrl);
