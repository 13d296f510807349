#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text inside Haldrun is GBK (Windows code page 936) byte strings, as TDX reads them.
// These are the only conversions between GBK, UTF-8 and UTF-16 in the core; they follow
// ICU's windows-936 byte for byte, from a compiled-in table, on every system.

// UTF-8 bytes to GBK text: invalid UTF-8 and characters GBK cannot hold become '?',
// and the result ends at the first zero byte.
std::string Utf8ToGbk(std::string_view utf8);

// GBK text to UTF-16; bytes that are not GBK become U+FFFD.
std::u16string GbkToUtf16(std::string_view gbk);

// The same, with the offset of each unit's first byte in `gbk` (for mapping matches back).
std::u16string GbkToUtf16(std::string_view gbk, std::vector<uint32_t>& byteOfUnit);

// UTF-16 to GBK; characters without a GBK form become '?'.
std::string Utf16ToGbk(std::u16string_view utf16);

// GBK text to UTF-8 for display and logs.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to UTF-16 (invalid sequences become U+FFFD) and back.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// A UTF-8 literal of the source code as GBK text: Gbk("空值").
inline std::string Gbk(std::string_view utf8Literal) {
    return Utf16ToGbk(Utf8ToUtf16(utf8Literal));
}
