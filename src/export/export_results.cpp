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

Error Fail(RunView& view, ErrorKind kind, std::string message) {
    view.showMessage(message);
    return Error{kind, std::move(message)};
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
    if (results.rowCount() == 0) return Fail(view, ErrorKind::NoRows, "请先采集数据,再导出数据！");

    const std::string folder = view.chooseFolder();
    if (!IsUsableFolder(folder)) {
        return Fail(view, ErrorKind::NoFolder, "没有导出数据！");
    }
    const std::string fileName = ExportFileName(view.categoryItem());
    if (fileName.empty()) {  // no category selected: nothing to name the file after
        return Fail(view, ErrorKind::NoFolder, "没有导出数据！");
    }
    ExportedFile result;
    result.path = DisplayPath(PathFromUtf8(folder) / PathFromUtf8(fileName));
    view.setOutputPath(result.path);

    const std::uint64_t generation = results.generation();
    const int rowCount = results.rowCount();
    AtomicFileWriter file(PathFromUtf8(result.path));
    std::vector<ResultList::Row> rows;
    int written = 0;
    bool ok = true;
    for (int first = 1; ok && first <= rowCount; first += kRowsPerRead) {
        // A new run empties the result list; its rows do not belong in this file.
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
    if (!file.commit()) {
        // TDX keeps the file open while it imports it; Windows then refuses the replacement.
        if (FileInUse(PathFromUtf8(result.path))) {
            return Fail(view, ErrorKind::File,
                        "数据导出失败：无法写入 " + result.path +
                            "，文件正被其他程序（如通达信）使用。请关闭它后再导出，原文件保持不变。");
        }
        return Fail(view, ErrorKind::File, "数据导出失败：无法写入 " + result.path);
    }
    result.lines = written;
    // The file written, on the line under the message.
    result.message = "数据导出完成！\n" + result.path;
    view.showMessage(result.message);
    return result;
}
