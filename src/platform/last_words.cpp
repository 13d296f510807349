#include "platform/last_words.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::atomic<void (*)(const std::string&)> g_report{nullptr};

std::string Message(std::exception_ptr error) {
    return "程序出错：" + ExceptionText(error);
}

[[noreturn]] void OnTerminate() {
    if (const auto report = g_report.load(); report != nullptr) {
        std::exception_ptr error = std::current_exception();
        report(error ? Message(error) : std::string("程序出错，已停止。"));
    }
    std::_Exit(1);
}

}  // namespace

std::string ExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "未知的异常";
    }
}

int ReportExceptions(const std::function<int()>& body, const std::function<void(const std::string&)>& report,
                     int failed) {
    try {
        return body();
    } catch (...) {
        report(Message(std::current_exception()));
        return failed;
    }
}

void ReportUncaughtExceptions(void (*report)(const std::string& message)) {
    g_report.store(report);
    std::set_terminate(OnTerminate);
}

void ShowFatalMessage(const std::string& message) {
#ifdef _WIN32
    const int length = MultiByteToWideChar(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), text.data(), length);
    MessageBoxW(nullptr, text.c_str(), L"HaldrunV2.5", MB_OK | MB_ICONERROR | MB_TOPMOST);
#else
    std::cerr << message << std::endl;
#endif
}
