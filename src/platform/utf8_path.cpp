#include "platform/utf8_path.h"

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // char8_t tells the library the bytes are UTF-8; on POSIX they pass through unchanged.
    std::u8string text(utf8.size(), u8'\0');
    for (size_t i = 0; i < utf8.size(); ++i) text[i] = static_cast<char8_t>(utf8[i]);
    return std::filesystem::path(text);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    std::string utf8(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) utf8[i] = static_cast<char>(text[i]);
    return utf8;
}

std::string DisplayPathText(std::string_view utf8Path) {
    std::string text(utf8Path);
#ifdef _WIN32
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
#endif
    return text;
}

std::string DisplayPath(const std::filesystem::path& path) {
    return DisplayPathText(Utf8FromPath(path));
}
