#include "export/tdx_merge.h"

#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "export/external_data_line.h"
#include "export/tdx_file_write.h"
#include "platform/read_file.h"
#include "platform/utf8_path.h"
#include "store/run_lock.h"
#include "web/gbk_codec.h"

namespace fs = std::filesystem;

namespace {

// Longer than any merge of a whole market takes.
constexpr std::chrono::milliseconds kMergeWait{60'000};

// A path for a message, in the system's own form.
std::string Utf8(const fs::path& path) {
    return DisplayPath(path);
}

Error Refuse(ErrorKind kind, std::string message) {
    return Error{kind, std::move(message)};
}

bool IsGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

// The "|"-separated fields of a GBK line; a "|" that is the trail byte of a character is no separator.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (IsGbkLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) {
            ++i;
        } else if (line[i] == '|') {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(line.substr(start));
    return fields;
}

// TDX reads the file as GBK: bytes that are no GBK text (UTF-16, a broken character) mean the
// file is someone else's or damaged, and rewriting it would lose what it holds.
bool IsGbkText(const std::string& bytes) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return false;  // a UTF-8 byte-order mark
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0 || byte == 0xFF) return false;
        if (!IsGbkLeadByte(byte)) continue;
        const auto trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) : 0;
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    // The structure holds; the code page itself says which pairs are characters.
    const std::u16string text = GbkToUtf16(bytes);
    return text.find(u'\uFFFD') == std::u16string::npos && text.find(u'\x1A') == std::u16string::npos;
}

}  // namespace

TdxMergeRequest MergeRequestFor(const CategoryEntry& entry, int dataNumberItem, const Settings& settings,
                                std::vector<ResultList::Row> rows, std::chrono::sys_seconds now) {
    TdxMergeRequest request;
    request.tdxFolder = PathFromUtf8(settings.tdxFolder);
    request.emptyClears = entry.input == CategoryInput::History;
    request.rows = std::move(rows);
    request.now = now;
    if (entry.dataNumbers == DataNumberRule::Selector) {
        request.dataNumber = std::to_string(dataNumberItem == 1 ? entry.number : dataNumberItem);
        request.dataNumbers = {*request.dataNumber};
    } else {
        const auto [first, last] = DataNumberRange(entry, settings);
        for (int number = first; number <= last; ++number) {
            request.dataNumbers.push_back(std::to_string(number));
        }
    }
    return request;
}

fs::path ExternUserFile(const fs::path& tdxFolder) {
    return tdxFolder / "T0002" / "signals" / "extern_user.txt";
}

TdxMergeResult MergeIntoExternUser(const TdxMergeRequest& request) {
    TdxMerge result;
    if (request.tdxFolder.empty()) return Refuse(ErrorKind::Setting, "没有设置通达信目录（设置 TdxFolder）。");
    const fs::path file = ExternUserFile(request.tdxFolder);
    result.path = Utf8(file);
    std::error_code ec;
    if (!fs::is_directory(request.tdxFolder / "T0002", ec)) {
        return Refuse(ErrorKind::Setting, Utf8(request.tdxFolder) + " 不是通达信目录（其中没有 T0002 文件夹）。");
    }
    // A run that yielded nothing must not wipe the numbers a fuller run wrote.
    if (request.rows.empty() && !request.emptyClears)
        return Refuse(ErrorKind::NoRows, "没有可合并的数据，" + result.path + " 保持原样。");

    const fs::path target = ResolvedPath(file, ec);
    if (ec) return Refuse(ErrorKind::File, "无法合并到 " + result.path + "：符号链接无法解析。");
    fs::create_directories(target.parent_path(), ec);
    // Merges of other processes (the window, a run, an export) wait here: each reads the file
    // under the lock it replaces it under, so none loses the lines of another.
    fs::path lockFile = target;
    lockFile += ".lock";
    const Expected<std::unique_ptr<FileLock>> lock = FileLock::acquire(lockFile, kMergeWait);
    if (!lock && lock.error().kind == ErrorKind::Refused) {
        return Refuse(ErrorKind::Refused, "无法合并到 " + result.path + "：另一次合并一直没有结束，已保持原样。");
    }
    if (!lock) return Refuse(ErrorKind::File, lock.error().message + "，" + result.path + " 保持原样。");
    const bool exists = fs::exists(target, ec);
    std::string old;
    std::optional<fs::perms> mode;
    if (exists) {
        mode = fs::status(target, ec).permissions();
        constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if (ec || (*mode & kWrite) == fs::perms::none) {
            return Refuse(ErrorKind::Refused, "无法合并到 " + result.path + "：文件是只读的，已保持原样。");
        }
        Expected<std::string> read = ReadWholeFile(target);
        if (!read) return Refuse(ErrorKind::File, "无法读取 " + result.path + "，已保持原样。");
        old = std::move(*read);
        if (!IsGbkText(old)) {
            return Refuse(ErrorKind::Refused, "无法合并到 " + result.path + "：它不是 GBK 文本，已保持原样。");
        }
    }

    std::vector<std::string> lines;
    lines.reserve(request.rows.size());
    std::set<std::string, std::less<>> numbers(request.dataNumbers.begin(), request.dataNumbers.end());
    for (ResultList::Row row : request.rows) {
        if (request.dataNumber) row[3] = *request.dataNumber;
        // TDX numbers its user data; "空值" or an empty cell would claim every such foreign line.
        if (row[3].empty() || row[3].find_first_not_of("0123456789") != std::string::npos) {
            return Refuse(ErrorKind::Refused,
                          "数据编号“" + GbkToUtf8(row[3]) + "”不是数字，没有合并到 " + result.path + "。");
        }
        lines.push_back(ExternalDataLine(row, true));
        numbers.insert(EscapeExternalDataField(row[3]));
    }
    // The stocks as their lines name them, market and code.
    std::set<std::string, std::less<>> stocks;
    if (request.onlyTheirStocks) {
        for (const std::string& line : lines) {
            const std::vector<std::string_view> fields = Fields(line);
            if (fields.size() >= 2) stocks.insert(std::string(fields[0]) + '|' + std::string(fields[1]));
        }
    }
    const auto owned = [&](const std::vector<std::string_view>& fields) {
        if (fields.size() < 5 || !numbers.count(fields[2])) return false;
        return !request.onlyTheirStocks || stocks.count(std::string(fields[0]) + '|' + std::string(fields[1])) > 0;
    };

    std::string merged;
    merged.reserve(old.size() + lines.size() * 64);
    // CR LF, LF alone and CR alone all end a line (no GBK trail byte is either).
    for (size_t start = 0; start < old.size();) {
        size_t end = old.find_first_of("\r\n", start);
        if (end == std::string::npos) end = old.size();
        const std::string_view line = std::string_view(old).substr(start, end - start);
        start = end + (old.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        const std::vector<std::string_view> fields = Fields(line);
        if (owned(fields)) {
            ++result.replaced;
            continue;
        }
        merged.append(line).append("\r\n");
        ++result.kept;
    }
    for (const std::string& line : lines) merged.append(line).append("\r\n");
    result.written = static_cast<int>(lines.size());

    if (exists) {
        fs::path backup = file;
        backup += ".bak";
        if (!BackUpOnceADay(backup, old, mode, request.now, result.backedUp)) {
            return Refuse(ErrorKind::File, "无法写入备份 " + Utf8(backup) + "，" + result.path + " 保持原样。");
        }
    }
    if (!ReplaceFileAtomically(target, merged, mode)) {
        return Refuse(ErrorKind::File, "无法写入 " + result.path + "，已保持原样。");
    }
    result.message = "已合并到 " + result.path + "：写入 " + std::to_string(result.written) + " 行，替换 " +
                     std::to_string(result.replaced) + " 行，保留其他数据 " + std::to_string(result.kept) + " 行。";
    if (result.backedUp) result.message += "原文件已备份为 extern_user.txt.bak。";
    return result;
}
