#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_size_signal.h"

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    PrepareConsoleOutput();
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return RunCli(static_cast<int>(pointers.size()), pointers.data());
}
