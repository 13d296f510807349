#pragma once

#include <exception>
#include <functional>
#include <string>

// No exception may end a program without a word to the user: these turn one into a message.

// What an exception says ("未知的异常" for one that is not a std::exception).
std::string ExceptionText(std::exception_ptr error);

// Runs `body`; an exception of any kind goes to `report` as "程序出错：WHAT", and the result is
// `failed` instead.
int ReportExceptions(const std::function<int()>& body, const std::function<void(const std::string&)>& report,
                     int failed);

// From now on an exception that escapes any thread goes to `report` (as above), and the
// program then ends with exit status 1 instead of aborting.
void ReportUncaughtExceptions(void (*report)(const std::string& message));

// Tells the user of a window program from any thread, with no event loop needed: a message box
// on Windows, stderr elsewhere.
void ShowFatalMessage(const std::string& message);
