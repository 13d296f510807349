#pragma once

// Makes stdout and stderr carry UTF-8 unchanged: on Windows a console shows it as UTF-8 and
// understands the live bar's escape codes, and a redirected file keeps LF. Nothing on POSIX.
void PrepareConsoleOutput();

// Whether stderr is a terminal (a console on Windows).
bool StderrIsTerminal();
