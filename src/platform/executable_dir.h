#pragma once

#include <filesystem>
#include <optional>

// The folder of the running program, from the system rather than argv[0].
std::optional<std::filesystem::path> ExecutableDir();
