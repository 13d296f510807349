#include "platform/tdx_folders.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/environment.h"
#include "platform/utf8_path.h"

#ifdef _WIN32
// tlhelp32.h needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#endif

namespace {

namespace fs = std::filesystem;

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The child of `folder` named `name` in any letter case; nullopt when there is none.
std::optional<fs::path> ChildFolder(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    if (fs::is_directory(folder / PathFromUtf8(name), ec)) return folder / PathFromUtf8(name);
    const std::string wanted = AsciiLower(name);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (AsciiLower(Utf8FromPath(it->path().filename())) == wanted && it->is_directory(ec)) return it->path();
    }
    return std::nullopt;
}

std::optional<fs::file_time_type> ExternUserWritten(const fs::path& install) {
    const std::optional<fs::path> t0002 = ChildFolder(install, "T0002");
    if (!t0002) return std::nullopt;
    const std::optional<fs::path> signals = ChildFolder(*t0002, "signals");
    if (!signals) return std::nullopt;
    std::error_code ec;
    for (fs::directory_iterator it(*signals, ec), end; !ec && it != end; it.increment(ec)) {
        if (AsciiLower(Utf8FromPath(it->path().filename())) != "extern_user.txt") continue;
        const fs::file_time_type written = fs::last_write_time(it->path(), ec);
        if (!ec) return written;
    }
    return std::nullopt;
}

// One spelling per folder, so a folder named twice (a running TdxW.exe and a drive scan) counts once.
std::string FolderKey(const fs::path& folder) {
    std::error_code ec;
    fs::path normal = fs::weakly_canonical(folder, ec);
    if (ec) normal = folder.lexically_normal();
    std::string key = Utf8FromPath(normal);
    while (key.size() > 1 && (key.back() == '/' || key.back() == '\\')) key.pop_back();
#ifdef _WIN32
    key = AsciiLower(key);
#endif
    return key;
}

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    return PathFromUtf8(utf8).wstring();
}

std::string Narrow(const std::wstring& wide) {
    return Utf8FromPath(fs::path(wide));
}

// The folders of the running TdxW.exe processes.
void AddRunningTdx(std::vector<std::string>& folders) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"TdxW.exe") != 0) continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = static_cast<DWORD>(std::size(image));
        if (QueryFullProcessImageNameW(process, 0, image, &size)) {
            folders.push_back(Utf8FromPath(fs::path(std::wstring(image, size)).parent_path()));
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

std::optional<std::wstring> RegistryText(HKEY key, const wchar_t* name) {
    wchar_t buffer[2048];
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    buffer[size / sizeof(wchar_t)] = L'\0';
    std::wstring text(buffer);
    if (type == REG_EXPAND_SZ) {
        wchar_t expanded[2048];
        const DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, static_cast<DWORD>(std::size(expanded)));
        if (length > 0 && length <= std::size(expanded)) text = expanded;
    }
    return text;
}

// "C:\x\TdxW.exe",0 or C:\x\uninst.exe /S: the folder of the program it names.
std::wstring FolderOfProgramText(std::wstring text) {
    if (!text.empty() && text.front() == L'"') {
        const size_t close = text.find(L'"', 1);
        text = text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    } else {
        const size_t exe = AsciiLower(Narrow(text)).find(".exe");
        if (exe != std::string::npos) text = Wide(Narrow(text).substr(0, exe + 4));
    }
    return fs::path(text).parent_path().wstring();
}

// Install folders named by the uninstall entries of programs that brought a TdxW.exe.
void AddUninstallEntries(std::vector<std::string>& folders) {
    const HKEY hives[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    const REGSAM views[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    for (const HKEY hive : hives) {
        for (const REGSAM view : views) {
            HKEY list = nullptr;
            if (RegOpenKeyExW(hive, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, KEY_READ | view,
                              &list) != ERROR_SUCCESS)
                continue;
            wchar_t name[256];
            for (DWORD i = 0;; ++i) {
                DWORD length = static_cast<DWORD>(std::size(name));
                if (RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
                HKEY entry = nullptr;
                if (RegOpenKeyExW(list, name, 0, KEY_READ | view, &entry) != ERROR_SUCCESS) continue;
                std::vector<std::wstring> places;
                if (auto location = RegistryText(entry, L"InstallLocation")) places.push_back(*location);
                if (auto icon = RegistryText(entry, L"DisplayIcon")) places.push_back(FolderOfProgramText(*icon));
                if (auto remove = RegistryText(entry, L"UninstallString"))
                    places.push_back(FolderOfProgramText(*remove));
                RegCloseKey(entry);
                for (const std::wstring& place : places) {
                    std::error_code ec;
                    if (!place.empty() && fs::exists(fs::path(place) / L"TdxW.exe", ec))
                        folders.push_back(Narrow(place));
                }
            }
            RegCloseKey(list);
        }
    }
}

void AddFixedDrives(std::vector<std::string>& roots) {
    wchar_t drives[512];
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(drives)), drives);
    if (length == 0 || length > std::size(drives)) return;
    for (const wchar_t* drive = drives; *drive != L'\0'; drive += wcslen(drive) + 1) {
        if (GetDriveTypeW(drive) != DRIVE_FIXED) continue;
        const fs::path root(drive);
        roots.push_back(Utf8FromPath(root));
        roots.push_back(Utf8FromPath(root / L"Program Files"));
        roots.push_back(Utf8FromPath(root / L"Program Files (x86)"));
    }
}
#endif

}  // namespace

bool LooksLikeTdxFolderName(std::string_view utf8Name) {
    const std::string name = AsciiLower(utf8Name);
    return name.starts_with("new_") || name.starts_with("zd_") || name.find("tdx") != std::string::npos ||
           name.starts_with("通达信") || name.find("证券") != std::string::npos;
}

bool HoldsTdxSignals(const fs::path& folder) {
    const std::optional<fs::path> t0002 = ChildFolder(folder, "T0002");
    return t0002 && ChildFolder(*t0002, "signals");
}

std::vector<TdxFolderCandidate> FindTdxFolders(const TdxSearchPlaces& places) {
    std::vector<fs::path> seen;
    for (const std::string& folder : places.folders) seen.push_back(PathFromUtf8(folder));
    for (const std::string& rootText : places.roots) {
        const fs::path root = PathFromUtf8(rootText);
        std::error_code ec;
        std::vector<fs::path> children;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (LooksLikeTdxFolderName(Utf8FromPath(it->path().filename())) && it->is_directory(ec))
                children.push_back(it->path());
        }
        std::sort(children.begin(), children.end());  // the system's listing order is no order
        seen.insert(seen.end(), children.begin(), children.end());
    }
    std::vector<TdxFolderCandidate> found;
    std::set<std::string> keys;
    for (const fs::path& folder : seen) {
        if (!HoldsTdxSignals(folder) || !keys.insert(FolderKey(folder)).second) continue;
        found.push_back({Utf8FromPath(folder.lexically_normal()), ExternUserWritten(folder)});
    }
    std::stable_sort(found.begin(), found.end(), [](const TdxFolderCandidate& a, const TdxFolderCandidate& b) {
        if (a.externUserWritten.has_value() != b.externUserWritten.has_value()) return a.externUserWritten.has_value();
        return a.externUserWritten && *a.externUserWritten > *b.externUserWritten;
    });
    return found;
}

TdxSearchPlaces SystemTdxSearchPlaces() {
    TdxSearchPlaces places;
#ifdef _WIN32
    AddRunningTdx(places.folders);
    AddUninstallEntries(places.folders);
    AddFixedDrives(places.roots);
#else
    if (const std::optional<std::string> home = EnvironmentValue("HOME"); home && !home->empty()) {
        places.roots.push_back(*home);
        std::string wine = EnvironmentValue("WINEPREFIX").value_or(*home + "/.wine");
        const fs::path driveC = PathFromUtf8(wine) / "drive_c";
        places.roots.push_back(Utf8FromPath(driveC));
        places.roots.push_back(Utf8FromPath(driveC / "Program Files"));
        places.roots.push_back(Utf8FromPath(driveC / "Program Files (x86)"));
    }
#endif
    return places;
}

Expected<void> CheckTdxFolder(const std::string& folder) {
    const fs::path path = PathFromUtf8(folder);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(path, ec))
        return Error{ErrorKind::NoFolder, "文件夹不存在：" + DisplayPathText(folder)};
    if (!ChildFolder(path, "T0002")) {
        return Error{ErrorKind::Refused, "这不是通达信的安装文件夹：在 " + DisplayPath(path) +
                                             " 中没有找到 T0002 文件夹（通达信的用户数据，外部数据写入其中的 " +
                                             DisplayPath(fs::path("T0002") / "signals" / "extern_user.txt") + "）。"};
    }
    return {};
}
