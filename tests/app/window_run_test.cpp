#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "app/app_look.h"
#include "app/main_window.h"
#include "app/widgets/result_table_model.h"
#include "app/window_run_view.h"
#include "recording_dialogs.h"
#include "sample_market.h"
#include "sources/market_codes.h"
#include "store/durable_store.h"
#include "support/cli_run.h"
#include "web/gbk_codec.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kStocks = 40;

// A sample market on loopback, and a settings file that points the window at it.
struct Market {
    explicit Market(SampleMarketOptions options) : server(options) {}

    bool start(const QString& folder) {
        if (!server.start()) return false;
        settingsPath = QDir(folder).filePath(u"haldrun.ini"_s).toStdString();
        QFile file(QString::fromStdString(settingsPath));
        if (!file.open(QIODevice::WriteOnly)) return false;
        // Every test its own store: the folder is shared.
        file.write(QByteArray::fromStdString(
            server.settingsIni() + "StorePath=" +
            QDir(folder).filePath(QString::fromLatin1(QTest::currentTestFunction()) + u".sqlite"_s).toStdString() +
            "\n"));
        return true;
    }

    SampleMarket server;
    std::string settingsPath;
};

SampleMarketOptions MarketOptions(int latencyMs) {
    SampleMarketOptions options;
    options.stocks = kStocks;
    options.latencyMs = latencyMs;
    return options;
}

// An evening at 18:30 in Beijing, the clock of the window and of the CLI alike.
RunHooks EveningHooks() {
    RunHooks hooks = EveningOf("2026-12-22");
    hooks.tdxRunning = [] { return false; };
    return hooks;
}

// A folder of its own under `root`: a TDX install laid out as TDX lays it out, whose
// extern_user.txt already holds another program's line, and a settings file that points at the
// market, a store and that install.
struct Evening {
    Evening(const QString& root, const QString& name, const std::string& marketIni, QString storeFolder = {})
        : folder(QDir(root).filePath(name)), storeIn(storeFolder.isEmpty() ? folder : storeFolder) {
        QDir().mkpath(QDir(folder).filePath(u"tdx/T0002/signals"_s));
        // TDX keeps the watch list even when it is empty; an empty one asks nothing first.
        QDir().mkpath(QDir(folder).filePath(u"tdx/T0002/blocknew"_s));
        QFile(QDir(folder).filePath(u"tdx/T0002/blocknew/ZXG.blk"_s)).open(QIODevice::WriteOnly);
        QFile other(externUser());
        if (other.open(QIODevice::WriteOnly)) other.write("0|000001|900|other|1.000\r\n");
        settingsPath = QDir(folder).filePath(u"haldrun.ini"_s).toStdString();
        QFile ini(QString::fromStdString(settingsPath));
        if (ini.open(QIODevice::WriteOnly)) {
            ini.write(QByteArray::fromStdString(marketIni +
                                                "StorePath=" + QDir(storeIn).filePath(u"store.sqlite"_s).toStdString() +
                                                "\nTdxFolder=" + QDir(folder).filePath(u"tdx"_s).toStdString() + "\n"));
        }
    }

    QString externUser() const { return QDir(folder).filePath(u"tdx/T0002/signals/extern_user.txt"_s); }
    QByteArray externUserBytes() const {
        QFile file(externUser());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every file under the install's T0002/`under`, by its path there, with its bytes.
    std::map<QString, QByteArray> files(const QString& under) const {
        const QDir top(QDir(folder).filePath(u"tdx/T0002/"_s + under));
        std::map<QString, QByteArray> found;
        for (QDirIterator it(top.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) found[top.relativeFilePath(file.fileName())] = file.readAll();
        }
        return found;
    }
    std::vector<RunRecord> runs() const {
        auto store = DurableStore::open(QDir(storeIn).filePath(u"store.sqlite"_s).toStdString());
        return store ? (*store)->lastRuns(100) : std::vector<RunRecord>{};
    }
    int cli(std::vector<std::string> args) const {
        args.insert(args.end(), {"--settings", settingsPath, "--quiet"});
        return RunCliWords(std::move(args), EveningHooks()).status;
    }

    QString folder;
    QString storeIn;
    std::string settingsPath;
};

// The data numbers of extern_user.txt's lines, in their order.
QList<int> DataNumbersOf(const QByteArray& bytes) {
    QList<int> numbers;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.size() >= 3) numbers.append(fields[2].toInt());
    }
    return numbers;
}

}  // namespace

class WindowRunTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void categoryTwoRunKeepsWindowResponsive();
    void exportThroughTheDialogs();
    void exportWithoutRowsOrFolder();
    void exportOverAFullerFileAsksFirst();
    void fruitlessRunAsksBeforeReplacingAnyExport();
    void badSettingsFileStopsStart();
    void quitDuringRunAbortsAndJoins();
    void runViewFromWorkerIsQueued();

    void allCategoriesMergeAsTheCliMerges();
    void stopDuringCategoryFiveKeepsOneToFour();
    void oneCategoryMergedOrToldWhyNot();
    void longFirstEveningAsksFirst();

    void blocksAndSeriesAfterARunAsTheCliWrites();
    void blocksWaitForTdxToClose();

private:
    std::unique_ptr<MainWindow> makeWindow(const std::string& settingsPath, RunHooks hooks = {});
    void runToEnd(MainWindow& window);

    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    QList<int> m_exitCodes;
};

void WindowRunTest::init() {
    QVERIFY(m_dir.isValid());
    m_dialogs = RecordingDialogs();
    m_exitCodes.clear();
}

std::unique_ptr<MainWindow> WindowRunTest::makeWindow(const std::string& settingsPath, RunHooks hooks) {
    MainWindowOptions options;
    options.hooks = std::move(hooks);
    options.settingsPath = settingsPath;
    options.programDir = m_dir.path();
    options.tray = TrayIcons::Availability::Unavailable;
    options.exitAction = [this](int code) { m_exitCodes.append(code); };
    options.listSyncMs = 10;
    auto window = std::make_unique<MainWindow>(m_dialogs, std::move(options));
    window->show();
    return window;
}

void WindowRunTest::runToEnd(MainWindow& window) {
    QSignalSpy finished(&window, &MainWindow::runFinished);
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    QVERIFY(window.runActive());
    QVERIFY(finished.wait(60000));
}

void WindowRunTest::categoryTwoRunKeepsWindowResponsive() {
    Market market(MarketOptions(10));
    QVERIFY(market.start(m_dir.path()));
    auto window = makeWindow(market.settingsPath);
    window->categorySelector()->setCurrentIndex(1);  // 同花顺 - 主营业务
    window->dataNumberSelector()->setCurrentIndex(4);

    // The GUI thread must keep serving its timers while the run goes on.
    int ticksDuringRun = 0;
    bool sawProgress = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!window->runActive()) return;
        ++ticksDuringRun;
        sawProgress = sawProgress || (window->progressBar()->isVisible() && !window->noteLine1Label()->isVisible() &&
                                      window->startButton()->text() == u"运 行"_s);
    });
    ticker.start(5);

    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(window->runActive());
    QTest::mouseClick(window->startButton(), Qt::LeftButton);  // ignored while the run goes on
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 1);
    ticker.stop();

    QVERIFY(ticksDuringRun > 0);
    QVERIFY(sawProgress);
    QCOMPARE(m_dialogs.messages, QStringList{u"主营业务数据更新完毕！"_s});

    // The list is full, every row the stock's own main business, shown as Unicode.
    ResultTableModel* model = window->resultModel();
    QCOMPARE(window->results().rowCount(), kStocks);
    QCOMPARE(model->rowCount(), kStocks);
    std::map<QString, QString> business;
    for (const SampleStock& stock : market.server.stocks()) {
        business[QString::fromStdString(stock.code)] = QString::fromStdString(stock.mainBusiness);
    }
    for (int r = 0; r < kStocks; ++r) {
        const QString code = model->index(r, 2).data().toString();
        QVERIFY2(business.count(code), qPrintable(code));
        QCOMPARE(model->index(r, 4).data().toString(), business[code]);
        QCOMPARE(model->index(r, 3).data().toString(), u"5"_s);
        const QString flag = model->index(r, 1).data().toString();
        if (MarketFlagOfCode(code.toStdString()) == "2") {
            QCOMPARE(flag, u"2"_s);
        } else {
            QVERIFY(flag == u"0"_s || flag == u"1"_s);
        }
    }

    // The idle display is back, the progress labels as the last stock left them.
    QCOMPARE(window->startButton()->text(), u"开 始"_s);
    QVERIFY(window->noteLine1Label()->isVisible());
    QVERIFY(window->noteLine2Label()->isVisible());
    QVERIFY(!window->progressBar()->isVisible());
    QVERIFY(!window->progressCountLabel()->isVisible());
    QCOMPARE(window->progressBar()->value(), 100);
    QCOMPARE(window->progressCountLabel()->text(), u"[40/40]"_s);
    QCOMPARE(window->progressPercentLabel()->text(), u"已完成：100%"_s);

    // A second run starts afresh over the same list.
    runToEnd(*window);
    QCOMPARE(model->rowCount(), kStocks);
    QCOMPARE(m_dialogs.messages.size(), 2);
}

void WindowRunTest::exportThroughTheDialogs() {
    Market market(MarketOptions(0));
    QVERIFY(market.start(m_dir.path()));
    auto window = makeWindow(market.settingsPath);
    window->categorySelector()->setCurrentIndex(1);
    runToEnd(*window);
    m_dialogs.messages.clear();

    const QString folder = m_dir.filePath(u"out"_s);
    QVERIFY(QDir().mkpath(folder));
    m_dialogs.folder = folder;
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);

    QCOMPARE(m_dialogs.folderRequests, 1);
    const QString path = QDir(folder).filePath(u"主营业务.txt"_s);
    QCOMPARE(m_dialogs.messages, QStringList{u"数据导出完成！\n"_s + QDir::toNativeSeparators(path)});
    QCOMPARE(QDir::cleanPath(window->outputPathBox()->text()), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.left(bytes.size() - 2).split('\n');
    QCOMPARE(lines.size(), kStocks);
    // Data-number item 1: four fields, market and code first, the number last.
    const std::string first = lines.first().toStdString();
    const std::string head = window->results().cell(1, 2) + "|" + window->results().cell(1, 3) + "|";
    QCOMPARE(first.substr(0, head.size()), head);
    QVERIFY(first.ends_with("|0.000\r"));
    QCOMPARE(std::count(first.begin(), first.end(), '|'), 3);
    // Every line begins with the market and code the list shows, Beijing's 2 included.
    const ResultTableModel* model = window->resultModel();
    int beijing = 0;
    for (int r = 0; r < kStocks; ++r) {
        const QString shown = model->index(r, 1).data().toString() + u'|' + model->index(r, 2).data().toString() + u'|';
        QVERIFY2(lines[r].startsWith(shown.toLatin1()), lines[r].constData());
        beijing += MarketFlagOfCode(model->index(r, 2).data().toString().toStdString()) == "2";
    }
    QVERIFY(beijing > 0);
}

void WindowRunTest::exportOverAFullerFileAsksFirst() {
    Market market(MarketOptions(0));
    QVERIFY(market.start(m_dir.path()));
    auto window = makeWindow(market.settingsPath);
    window->categorySelector()->setCurrentIndex(1);
    runToEnd(*window);
    m_dialogs.messages.clear();

    const QString folder = m_dir.filePath(u"fuller"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(u"主营业务.txt"_s);
    QByteArray fuller;
    for (int i = 0; i < kStocks + 5; ++i) fuller += "1|600000|a|0.000\r\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fuller);
    }
    const auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    m_dialogs.folder = folder;

    m_dialogs.answerYes = false;
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.questions.size(), 1);
    QVERIFY(m_dialogs.questions.first().contains(u"已有 45 行，本次只有 40 行"_s));
    QCOMPARE(m_dialogs.messages, QStringList{u"没有导出数据！"_s});
    QCOMPARE(contents(), fuller);

    m_dialogs.answerYes = true;
    m_dialogs.messages.clear();
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.questions.size(), 2);
    QCOMPARE(m_dialogs.messages, QStringList{u"数据导出完成！\n"_s + QDir::toNativeSeparators(path)});
    QCOMPARE(contents().count('\n'), kStocks);

    // A file no fuller than the rows is replaced without a question.
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.questions.size(), 2);
}

void WindowRunTest::fruitlessRunAsksBeforeReplacingAnyExport() {
    Market market(MarketOptions(0));
    QVERIFY(market.start(m_dir.path()));
    {
        // Every THS page request is refused.
        QFile file(QString::fromStdString(market.settingsPath));
        QVERIFY(file.open(QIODevice::Append));
        file.write("\nThsF10Host=127.0.0.1:1\n");
    }
    auto window = makeWindow(market.settingsPath);
    window->categorySelector()->setCurrentIndex(1);
    runToEnd(*window);
    QCOMPARE(m_dialogs.messages, QStringList{u"数据采集失败：没有任何股票取得数据。"_s});
    QCOMPARE(window->startButton()->text(), u"开 始"_s);
    m_dialogs.messages.clear();

    const QString folder = m_dir.filePath(u"fruitless"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(u"主营业务.txt"_s);
    const QByteArray before = "1|600000|a|0.000\r\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    m_dialogs.folder = folder;
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.questions.size(), 1);
    QVERIFY(m_dialogs.questions.first().contains(u"本次采集没有取得数据"_s));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void WindowRunTest::exportWithoutRowsOrFolder() {
    Market market(MarketOptions(0));
    QVERIFY(market.start(m_dir.path()));
    auto window = makeWindow(market.settingsPath);

    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.messages, QStringList{u"请先采集数据,再导出数据！"_s});
    QCOMPARE(m_dialogs.folderRequests, 0);

    window->categorySelector()->setCurrentIndex(1);
    runToEnd(*window);
    m_dialogs.messages.clear();
    m_dialogs.folder.clear();  // the chooser is cancelled
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.folderRequests, 1);
    QCOMPARE(m_dialogs.messages, QStringList{u"没有导出数据！"_s});
    QVERIFY(QDir(m_dir.path()).entryList({u"*.txt"_s}).isEmpty());
}

void WindowRunTest::badSettingsFileStopsStart() {
    const QString path = m_dir.filePath(u"bad.ini"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("QuoteListHost=127.0.0.1:1\nNoSuchKey=1\n");
    file.close();
    auto window = makeWindow(path.toStdString());

    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(!window->runActive());
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY2(m_dialogs.messages.first().contains(u"NoSuchKey"_s), qPrintable(m_dialogs.messages.first()));
    QCoreApplication::processEvents();
    QCOMPARE(window->startButton()->text(), u"开 始"_s);
    QVERIFY(window->noteLine1Label()->isVisible());
}

void WindowRunTest::quitDuringRunAbortsAndJoins() {
    // Every stock page hangs far longer than any test may take: only an abort ends the request.
    SampleMarketOptions options = MarketOptions(0);
    options.failRate = 1.0;
    options.failKinds = "silence";
    options.silenceMs = 120000;
    Market market(options);
    QVERIFY(market.start(m_dir.path()));
    auto window = makeWindow(market.settingsPath);
    window->categorySelector()->setCurrentIndex(1);

    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QTRY_VERIFY(window->progressBar()->isVisible());
    QTest::qWait(100);  // into the first stock's request
    QVERIFY(window->runActive());

    QElapsedTimer elapsed;
    elapsed.start();
    window->exitProgram();
    QVERIFY2(elapsed.elapsed() < 10000, "the hanging request was aborted");
    QCOMPARE(m_exitCodes, QList<int>{0});
    QVERIFY(!window->runActive());
    window.reset();
    market.server.stop();
}

void WindowRunTest::runViewFromWorkerIsQueued() {
    auto window = makeWindow(m_dir.filePath(u"none.ini"_s).toStdString());
    WindowRunView view(*window);
    int positions[3] = {};
    std::string folder = "unset";
    std::thread worker([&] {
        view.setProgressPosition(150);
        positions[0] = view.progressPosition();
        view.setProgressPosition(-5);
        positions[1] = view.progressPosition();
        view.setProgressPosition(37);
        positions[2] = view.progressPosition();
        // A label or message may carry a server's bytes: they arrive printable, lines kept.
        view.setCountLabel("[7/40\x1b[2J]");
        view.setStartCaption("运 行");
        view.setRunningDisplay(true);
        view.showMessage("来自工作线程\x1b]0;x\x07\n第二行");
        folder = view.chooseFolder();
    });
    worker.join();  // never waited for the GUI thread
    QCOMPARE(positions[0], 100);
    QCOMPARE(positions[1], 0);
    QCOMPARE(positions[2], 37);
    QCOMPARE(folder, std::string());
    QCOMPARE(m_dialogs.folderRequests, 0);
    QVERIFY(m_dialogs.messages.isEmpty());  // not yet: queued

    QTRY_COMPARE(window->progressCountLabel()->text(), u"[7/40\\x1b[2J]"_s);
    QCOMPARE(window->progressBar()->value(), 37);
    QCOMPARE(window->startButton()->text(), u"运 行"_s);
    QVERIFY(window->progressBar()->isVisible());
    QVERIFY(!window->noteLine2Label()->isVisible());
    QCOMPARE(m_dialogs.messages, QStringList{u"来自工作线程\\x1b]0;x\\x07\n第二行"_s});

    // On the GUI thread the same calls act at once.
    view.setPercentLabel("已完成：37%");
    QCOMPARE(window->progressPercentLabel()->text(), u"已完成：37%"_s);
    m_dialogs.folder = u"/tmp"_s;
    QCOMPARE(view.chooseFolder(), std::string("/tmp"));
}

// 「采集全部类别」 with 「完成后写入通达信」 and the blocks and series: every category in turn, shown as
// it runs, one summary, the blocks and series once after the last, and TDX's files byte for byte
// what `run --category all --tdx --blocks --series` writes on the same market.
void WindowRunTest::allCategoriesMergeAsTheCliMerges() {
    Market market(MarketOptions(0));
    QVERIFY(market.server.start());
    const Evening byWindow(m_dir.path(), u"all-window"_s, market.server.settingsIni());
    const Evening byCli(m_dir.path(), u"all-cli"_s, market.server.settingsIni());
    QCOMPARE(byCli.cli({"run", "--category", "all", "--tdx", "--blocks", "--series"}), kExitCompleted);

    auto window = makeWindow(byWindow.settingsPath, EveningHooks());
    window->mergeTdxAction()->setChecked(true);
    window->blocksAfterRunAction()->setChecked(true);
    window->seriesAfterRunAction()->setChecked(true);
    QSignalSpy started(window.get(), &MainWindow::categoryStarted);
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    QStringList percentShown;
    QList<int> selectorShown;
    connect(window.get(), &MainWindow::categoryStarted, this, [&](int, int, int) {
        // The list shows the running category's rows under the selector's category; the percent
        // label as the category before left it says which of the nine that was.
        selectorShown.append(window->categorySelector()->currentIndex() + 1);
        percentShown.append(window->progressPercentLabel()->text());
    });
    window->allCategoriesAction()->trigger();
    QVERIFY(window->runActive());
    QVERIFY(window->stopAction()->isEnabled());
    QVERIFY(finished.wait(120000));

    QCOMPARE(started.size(), 9);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(started[i][0].toInt(), i + 1);
        QCOMPARE(started[i][1].toInt(), i + 1);
        QCOMPARE(started[i][2].toInt(), 9);
    }
    QCOMPARE(selectorShown, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(percentShown[5], u"已完成：100%  类别 5/9"_s);
    QCOMPARE(m_dialogs.messages.size(), 1);  // one summary
    const QString summary = m_dialogs.messages.first();
    QVERIFY2(summary.startsWith(u"［主营业务＋主题投资］数据更新完毕！"_s), qPrintable(summary));
    QCOMPARE(summary.count(u"已合并到 "_s), 9);
    QVERIFY(summary.contains(u"保留其他数据 1 行"_s));
    QCOMPARE(summary.count(u"已写入通达信板块 "_s), 1);
    QCOMPARE(summary.count(u"已写入通达信序列数据"_s), 1);
    const QStringList lines = summary.split(u'\n');  // after the last category, merged first
    QVERIFY2(lines.last().startsWith(u"已写入通达信序列数据"_s) &&
                 lines[lines.size() - 2].startsWith(u"已写入通达信板块 "_s),
             qPrintable(summary));
    QCOMPARE(byWindow.externUserBytes(), byCli.externUserBytes());
    QCOMPARE(byWindow.files(u"blocknew"_s), byCli.files(u"blocknew"_s));
    QCOMPARE(byWindow.files(u"signals"_s), byCli.files(u"signals"_s));
    QVERIFY(DataNumbersOf(byWindow.externUserBytes()).contains(229));
    QVERIFY(!window->stopAction()->isEnabled());
    // The choice is remembered for the next window.
    window.reset();
    QVERIFY(makeWindow(byWindow.settingsPath)->mergeTdxAction()->isChecked());
}

// 「完成后写入通达信」 after a press of Start: the merge's counts after the completion message, or
// why nothing was written.
void WindowRunTest::oneCategoryMergedOrToldWhyNot() {
    Market market(MarketOptions(0));
    QVERIFY(market.server.start());
    const Evening evening(m_dir.path(), u"one-merged"_s, market.server.settingsIni());
    auto window = makeWindow(evening.settingsPath, EveningHooks());
    window->mergeTdxAction()->setChecked(true);
    window->categorySelector()->setCurrentIndex(1);
    runToEnd(*window);
    QCOMPARE(m_dialogs.messages.size(), 2);
    QCOMPARE(m_dialogs.messages[0], u"主营业务数据更新完毕！"_s);
    QVERIFY2(m_dialogs.messages[1].startsWith(u"已合并到 "_s) &&
                 m_dialogs.messages[1].contains(u"：写入 40 行，替换 0 行，保留其他数据 1 行。"_s),
             qPrintable(m_dialogs.messages[1]));
    QCOMPARE(DataNumbersOf(evening.externUserBytes()).count(2), kStocks);

    // TDX's folder gone: the run goes on and says why TDX was left alone.
    QVERIFY(QDir(QDir(evening.folder).filePath(u"tdx"_s)).removeRecursively());
    m_dialogs.messages.clear();
    runToEnd(*window);
    // The run also says it goes without the watch list it could not read.
    QCOMPARE(m_dialogs.messages.size(), 3);
    QVERIFY2(m_dialogs.messages[0].contains(u"自选股"_s), qPrintable(m_dialogs.messages[0]));
    QVERIFY2(m_dialogs.messages[2].startsWith(u"未写入通达信：需要设置 TdxFolder 为通达信的安装文件夹："_s),
             qPrintable(m_dialogs.messages[2]));
}

// A stop during category 5 ends the list there: 1 to 4 completed and merged, 5 stopped, and the
// store goes on from where it was.
void WindowRunTest::stopDuringCategoryFiveKeepsOneToFour() {
    Market market(MarketOptions(5));
    QVERIFY(market.server.start());
    const Evening evening(m_dir.path(), u"stop-five"_s, market.server.settingsIni());
    auto window = makeWindow(evening.settingsPath, EveningHooks());
    window->mergeTdxAction()->setChecked(true);
    // Stopped a few stocks into category 5, mid-request.
    bool inFive = false;
    connect(window.get(), &MainWindow::categoryStarted, this, [&](int category, int, int) { inFive = category == 5; });
    // The time left goes with the percent: the count label's end lies under the bar, where its
    // light text would vanish on the bar's empty part.
    bool percentSaysTimeLeft = false;
    bool countSaysTimeLeft = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        const QString count = window->progressCountLabel()->text();
        percentSaysTimeLeft |= window->progressPercentLabel()->text().contains(u"  剩余 "_s);
        countSaysTimeLeft |= count.contains(u"剩余"_s);
        const int done = count.mid(1, count.indexOf(u'/') - 1).toInt();
        if (inFive && count.contains(u"/80]"_s) && done >= 2) {
            window->stopAction()->trigger();
            watcher.stop();
        }
    });
    watcher.start(1);
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    window->allCategoriesAction()->trigger();
    QVERIFY(finished.wait(120000));
    QVERIFY(percentSaysTimeLeft);
    QVERIFY(!countSaysTimeLeft);

    const std::vector<RunRecord> runs = evening.runs();
    QCOMPARE(runs.size(), size_t(5));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(runs[size_t(4 - i)].category, i + 1);
        QCOMPARE(int(runs[size_t(4 - i)].outcome), int(RunOutcome::Completed));
    }
    QCOMPARE(runs.front().category, 5);
    QCOMPARE(int(runs.front().outcome), int(RunOutcome::Stopped));
    QVERIFY(runs.front().counts.visits < 2 * kStocks);
    const QList<int> numbers = DataNumbersOf(evening.externUserBytes());
    for (int number : {900, 2, 3}) QVERIFY2(numbers.contains(number), qPrintable(QString::number(number)));
    QVERIFY(std::none_of(numbers.begin(), numbers.end(), [](int n) { return n >= 201 && n <= 220; }));
    QCOMPARE(m_dialogs.messages.size(), 1);
    const QString summary = m_dialogs.messages.first();
    QCOMPARE(summary.count(u"已合并到 "_s), 4);
    QVERIFY2(summary.endsWith(u"只"_s) && summary.contains(u"已停止：已处理 "_s), qPrintable(summary));

    // The next evening takes up from the store: what 1 to 4 fetched is fresh and not asked again.
    m_dialogs.messages.clear();
    const size_t asked = market.server.requests().size();
    window->categorySelector()->setCurrentIndex(1);
    runToEnd(*window);
    QCOMPARE(market.server.requests().size() - asked, size_t(2));  // the stock list alone
    QCOMPARE(evening.runs().front().counts.fromStore, kStocks);
}

// A run that will take more than an hour at the configured pacing is announced and asked about
// once; over a store that holds tonight's values fresh, nothing is asked.
void WindowRunTest::longFirstEveningAsksFirst() {
    SampleMarketOptions options = MarketOptions(0);
    options.profile = MarketProfile::Current;
    Market market(options);
    QVERIFY(market.server.start());
    std::string slow = market.server.settingsIni();
    const std::string fastThs = "ThsIntervalMilliseconds=0";
    slow.replace(slow.find(fastThs), fastThs.size(), "ThsIntervalMilliseconds=3000");
    const Evening paced(m_dir.path(), u"long-evening"_s, slow);
    // The same store, the sources at full speed.
    const Evening fast(m_dir.path(), u"long-evening-fast"_s, market.server.settingsIni(), paced.folder);

    auto window = makeWindow(paced.settingsPath, EveningHooks());
    window->categorySelector()->setCurrentIndex(1);  // 主营业务: one THS page a stock
    m_dialogs.answerYes = false;
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(!window->runActive());
    QCOMPARE(m_dialogs.questions.size(), 1);
    // An empty store counts the usual market: 5,400 pages at 3 s and more.
    const QString question = m_dialogs.questions.first();
    QVERIFY2(question.startsWith(u"预计约 "_s) && question.endsWith(u" 小时，继续吗？"_s), qPrintable(question));
    QVERIFY(question.mid(4, question.size() - 4 - 9).toDouble() > 4.0);
    QVERIFY(m_dialogs.messages.isEmpty());

    // The same pacing over a store that was filled tonight: no question, the run goes.
    QCOMPARE(fast.cli({"run", "--category", "2"}), kExitCompleted);
    m_dialogs.questions.clear();
    runToEnd(*window);
    QVERIFY2(m_dialogs.questions.isEmpty(), qPrintable(m_dialogs.questions.join(u'\n')));
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY(m_dialogs.messages.first().startsWith(u"主营业务数据更新完毕！"_s));
}

// 「完成后写入概念板块」 and 「完成后写入序列数据」 after a completed run, and 「立即写入通达信板块和序列」
// without one: TDX's block list, block files and series files byte for byte what
// `export --blocks --series` writes from the same store.
void WindowRunTest::blocksAndSeriesAfterARunAsTheCliWrites() {
    Market market(MarketOptions(0));
    QVERIFY(market.server.start());
    const Evening byWindow(m_dir.path(), u"blocks-window"_s, market.server.settingsIni());
    const Evening byCli(m_dir.path(), u"blocks-cli"_s, market.server.settingsIni(), byWindow.folder);
    const Evening byEntry(m_dir.path(), u"blocks-entry"_s, market.server.settingsIni(), byWindow.folder);
    // The holder counts and the costs the series are made of; the run brings the concepts.
    QCOMPARE(byWindow.cli({"run", "--category", "4,8"}), kExitCompleted);

    auto window = makeWindow(byWindow.settingsPath, EveningHooks());
    window->blocksAfterRunAction()->setChecked(true);
    window->seriesAfterRunAction()->setChecked(true);
    window->categorySelector()->setCurrentIndex(2);  // 概念题材
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(!window->writeTdxNowAction()->isEnabled());  // one worker: the entry waits for the run
    QVERIFY(finished.wait(60000));
    QVERIFY(window->writeTdxNowAction()->isEnabled());
    QCOMPARE(m_dialogs.messages.size(), 2);
    QCOMPARE(m_dialogs.messages[0], u"概念题材数据更新完毕！"_s);
    const QStringList said = m_dialogs.messages[1].split(u'\n');
    QCOMPARE(said.size(), 2);
    QVERIFY2(said[0].startsWith(u"已写入通达信板块 "_s), qPrintable(said[0]));
    QVERIFY2(said[1].startsWith(u"已写入通达信序列数据（编号 240"_s), qPrintable(said[1]));
    QVERIFY(m_dialogs.questions.isEmpty());

    QCOMPARE(byCli.cli({"export", "--blocks", "--series"}), kExitCompleted);
    const std::map<QString, QByteArray> blocks = byWindow.files(u"blocknew"_s);
    QVERIFY(blocks.size() > 3);  // ZXG.blk, blocknew.cfg and Haldrun's blocks
    QVERIFY(blocks.count(u"blocknew.cfg"_s) == 1);
    QCOMPARE(blocks, byCli.files(u"blocknew"_s));
    const std::map<QString, QByteArray> series = byWindow.files(u"signals"_s);
    QVERIFY(std::any_of(series.begin(), series.end(),
                        [](const auto& f) { return f.first.startsWith(u"signals_user_240/"_s); }));
    QCOMPARE(series, byCli.files(u"signals"_s));

    // Both choices are remembered for the next window.
    window.reset();
    auto next = makeWindow(byWindow.settingsPath);
    QVERIFY(next->blocksAfterRunAction()->isChecked());
    QVERIFY(next->seriesAfterRunAction()->isChecked());
    QVERIFY(!next->mergeTdxAction()->isChecked());
    next.reset();

    // Once, without a run, into another install: the same files, and the window is free meanwhile.
    auto once = makeWindow(byEntry.settingsPath, EveningHooks());
    QVERIFY(!once->blocksAfterRunAction()->isChecked());
    m_dialogs.messages.clear();
    QSignalSpy written(once.get(), &MainWindow::tdxStepsFinished);
    once->writeTdxNowAction()->trigger();
    QVERIFY(!once->writeTdxNowAction()->isEnabled());
    QVERIFY(written.wait(60000));
    QVERIFY(once->writeTdxNowAction()->isEnabled());
    QCOMPARE(m_dialogs.messages.size(), 1);
    // The same counts, said of the other install.
    QCOMPARE(m_dialogs.messages[0], said.join(u'\n').replace(QDir::toNativeSeparators(byWindow.folder),
                                                             QDir::toNativeSeparators(byEntry.folder)));
    QCOMPARE(byEntry.files(u"blocknew"_s), blocks);
    QCOMPARE(byEntry.files(u"signals"_s), series);
}

// While TDX runs the blocks wait: the window says so and asks to write them once TDX is closed;
// 「否」 leaves TDX's list alone, 「是」 after closing TDX writes what `export --blocks` writes.
void WindowRunTest::blocksWaitForTdxToClose() {
    Market market(MarketOptions(0));
    QVERIFY(market.server.start());
    const Evening evening(m_dir.path(), u"blocks-tdx-runs"_s, market.server.settingsIni());
    const Evening byCli(m_dir.path(), u"blocks-tdx-cli"_s, market.server.settingsIni(), evening.folder);
    auto tdxRuns = std::make_shared<std::atomic<bool>>(true);
    RunHooks hooks = EveningHooks();
    hooks.tdxRunning = [tdxRuns] { return tdxRuns->load(); };
    auto window = makeWindow(evening.settingsPath, hooks);
    window->blocksAfterRunAction()->setChecked(true);
    window->categorySelector()->setCurrentIndex(2);
    const QString blockList = QDir(evening.folder).filePath(u"tdx/T0002/blocknew/blocknew.cfg"_s);

    runToEnd(*window);
    QCOMPARE(m_dialogs.messages, QStringList{u"概念题材数据更新完毕！"_s});
    QCOMPARE(m_dialogs.questions.size(), 1);
    const QString question = m_dialogs.questions.first();
    QVERIFY2(question.startsWith(u"通达信正在运行"_s) && question.endsWith(u"关闭通达信后点「是」写入。"_s),
             qPrintable(question));
    QVERIFY(!window->runActive());  // 「否」: nothing more
    QVERIFY(!QFile::exists(blockList));

    m_dialogs.questions.clear();
    m_dialogs.answerYes = true;
    int closedAt = 0;  // the user closes TDX at the second question: the first 「是」 finds it still running
    m_dialogs.beforeAnswer = [&] {
        if (m_dialogs.questions.size() != 2) return;
        tdxRuns->store(false);
        closedAt = 2;
    };
    QSignalSpy written(window.get(), &MainWindow::tdxStepsFinished);
    runToEnd(*window);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 2, 60000);
    QCOMPARE(closedAt, 2);
    QCOMPARE(m_dialogs.questions.size(), 2);
    QVERIFY(!window->runActive());
    QCOMPARE(m_dialogs.messages.size(), 3);
    QVERIFY2(m_dialogs.messages[2].startsWith(u"已写入通达信板块 "_s), qPrintable(m_dialogs.messages[2]));
    QCOMPARE(byCli.cli({"export", "--blocks"}), kExitCompleted);
    QCOMPARE(evening.files(u"blocknew"_s), byCli.files(u"blocknew"_s));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    WindowRunTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_run_test.moc"
