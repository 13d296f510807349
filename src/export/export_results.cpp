#include "export/export_results.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "collect/category_table.h"
#include "export/external_data_line.h"

#ifdef __unix__
#include <unistd.h>
#endif

namespace {

constexpr int kRowsPerRead = 512;

ExportResult Finish(RunView& view, ExportResult result, std::string message) {
    result.message = std::move(message);
    view.showMessage(result.message);
    return result;
}

bool IsUsableFolder(const std::string& folder) {
    return std::filesystem::path(folder).is_absolute();
}

// A name beside the target that no one else is writing; created exclusively.
std::FILE* OpenTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = target.parent_path() /
                    ("." + target.filename().string() + "." + std::to_string(random() % 1000000000) + ".tmp");
        if (std::FILE* file = std::fopen(temporary.c_str(), "wbx")) return file;
        std::error_code ec;
        if (!std::filesystem::exists(temporary, ec)) return nullptr;  // not a name clash: the folder refuses
    }
    return nullptr;
}

bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef __unix__
    if (::fsync(::fileno(file)) != 0) return false;
#endif
    return true;
}

}  // namespace

std::string ExportFileName(int category) {
    const CategoryEntry* entry = FindCategory(category);
    return entry ? entry->exportFileName : std::string{};
}

ExportResult ExportResults(RunView& view, const ResultStore& store) {
    ExportResult result;
    if (store.rowCount() == 0) return Finish(view, result, "请先采集数据,再导出数据！");

    const std::string folder = view.chooseFolder();
    if (!IsUsableFolder(folder)) {
        result.outcome = ExportResult::Outcome::NoFolder;
        return Finish(view, result, "没有导出数据！");
    }
    const std::string fileName = ExportFileName(view.categoryItem());
    if (fileName.empty()) {  // no category selected: nothing to name the file after
        result.outcome = ExportResult::Outcome::NoFolder;
        return Finish(view, result, "没有导出数据！");
    }
    result.path = folder + "/" + fileName;
    view.setOutputPath(result.path);

    const std::uint64_t generation = store.generation();
    const int rowCount = store.rowCount();
    const std::filesystem::path target(result.path);
    std::filesystem::path temporary;
    std::FILE* file = OpenTemporaryBeside(target, temporary);
    const bool opened = file != nullptr;
    bool ok = opened;
    std::vector<ResultStore::Row> rows;
    int written = 0;
    for (int first = 1; ok && first <= rowCount; first += kRowsPerRead) {
        // A new run empties the store; its rows do not belong in this file.
        if (!store.rowsOfGeneration(generation, first, std::min(kRowsPerRead, rowCount - first + 1), rows)) break;
        for (const ResultStore::Row& row : rows) {
            const int category = view.categoryItem();
            const int item = UsesDataNumberSelector(category) ? view.dataNumberItem() : 1;
            const bool withDataNumber = LineHasDataNumber(category, item);
            const std::string line = ExternalDataLine(row, withDataNumber) + "\r\n";
            if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) {
                ok = false;
                break;
            }
            ++written;
            view.pump();
        }
    }
    if (opened) {
        ok = FlushToDisk(file) && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temporary, target, ec);
    if (!ok || ec) {
        if (opened) std::filesystem::remove(temporary, ec);
        result.outcome = ExportResult::Outcome::WriteFailed;
        return Finish(view, result, "数据导出失败：无法写入 " + result.path);
    }
    result.outcome = ExportResult::Outcome::Written;
    result.lines = written;
    return Finish(view, result, "数据导出完成！");
}
