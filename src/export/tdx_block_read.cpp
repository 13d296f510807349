#include "export/tdx_block_read.h"

#include <set>
#include <system_error>
#include <utility>

#include "platform/read_file.h"
#include "platform/utf8_path.h"

namespace {

std::string UntilNul(std::string_view field) {
    const auto end = field.find('\0');
    return std::string(field.substr(0, end));
}

bool PlainFileName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7e || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

}  // namespace

std::filesystem::path BlockFolder(const std::filesystem::path& tdxFolder) {
    return tdxFolder / "T0002" / "blocknew";
}

Expected<std::vector<BlockRecord>> ParseBlockList(std::string_view bytes) {
    if (bytes.size() % kBlockRecordSize != 0) {
        return Error{ErrorKind::Refused,
                     "blocknew.cfg 的大小（" + std::to_string(bytes.size()) + " 字节）不是 120 字节记录的整数倍"};
    }
    std::vector<BlockRecord> records;
    records.reserve(bytes.size() / kBlockRecordSize);
    for (std::size_t at = 0; at < bytes.size(); at += kBlockRecordSize) {
        const std::string_view record = bytes.substr(at, kBlockRecordSize);
        BlockRecord parsed;
        parsed.name = UntilNul(record.substr(0, kBlockFileNameOffset));
        parsed.fileName = UntilNul(record.substr(kBlockFileNameOffset));
        if (!PlainFileName(parsed.fileName)) {
            return Error{ErrorKind::Refused, "blocknew.cfg 的第 " + std::to_string(at / kBlockRecordSize + 1) +
                                                 " 条记录的文件名不是 ASCII 文件名"};
        }
        parsed.bytes = std::string(record);
        records.push_back(std::move(parsed));
    }
    return records;
}

Expected<std::vector<BlockRecord>> ReadBlockList(const std::filesystem::path& tdxFolder) {
    const auto path = BlockFolder(tdxFolder) / "blocknew.cfg";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::vector<BlockRecord>{};
    auto bytes = ReadWholeFile(path);
    if (!bytes) return bytes.error();
    auto records = ParseBlockList(*bytes);
    if (!records) return Error{records.error().kind, records.error().message + "：" + DisplayPath(path)};
    return records;
}

BlockStocks ParseBlockStocks(std::string_view bytes) {
    BlockStocks result;
    std::set<std::pair<char, std::string>> seen;
    std::size_t at = 0;
    while (at <= bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.empty()) {
            bool good = line.size() == 7 && (line[0] == '0' || line[0] == '1' || line[0] == '2');
            for (std::size_t i = 1; good && i < line.size(); ++i) good = line[i] >= '0' && line[i] <= '9';
            if (!good) {
                ++result.skipped;
            } else if (seen.emplace(line[0], std::string(line.substr(1))).second) {
                result.stocks.push_back({line[0], std::string(line.substr(1))});
            }
        }
        if (end == bytes.size()) break;
        at = end + 1;
    }
    return result;
}

Expected<BlockStocks> ReadBlockStocks(const std::filesystem::path& tdxFolder, std::string_view fileName) {
    if (!PlainFileName(fileName)) return Error{ErrorKind::Refused, "块文件名不是 ASCII 文件名"};
    auto bytes = ReadWholeFile(BlockFolder(tdxFolder) / (std::string(fileName) + ".blk"));
    if (!bytes) return bytes.error();
    return ParseBlockStocks(*bytes);
}
