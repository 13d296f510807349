#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Our strings are UTF-8; a path made from a plain std::string would read them in the ANSI
// code page on Windows, so every path goes through these two.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// A path as a user reads it in a message: UTF-8 with the system's own separator throughout
// (C:\Haldrun\haldrun.ini, never C:/Haldrun\haldrun.ini).
std::string DisplayPath(const std::filesystem::path& path);
std::string DisplayPathText(std::string_view utf8Path);
