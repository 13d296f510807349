#include "platform/single_instance.h"

#ifdef _WIN32
#include <windows.h>

namespace {

constexpr wchar_t kMutexName[] = L"Local\\HaldrunV2.5.Window";
constexpr wchar_t kShowMessage[] = L"HaldrunV2.5.ShowWindow";

UINT ShowMessage() {
    static const UINT message = RegisterWindowMessageW(kShowMessage);
    return message;
}

}  // namespace

SingleInstance::SingleInstance() {
    m_handle = CreateMutexW(nullptr, FALSE, kMutexName);
    m_first = m_handle == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
    if (m_handle != nullptr) CloseHandle(static_cast<HANDLE>(m_handle));
}

void SingleInstance::AskFirstToShow() {
    // The first start may bring itself to the front: this one was started by the user just now.
    AllowSetForegroundWindow(ASFW_ANY);
    PostMessageW(HWND_BROADCAST, ShowMessage(), 0, 0);
}

bool SingleInstance::IsShowRequest(const void* nativeMessage) {
    const auto* message = static_cast<const MSG*>(nativeMessage);
    return message != nullptr && ShowMessage() != 0 && message->message == ShowMessage();
}

#else

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

void SingleInstance::AskFirstToShow() {}

bool SingleInstance::IsShowRequest(const void*) {
    return false;
}

#endif
