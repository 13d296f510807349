#pragma once

#include <string>
#include <vector>

// The program's arguments as UTF-8. Windows hands main() ANSI bytes, so there they come
// from the wide command line instead.
std::vector<std::string> Utf8Arguments(int argc, const char* const* argv);
