#pragma once

#include <string>

// The market and exchange of a stock code of the data-API list, by its leading digits.
// Beijing codes (920xxx, 921xxx, and codes beginning with 4 or 8) get their own exchange:
// since 2024 new Beijing shares are numbered 920xxx, while 900xxx are still Shanghai B shares.

// "1" Shanghai, "0" Shenzhen, "2" Beijing; empty for any other first character.
std::string MarketFlagOfCode(const std::string& code);

// "sh", "sz" or "bj"; for any other first character the prefix derived last (`lastPrefix`,
// empty until a code decided one). The result is stored in `lastPrefix`.
std::string ExchangePrefixOfCode(const std::string& code, std::string& lastPrefix);

// The market cell of the data-API list: the flag of MarketFlagOfCode, except that a code that
// is empty or does not begin with a digit (a full-width digit counts as one) gets "0".
std::string MainForceMarketCell(const std::string& code);

// A stock code as TDX files key it: exactly six ASCII digits.
bool IsStockCode(const std::string& code);
