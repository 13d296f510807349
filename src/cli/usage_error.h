#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

// The command line speaks Chinese like every other message: CLI11's parse errors are worded
// anew, and what the user typed passes through the printable-text filter.

// The Chinese message for a parse error, filtered, without a line end.
std::string UsageErrorText(const CLI::Error& error);

// Gives `app` and its subcommands, once every option is added, Chinese help and error messages.
void SpeakChinese(CLI::App& app);
