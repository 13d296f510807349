#include "app/run_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run_window.h"
#include "app/window_run_view.h"
#include "collect/result_list.h"
#include "export/tdx_block_read.h"
#include "export/tdx_merge.h"
#include "sample_market.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kStocks = 40;

// A window with no widgets: what reaches it, on its own thread.
class RecordingWindow : public QObject, public RunWindow {
public:
    QObject* runContext() override { return this; }
    void setStartCaption(const QString&) override {}
    void setRunningDisplay(bool running) override { runningShown = running; }
    void setProgressValue(int) override {}
    void setCountText(const QString& text) override { count = text; }
    void setPercentText(const QString&) override {}
    void showMessage(const QString& text) override { messages.append(text); }
    void ensureRowVisible(int) override {}
    void refreshList() override {}
    QString chooseFolder() override { return {}; }
    void setOutputPath(const QString&) override {}

    bool runningShown = false;
    QString count;
    QStringList messages;
};

}  // namespace

class RunControllerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void oneRunAtATimeAndStopEndsIt();
    void shutdownAbortsAHangingRequestAndJoins();
    void watchListReachesTdxBeforeTheRest();

private:
    std::string writeSettings(const SampleMarket& market);

    QTemporaryDir m_dir;
};

void RunControllerTest::init() {
    QVERIFY(m_dir.isValid());
}

std::string RunControllerTest::writeSettings(const SampleMarket& market) {
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u".ini"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QByteArray::fromStdString(
        market.settingsIni() + "StorePath=" +
        m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u".sqlite"_s).toStdString() + "\n"));
    return path.toStdString();
}

// A start while the worker is at work is refused, the write of TDX's files too; stop() ends the
// run at the next stock, says how far it got, and the worker is joined when runFinished comes.
void RunControllerTest::oneRunAtATimeAndStopEndsIt() {
    SampleMarketOptions options;
    options.stocks = kStocks;
    options.latencyMs = 20;
    SampleMarket market(options);
    QVERIFY(market.start());
    RecordingWindow window;
    ResultList results;
    RunController controller(window, results, {writeSettings(market), m_dir.path().toStdString(), {}, {}});
    QSignalSpy started(&controller, &RunController::categoryStarted);
    QSignalSpy finished(&controller, &RunController::runFinished);
    QSignalSpy steps(&controller, &RunController::tdxStepsFinished);

    const RunController::Started first = controller.start({2}, false, {});
    QVERIFY(first.started);
    QVERIFY(first.message.isEmpty());
    QVERIFY(controller.running());
    const RunController::Started second = controller.start({2}, false, {});
    QVERIFY(!second.started);
    QVERIFY(second.message.isEmpty());
    QVERIFY(!controller.writeTdxNow(true, true).started);

    QTRY_VERIFY_WITH_TIMEOUT(results.rowCount() >= 2, 30000);
    controller.stop();
    QVERIFY(finished.wait(30000));
    QVERIFY(!controller.running());
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first(), (QVariantList{2, 1, 1, true}));
    QVERIFY(results.rowCount() < kStocks);
    QTRY_COMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages.first().startsWith(u"已停止：已处理 "_s), qPrintable(window.messages.first()));
    QCOMPARE(int(controller.lastRunEnd()), int(RunEnd::Stopped));

    // The next start runs to its end; nothing was left of the stop.
    QVERIFY(controller.start({2}, false, {}).started);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 2);
    QCOMPARE(results.rowCount(), kStocks);
    QCOMPARE(int(controller.lastRunEnd()), int(RunEnd::Completed));
    QCOMPARE(steps.size(), 0);
}

// Every stock page hangs far longer than any test may take: shutdown() aborts the request, joins
// the worker and drops what the run would still say; no signal follows.
void RunControllerTest::shutdownAbortsAHangingRequestAndJoins() {
    SampleMarketOptions options;
    options.stocks = kStocks;
    options.failRate = 1.0;
    options.failKinds = "silence";
    options.silenceMs = 120000;
    SampleMarket market(options);
    QVERIFY(market.start());
    RecordingWindow window;
    ResultList results;
    RunController controller(window, results, {writeSettings(market), m_dir.path().toStdString(), {}, {}});
    QSignalSpy finished(&controller, &RunController::runFinished);

    QVERIFY(controller.start({2}, false, {}).started);
    QTRY_VERIFY(window.runningShown);
    QTest::qWait(100);  // into the first stock's request

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(controller.shutdown());
    QVERIFY2(elapsed.elapsed() < 10000, "the hanging request was aborted");
    QVERIFY(!controller.running());
    QVERIFY(!controller.shutdown());
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(u'\n')));
    market.stop();
}

// With 「完成后写入通达信」 the watch list's lines reach TDX as soon as their pages are in: THS
// refuses every page after the watch stocks' company and concept pages, the run ends incomplete
// (so its end merges nothing), and yet TDX holds those stocks' lines beside the lines it had.
void RunControllerTest::watchListReachesTdxBeforeTheRest() {
    constexpr int kWatched = 5;
    SampleMarketOptions options;
    options.profile = MarketProfile::Current;
    options.stocks = kStocks;
    options.banAfter = 2 * kWatched;
    options.banLength = 1'000'000;
    SampleMarket market(options);
    QVERIFY(market.start());
    const std::filesystem::path tdx = std::filesystem::path(m_dir.path().toStdString()) / "tdx";
    std::filesystem::create_directories(BlockFolder(tdx));
    std::filesystem::create_directories(ExternUserFile(tdx).parent_path());
    const std::string foreign = "0|000001|77|foreign|1.000\r\n";
    std::ofstream(ExternUserFile(tdx), std::ios::binary) << foreign;
    std::vector<std::string> watched;  // market cell and code
    {
        std::ofstream blk(BlockFolder(tdx) / "ZXG.blk", std::ios::binary);
        for (int i = 0; i < kWatched; ++i) {
            const std::string& code = market.stocks()[static_cast<size_t>(i * 7)].code;
            const std::string digit = code[0] == '6' ? "1" : code[0] == '0' || code[0] == '3' ? "0" : "2";
            watched.push_back(digit + "|" + code);
            blk << digit << code << "\r\n";
        }
    }
    const std::string settings = writeSettings(market);
    std::ofstream(settings, std::ios::app) << "TdxFolder=" << tdx.string() << "\nThsBanLimit=1\n";

    RecordingWindow window;
    ResultList results;
    RunController controller(window, results, {settings, m_dir.path().toStdString(), {}, {}});
    QSignalSpy finished(&controller, &RunController::runFinished);
    QVERIFY(controller.start({1}, false, {true, false, false}).started);
    QVERIFY(finished.wait(60000));
    QVERIFY(controller.lastRunEnd() != RunEnd::Completed);
    QTRY_COMPARE(window.messages.filter(u"类别 1 的自选股 5 只已先写入通达信（"_s).size(), 1);

    std::ifstream in(ExternUserFile(tdx), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY2(file.find(foreign) != std::string::npos, file.c_str());
    for (const std::string& stock : watched) {
        QVERIFY2(file.find("\n" + stock + "|2|") != std::string::npos, stock.c_str());
        QVERIFY2(file.find("\n" + stock + "|3|") != std::string::npos, stock.c_str());
    }
    QCOMPARE(std::count(file.begin(), file.end(), '\n'), std::ptrdiff_t{1 + 2 * kWatched});
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RunControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "run_controller_test.moc"
