#pragma once

#include <string_view>

// Whether a process of the given executable name ("TdxW.exe", compared without regard to case)
// runs for any user now. Always false outside Windows, where there is no such program.
bool ProcessRunning(std::string_view executableName);
