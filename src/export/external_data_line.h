#pragma once

#include <string>
#include <string_view>

#include "collect/result_list.h"

// TDX reads at most this many bytes of an external-data line (CR LF not counted).
inline constexpr size_t kMaxExternalDataLineBytes = 254;

// Whether a line carries the data-number field: always for categories 1 and 5 to 8; for
// 2 to 4 only when the DataNumberSelector is on an item other than 1.
bool LineHasDataNumber(int category, int dataNumberItem);

// A cell as it can stand in a "|"-separated line: "|" becomes the full-width "｜", CR, LF and
// tab become spaces, every other control byte is dropped. TDX splits a line at every 0x7C
// byte, so a double-byte character whose trail byte is 0x7C becomes its simplified form where
// that is a common character, else "?"; a lead byte without a trail byte becomes "?".
std::string EscapeExternalDataField(std::string_view gbk);

// The longest prefix of a GBK text of at most `maxBytes` bytes that ends on a character boundary.
std::string_view GbkPrefix(std::string_view gbk, size_t maxBytes);

// One line of the external-data file for a row (GBK, without CR LF): market|code|[data number|]
// text|number, at most kMaxExternalDataLineBytes long: the text is shortened first, then the
// number, the data number, the code and the market, each on a character boundary.
std::string ExternalDataLine(const ResultList::Row& row, bool withDataNumber);
