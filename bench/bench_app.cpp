// The result list under a long run: rows appended one by one through the model while the
// view follows the last row, as a run of the whole market does (21,600 rows: category 1 and
// the two-pass categories give four rows per stock at most).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_look.h"
#include "app/main_window.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/result_list_view.h"
#include "app/widgets/result_table_model.h"
#include "web/gbk_codec.h"

namespace {

constexpr int kFullList = 21600;
constexpr int kBlock = 1000;

class SilentDialogs : public Dialogs {
public:
    void showMessage(QWidget*, const QString&) override {}
    QString chooseFolder(QWidget*) override { return {}; }
    bool askYesNo(QWidget*, const QString&) override { return false; }
};

struct Fixture {
    Fixture() {
        MainWindowOptions options;
        options.tray = TrayIcons::Availability::Unavailable;
        options.listSyncMs = 0;  // the benchmark syncs by hand
        options.exitAction = [](int) {};
        window = std::make_unique<MainWindow>(dialogs, std::move(options));
        window->show();
        QCoreApplication::processEvents();
        text = Gbk(
            "公司主要从事冷链运输和港口装卸的研发、生产和销售；主要产品包括冷藏车、集装箱起重机、港口机械及配套服务。");
    }

    void append() {
        const int row = window->results().rowCount();
        window->results().append(row % 2 ? "1" : "0", std::to_string(600000 + row % 400000), Gbk("空值"), text,
                                 "0.000");
    }

    // What one batch costs the GUI thread: take the rows in, follow the last, draw.
    void show() {
        window->resultModel()->sync();
        window->resultList()->ensureRowVisible(window->results().rowCount());
        window->resultList()->viewport()->repaint();
    }

    void fill(int rows) {
        window->results().clear();
        for (int i = 0; i < rows; ++i) append();
        show();
    }

    SilentDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    std::string text;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Resident memory of the window holding a full list, and what the rows added to it (run first,
// before any other benchmark has grown the heap).
void BM_ResidentMemoryFullList(benchmark::State& state) {
    Fixture& f = Shared();
    f.fill(0);
    const long before = ResidentKiB();
    for (auto _ : state) {
        f.fill(kFullList);
    }
    const long after = ResidentKiB();
    state.counters["rows"] = f.window->resultModel()->rowCount();
    state.counters["rss_MiB"] = after / 1024.0;
    state.counters["rows_added_MiB"] = (after - before) / 1024.0;
}
BENCHMARK(BM_ResidentMemoryFullList)->Iterations(1)->Unit(benchmark::kMillisecond);

// Time for 1,000 rows appended after `rowsBefore`, the view taking them in every `batch` rows.
void BM_AppendThousandRows(benchmark::State& state) {
    const int rowsBefore = static_cast<int>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        f.fill(rowsBefore);
        state.ResumeTiming();
        for (int i = 1; i <= kBlock; ++i) {
            f.append();
            if (i % batch == 0) f.show();
        }
    }
    state.counters["rows_before"] = rowsBefore;
    state.counters["batch"] = batch;
    const ResultListView* list = f.window->resultList();
    state.counters["at_bottom"] = list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
}
BENCHMARK(BM_AppendThousandRows)
    ->Args({0, 1})
    ->Args({kFullList - kBlock, 1})
    ->Args({0, 50})
    ->Args({kFullList - kBlock, 50})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Shared().window.reset();
    return 0;
}
