#include "platform/process_running.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: the snapshot header relies on its types.
#include <tlhelp32.h>

#include <cwctype>
#endif

bool ProcessRunning(std::string_view executableName) {
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        const wchar_t* name = entry.szExeFile;
        size_t i = 0;
        for (; i < executableName.size() && name[i] != L'\0'; ++i) {
            const auto a = static_cast<wchar_t>(static_cast<unsigned char>(executableName[i]));
            if (towlower(a) != towlower(name[i])) break;
        }
        found = i == executableName.size() && name[i] == L'\0';
    }
    CloseHandle(snapshot);
    return found;
#else
    (void)executableName;
    return false;
#endif
}
