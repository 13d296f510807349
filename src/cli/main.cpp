#include <iostream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_size_signal.h"
#include "platform/last_words.h"

namespace {

void ToStderr(const std::string& message) {
    std::cerr << message << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    PrepareConsoleOutput();
    // Nothing ends the program without a word: an exception says what it was, with status 1.
    ReportUncaughtExceptions(ToStderr);
    return ReportExceptions(
        [argc, argv] {
            const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
            std::vector<const char*> pointers;
            for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
            return RunCli(static_cast<int>(pointers.size()), pointers.data());
        },
        ToStderr, 1);
}
