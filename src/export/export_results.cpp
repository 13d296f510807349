#include "export/export_results.h"

#include <algorithm>
#include <vector>

#include "collect/category_table.h"
#include "export/external_data_line.h"
#include "platform/atomic_file_writer.h"
#include "platform/file_in_use.h"
#include "platform/utf8_path.h"

namespace {

constexpr int kRowsPerRead = 512;

ExportResult Finish(RunView& view, ExportResult result, std::string message) {
    result.message = std::move(message);
    view.showMessage(result.message);
    return result;
}

bool IsUsableFolder(const std::string& folder) {
    return PathFromUtf8(folder).is_absolute();
}

}  // namespace

std::string ExportFileName(int category) {
    const CategoryEntry* entry = FindCategory(category);
    return entry ? entry->exportFileName : std::string{};
}

ExportResult ExportResults(RunView& view, const ResultList& results) {
    ExportResult result;
    if (results.rowCount() == 0) return Finish(view, result, "请先采集数据,再导出数据！");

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
    result.path = DisplayPath(PathFromUtf8(folder) / PathFromUtf8(fileName));
    view.setOutputPath(result.path);

    const std::uint64_t generation = results.generation();
    const int rowCount = results.rowCount();
    AtomicFileWriter file(PathFromUtf8(result.path));
    std::vector<ResultList::Row> rows;
    int written = 0;
    bool ok = true;
    for (int first = 1; ok && first <= rowCount; first += kRowsPerRead) {
        // A new run empties the list; its rows do not belong in this file.
        if (!results.rowsOfGeneration(generation, first, std::min(kRowsPerRead, rowCount - first + 1), rows)) break;
        for (const ResultList::Row& row : rows) {
            const int category = view.categoryItem();
            const int item = UsesDataNumberSelector(category) ? view.dataNumberItem() : 1;
            const bool withDataNumber = LineHasDataNumber(category, item);
            if (!file.write(ExternalDataLine(row, withDataNumber) + "\r\n")) {
                ok = false;
                break;
            }
            ++written;
            view.pump();
        }
    }
    if (!file.commit().ok) {
        result.outcome = ExportResult::Outcome::WriteFailed;
        // TDX keeps the file open while it imports it; Windows then refuses the replacement.
        if (FileInUse(PathFromUtf8(result.path))) {
            return Finish(view, result,
                          "数据导出失败：无法写入 " + result.path +
                              "，文件正被其他程序（如通达信）使用。请关闭它后再导出，原文件保持不变。");
        }
        return Finish(view, result, "数据导出失败：无法写入 " + result.path);
    }
    result.outcome = ExportResult::Outcome::Written;
    result.lines = written;
    // The file written, on the line under the message.
    return Finish(view, result, "数据导出完成！\n" + result.path);
}
