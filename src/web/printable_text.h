#pragma once

#include <string>
#include <string_view>

// Whether a line break of the text stays a line break (a message box) or is shown escaped
// (one message a line on a terminal).
enum class LineBreaks { Escape, Keep };

// UTF-8 text from a server made safe to show on a terminal or in a message box: C0 controls and
// DEL shown as "\x1b", C1 controls and the bidirectional overrides as "\u009b", invalid UTF-8
// as U+FFFD; every other character, Chinese included, stays as it is.
std::string PrintableText(std::string_view utf8, LineBreaks lineBreaks = LineBreaks::Escape);
