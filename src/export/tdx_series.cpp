/*
 * Keeps a file of dated values for each stock under TDX's signals folder, one subfolder per data
 * number. WriteTdxSeries holds a single lock over all the numbers, first clears the folders to be
 * removed, then reads each stock's file through ParseSeries, lays the new points over it with
 * MergeSeries and writes the result if it differs. A read or write error stops the run, and files
 * written before it stay written.
 */
#include "export/tdx_series.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <system_error>

#include "export/tdx_file_write.h"
#include "platform/atomic_file_writer.h"
#include "platform/read_file.h"
#include "platform/utf8_path.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kSeriesWait{60'000};

// Builds the value from the highest byte down, so the result does not depend on the machine's byte
// order: 01 02 00 00 reads as 513. The unsigned cast keeps bytes from 0x80 up from spreading their
// sign.
std::uint32_t Little32(const char* at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

void PutLittle32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Matches names such as 0_600000.dat: market digit, underscore, six digits and the extension make
// twelve characters. Removal deletes only what passes here, so it has to agree with the name
// WriteTdxSeries builds.
bool IsStockFile(const std::string& name) {
    if (name.size() != 12 || name.compare(8, 4, ".dat") != 0 || name[1] != '_') return false;
    if (name[0] != '0' && name[0] != '1' && name[0] != '2') return false;
    return std::all_of(name.begin() + 2, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsCode(const std::string& code) {
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

fs::path SeriesFolder(const fs::path& tdxFolder, int number) {
    return tdxFolder / "T0002" / "signals" / ("signals_user_" + std::to_string(number));
}

// Empty input is a valid series of no points; only a size that leaves a partial record gives
// nullopt. The value is copied as raw bits, because converting the integer would change the
// number.
std::optional<std::vector<SeriesPoint>> ParseSeries(std::string_view bytes) {
    if (bytes.size() % kSeriesRecordSize != 0) return std::nullopt;
    std::vector<SeriesPoint> points;
    points.reserve(bytes.size() / kSeriesRecordSize);
    for (std::size_t at = 0; at < bytes.size(); at += kSeriesRecordSize) {
        SeriesPoint point;
        point.date = static_cast<std::int32_t>(Little32(bytes.data() + at));
        const std::uint32_t bits = Little32(bytes.data() + at + 4);
        std::memcpy(&point.value, &bits, sizeof bits);
        points.push_back(point);
    }
    return points;
}

// The map sorts by date and keeps one value a date, with the new points applied last so they win.
// A file with days 1 and 2 merged with points for 2 and 3 yields 1 from the file, then 2 and 3
// from the points. Dates only in the file survive, so merging never shortens the history.
std::string MergeSeries(const std::vector<SeriesPoint>& file, const std::vector<SeriesPoint>& points) {
    std::map<std::int32_t, float> byDate;
    for (const SeriesPoint& point : file) byDate[point.date] = point.value;
    for (const SeriesPoint& point : points) byDate[point.date] = point.value;
    std::string bytes;
    bytes.reserve(byDate.size() * kSeriesRecordSize);
    for (const auto& [date, value] : byDate) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        PutLittle32(bytes, static_cast<std::uint32_t>(date));
        PutLittle32(bytes, bits);
    }
    return bytes;
}

TdxSeriesResult WriteTdxSeries(const TdxSeriesRequest& request) {
    if (request.tdxFolder.empty()) return Error{ErrorKind::Setting, "没有设置通达信目录（设置 TdxFolder）。"};
    std::error_code ec;
    if (!fs::is_directory(request.tdxFolder / "T0002", ec)) {
        return Error{ErrorKind::Setting, DisplayPath(request.tdxFolder) + " 不是通达信目录（其中没有 T0002 文件夹）。"};
    }
    const fs::path signals = request.tdxFolder / "T0002" / "signals";
    fs::create_directories(signals, ec);
    Expected<std::unique_ptr<FileLock>> lock =
        LockForWriting(signals / "signals_user.lock", kSeriesWait, DisplayPath(signals));
    if (!lock) return Error{lock.error().kind, "序列数据没有写入：" + lock.error().message};

    TdxSeries result;
    for (const int number : request.removeNumbers) {
        const fs::path folder = SeriesFolder(request.tdxFolder, number);
        if (!fs::is_directory(folder, ec)) continue;
        // Leftover temporaries go before the walk, otherwise they would count as foreign files and
        // keep the folder.
        AtomicFileWriter::removeStaleTemporaries(folder);
        std::vector<fs::path> files;
        bool others = false;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (IsStockFile(Utf8FromPath(it->path().filename())) && it->is_regular_file(ec)) {
                files.push_back(it->path());
            } else {
                // Anything that is not a stock file, a subfolder included, is left in place and
                // keeps the folder from being removed.
                others = true;
            }
        }
        for (const fs::path& file : files) {
            if (fs::remove(file, ec)) ++result.removed;
        }
        if (!others) fs::remove(folder, ec);
    }

    for (const SeriesNumber& series : request.series) {
        const fs::path folder = SeriesFolder(request.tdxFolder, series.number);
        fs::create_directories(folder, ec);
        // The folder itself is checked, not the call's return value, which is false for a folder
        // that already existed.
        if (!fs::is_directory(folder, ec)) {
            return Error{ErrorKind::File, "无法建立文件夹 " + DisplayPath(folder) + "，序列数据没有写入。"};
        }
        // Once for the folder, not once for each of its thousands of files.
        AtomicFileWriter::removeStaleTemporaries(folder);
        for (const StockSeries& stock : series.stocks) {
            // The code becomes part of a file name that removal must later recognise, so other
            // shapes are passed over. Skipping empty series also means the merged bytes below are
            // never empty.
            if (stock.points.empty() || !IsCode(stock.code)) continue;
            const fs::path file = folder / (std::string(1, stock.market) + "_" + stock.code + ".dat");
            std::string old;
            std::vector<SeriesPoint> kept;
            if (fs::exists(file, ec)) {
                Expected<std::string> read = ReadWholeFile(file);
                if (!read) return Error{ErrorKind::File, "无法读取 " + DisplayPath(file) + "，序列数据没有写完。"};
                old = std::move(*read);
                std::optional<std::vector<SeriesPoint>> parsed = ParseSeries(old);
                if (!parsed) {
                    // A file that does not parse is counted and kept as it is, and the other
                    // stocks go on; merging into it as if empty would lose its contents.
                    ++result.damaged;
                    continue;
                }
                kept = std::move(*parsed);
            }
            const std::string bytes = MergeSeries(kept, stock.points);
            // Spares a write when the points bring nothing new. A missing file leaves `old` empty
            // and so never matches. A file with unsorted or repeated dates differs from its merged
            // form and is rewritten.
            if (bytes == old) {
                ++result.unchanged;
                continue;
            }
            AtomicFileWriter writer(file, false);
            writer.write(bytes);
            if (const Expected<void> committed = writer.commit(); !committed) {
                return Error{ErrorKind::File, committed.error().message + "，序列数据没有写完。"};
            }
            ++result.written;
        }
    }

    if (!request.removeNumbers.empty()) {
        result.message = "已移除 Haldrun 的序列数据文件 " + std::to_string(result.removed) + " 个。";
    } else {
        std::string numbers;
        for (const SeriesNumber& series : request.series) {
            numbers += (numbers.empty() ? "" : "、") + std::to_string(series.number);
        }
        result.message = "已写入通达信序列数据（编号 " + numbers + "）：写入 " + std::to_string(result.written) +
                         " 个文件，" + std::to_string(result.unchanged) + " 个无变化。";
    }
    // Damaged files do not fail the run, so the message is where the user learns of them.
    if (result.damaged > 0) {
        result.message += "有 " + std::to_string(result.damaged) + " 个文件不是 8 字节记录的整数倍，已保持原样。";
    }
    return result;
}
