#pragma once

#include <string>

#include "sources/legacy/json_document.h"
#include "sources/legacy/regex_object.h"

// The objects the original request forms are read with, one set per source and so per run,
// kept from stock to stock: what one stock leaves in them is what the next one starts from.
struct SharedObjects {
    RegexObject regex1;
    RegexObject regex2;
    RegexObject regex3;
    JsonDocument dataApiDocument;
    JsonDocument shareholderDocument;
    std::string exchangePrefix;  // the prefix ExchangePrefixOfCode derived last; empty at start
};
