#include "platform/file_in_use.h"

#ifdef _WIN32
#include <windows.h>
#endif

bool FileInUse(const std::filesystem::path& file) {
#ifdef _WIN32
    // Opening it for deletion without sharing fails exactly when someone else has it open.
    const HANDLE handle = CreateFileW(file.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
#else
    (void)file;
    return false;
#endif
}
