/*
 * Merges Haldrun's blocks into TDX's block list, or takes them out, without touching the user's
 * own records. WriteTdxBlocks checks the folder and that TDX is not running, takes the lock, then
 * builds the new list in memory from the old one: the user's records are copied as bytes and the
 * requested blocks appended behind them. The file name alone decides whose a record is, so
 * IsHaldrunBlockFile governs what is dropped, what may be written and which files are deleted.
 * Block files, backup, list and deletions follow in that order, and a failed write returns before
 * the next step.
 */
#include "export/tdx_blocks.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "export/tdx_file_write.h"
#include "platform/atomic_file_writer.h"
#include "platform/process_running.h"
#include "platform/read_file.h"
#include "platform/utf8_path.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "HLDR";
// Longer than any writing of the whole list takes.
constexpr std::chrono::milliseconds kListWait{60'000};
constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first `bytes` bytes of a GBK text or fewer, never half a character.
std::string CutGbk(const std::string& text, std::size_t bytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        // A lead byte takes two bytes only when another follows, so a lone one at the end is not
        // read past. With a limit of 3 and two double-byte characters the cut falls at 2, since 2
        // + 2 exceeds 3.
        const std::size_t width = lead >= 0x81 && lead <= 0xFE && end + 1 < text.size() ? 2 : 1;
        if (end + width > bytes) break;
        end += width;
    }
    return text.substr(0, end);
}

// Both texts must fit their fields: a name of at most 48 bytes leaves two NULs before the file
// name at byte 50, and a longer one would run into that field.
std::string BlockRecordBytes(const std::string& name, const std::string& fileName) {
    std::string record(kBlockRecordSize, '\0');
    record.replace(0, name.size(), name);
    record.replace(kBlockFileNameOffset, fileName.size(), fileName);
    return record;
}

std::string BlockFileBytes(const std::vector<BlockStock>& stocks) {
    std::string bytes;
    // Nine bytes a stock: the market digit, six code digits, CR and LF.
    bytes.reserve(stocks.size() * 9);
    for (const BlockStock& stock : stocks) bytes.append(1, stock.market).append(stock.code).append("\r\n");
    return bytes;
}

Error Fail(ErrorKind kind, std::string message) {
    return Error{kind, std::move(message)};
}

}  // namespace

// Pads but never cuts: 37 gives HLDR0037 and 12345 gives HLDR12345. Numbers outside 0 to 999999
// give names that IsHaldrunBlockFile rejects, and WriteTdxBlocks passes such blocks over.
std::string ConceptBlockFileName(int number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return std::string(kPrefix) + digits;
}

// Letters match in either case, so hldr0037 and HLDRx3 count, while HLDR123 has too few digits and
// stays the user's. Loosening this pattern would expose the user's own records and files to
// deletion.
bool IsHaldrunBlockFile(std::string_view fileName) {
    if (fileName.size() <= kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        // toupper is undefined for a negative value, which a plain char can hold, hence the cast.
        if (std::toupper(static_cast<unsigned char>(fileName[i])) != kPrefix[i]) return false;
    }
    const std::string_view rest = fileName.substr(kPrefix.size());
    if (rest.size() >= 4 && rest.size() <= 6 && IsDigits(rest)) return true;
    return rest.size() == 2 && (rest[0] == 'X' || rest[0] == 'x') && IsDigits(rest.substr(1));
}

std::string UniqueBlockName(const std::string& name, std::vector<std::string>& taken) {
    std::string clean;
    for (const char c : name) {
        // Dropping control bytes one by one cannot split a character, because GBK trail bytes
        // start at 0x40 and leave out 0x7F.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    }
    const auto isTaken = [&](const std::string& candidate) {
        return std::find(taken.begin(), taken.end(), candidate) != taken.end();
    };
    std::string unique = CutGbk(clean, kBlockNameBytes);
    for (int n = 2; isTaken(unique); ++n) {
        const std::string suffix = "~" + std::to_string(n);
        // The suffix comes off the limit before the cut: "~2" leaves 46 bytes for the name, "~10"
        // leaves 45. Cutting from the clean name again keeps suffixes from piling up.
        unique = CutGbk(clean, kBlockNameBytes - suffix.size()) + suffix;
    }
    taken.push_back(unique);
    return unique;
}

TdxBlocksResult WriteTdxBlocks(const TdxBlocksRequest& request) {
    if (request.tdxFolder.empty()) return Fail(ErrorKind::Setting, "没有设置通达信目录（设置 TdxFolder）。");
    std::error_code ec;
    if (!fs::is_directory(request.tdxFolder / "T0002", ec)) {
        return Fail(ErrorKind::Setting, DisplayPath(request.tdxFolder) + " 不是通达信目录（其中没有 T0002 文件夹）。");
    }
    const fs::path folder = BlockFolder(request.tdxFolder);
    const fs::path list = folder / "blocknew.cfg";
    TdxBlocks result;
    result.path = DisplayPath(list);
    const bool running = request.tdxRunning ? request.tdxRunning() : ProcessRunning(kTdxProgram);
    if (running) {
        return Fail(ErrorKind::Refused,
                    std::string("通达信正在运行（TdxW.exe），板块没有写入：通达信退出时会用内存中的板块列表覆盖 "
                                "blocknew.cfg。请关闭通达信后运行 haldrun-cli export --blocks") +
                        (request.remove ? " --remove" : "") + "。");
    }

    // The lock and the replacement use the link's final target, while the backup and the .blk
    // files stay in the folder TDX was given.
    const fs::path target = ResolvedPath(list, ec);
    if (ec) return Fail(ErrorKind::File, "无法写入 " + result.path + "：符号链接无法解析。");
    fs::create_directories(target.parent_path(), ec);
    fs::path lockFile = target;
    lockFile += ".lock";
    Expected<std::unique_ptr<FileLock>> lock = LockForWriting(lockFile, kListWait, result.path);
    if (!lock) return Fail(lock.error().kind, "板块没有写入：" + lock.error().message);
    AtomicFileWriter::removeStaleTemporaries(folder);

    const bool exists = fs::exists(target, ec);
    std::string old;
    std::optional<fs::perms> mode;
    if (exists) {
        mode = fs::status(target, ec).permissions();
        if (ec || (*mode & kWrite) == fs::perms::none) {
            return Fail(ErrorKind::Refused, "板块没有写入：" + result.path + " 是只读的，已保持原样。");
        }
        Expected<std::string> read = ReadWholeFile(target);
        if (!read) return Fail(ErrorKind::File, "无法读取 " + result.path + "，已保持原样。");
        old = std::move(*read);
    }
    // Without a list file the text is empty and parses to no records, so a first write takes the
    // same path as a later one.
    Expected<std::vector<BlockRecord>> records = ParseBlockList(old);
    if (!records) {
        return Fail(ErrorKind::Refused, "板块没有写入：" + records.error().message + "，" + result.path +
                                            " 不是通达信所写的格式，已保持原样。");
    }

    std::string merged;
    std::vector<std::string> taken;
    std::set<std::string> before;
    for (const BlockRecord& record : *records) {
        if (IsHaldrunBlockFile(record.fileName)) {
            before.insert(record.fileName);
            continue;
        }
        merged += record.bytes;
        taken.push_back(record.name);
        ++result.kept;
    }
    // When removing, this set stays empty, so the steps below count every earlier block as removed
    // and delete its file.
    std::set<std::string> now;
    if (!request.remove) {
        for (const HaldrunBlock& block : request.blocks) {
            // Of two blocks with the same file name the first wins; a second would overwrite its
            // stocks and list it twice.
            if (!IsHaldrunBlockFile(block.fileName) || !now.insert(block.fileName).second) continue;
            // The block's stocks are in place before the list names it.
            const fs::path file = folder / (block.fileName + ".blk");
            const std::string bytes = BlockFileBytes(block.stocks);
            const Expected<std::string> current = ReadWholeFile(file);
            // An unchanged file is left alone; one that is missing or cannot be read is written
            // anew, taking the list's mode if it did not exist.
            if (!(current && *current == bytes) && !ReplaceFileAtomically(file, bytes, mode)) {
                return Fail(ErrorKind::File,
                            "无法写入板块文件 " + DisplayPath(file) + "，" + result.path + " 保持原样。");
            }
            merged += BlockRecordBytes(UniqueBlockName(block.name, taken), block.fileName);
            ++result.written;
            result.largest = std::max(result.largest, static_cast<int>(block.stocks.size()));
        }
    }

    // An unchanged list costs neither a backup nor a write, and an empty result does not create a
    // list that was not there.
    if (merged != old && !(merged.empty() && !exists)) {
        if (exists) {
            fs::path backup = list;
            backup += ".bak";
            if (!BackUpOnceADay(backup, old, mode, request.now, result.backedUp)) {
                return Fail(ErrorKind::File,
                            "无法写入备份 " + DisplayPath(backup) + "，" + result.path + " 保持原样。");
            }
        }
        if (!ReplaceFileAtomically(target, merged, mode)) {
            return Fail(ErrorKind::File, "无法写入 " + result.path + "，已保持原样。");
        }
    }
    // Files of blocks the list no longer names go only now, so the list never names a missing file.
    for (const std::string& name : before) {
        if (!now.count(name)) ++result.removed;
    }
    // Paths are collected first because deleting entries during a directory walk leaves it
    // unspecified what the walk still sees. Files no record named are found here too, so more
    // files may go than `removed` counts.
    std::vector<fs::path> gone;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".blk") continue;
        const std::string stem = Utf8FromPath(path.stem());
        if (IsHaldrunBlockFile(stem) && !now.count(stem)) gone.push_back(path);
    }
    for (const fs::path& path : gone) fs::remove(path, ec);

    if (request.remove) {
        result.message = "已从通达信移除 Haldrun 的板块 " + std::to_string(result.removed) +
                         " 个，保留用户自己的板块 " + std::to_string(result.kept) + " 个：" + result.path + "。";
    } else {
        result.message = "已写入通达信板块 " + std::to_string(result.written) + " 个（最大的一个 " +
                         std::to_string(result.largest) + " 只股票），移除过时的 " + std::to_string(result.removed) +
                         " 个，保留用户自己的板块 " + std::to_string(result.kept) + " 个：" + result.path + "。";
    }
    if (result.backedUp) result.message += "原文件已备份为 blocknew.cfg.bak。";
    return result;
}
