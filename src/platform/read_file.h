#pragma once

#include <filesystem>
#include <string>

#include "platform/expected.h"

// Every byte of the file at `path` (a path made with PathFromUtf8, so Chinese folder names work
// on Windows too). The error is ErrorKind::File, "无法读取文件：<path>"; callers that name the file
// by its role say so in their own words.
Expected<std::string> ReadWholeFile(const std::filesystem::path& path);
