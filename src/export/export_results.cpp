#include "export/export_results.h"

#include <algorithm>
#include <vector>

#include "export/external_data_line.h"
#include "platform/atomic_file_writer.h"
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
    switch (category) {
        case 1:
            return "主营业务＋概念题材.txt";
        case 2:
            return "主营业务.txt";
        case 3:
            return "概念题材.txt";
        case 4:
            return "主控成本.txt";
        case 5:
            return "流通股东.txt";
        case 6:
            return "限售解禁.txt";
        case 7:
            return "机构持股.txt";
        case 8:
            return "股东户数.txt";
        default:
            return {};
    }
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
    AtomicFileWriter file(PathFromUtf8(result.path));
    std::vector<ResultStore::Row> rows;
    int written = 0;
    bool ok = true;
    for (int first = 1; ok && first <= rowCount; first += kRowsPerRead) {
        // A new run empties the store; its rows do not belong in this file.
        if (!store.rowsOfGeneration(generation, first, std::min(kRowsPerRead, rowCount - first + 1), rows)) break;
        for (const ResultStore::Row& row : rows) {
            const int category = view.categoryItem();
            const int item = category >= 2 && category <= 4 ? view.dataNumberItem() : 1;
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
        return Finish(view, result, "数据导出失败：无法写入 " + result.path);
    }
    result.outcome = ExportResult::Outcome::Written;
    result.lines = written;
    return Finish(view, result, "数据导出完成！");
}
