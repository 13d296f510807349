#pragma once

#include <string>

// A value as it goes into a URL: percent-encoded, so a code cannot change the path or query.
std::string EncodeUrlComponent(const std::string& text);
