/*
 * Compares the main window's status, changes and history views with what the CLI prints from the
 * same store. The store is filled once, by CLI runs over four market days; each test then opens a
 * window on the same settings file and checks text or table cells against a fresh CLI call. Window
 * and CLI both take their clock from the market's current day, so they work with the same date.
 * The store is shared and not reset between tests: the run that the status test adds is still
 * there for the later ones.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/app_look.h"
#include "app/changes_view.h"
#include "app/holder_count_chart.h"
#include "app/main_window.h"
#include "app/status_view.h"
#include "app/stock_history_view.h"
#include "recording_dialogs.h"
#include "sample_market.h"
#include "support/cli_run.h"

using namespace Qt::StringLiterals;

// 「数据状况」 and 「近期变化」 over a store filled on four evenings of a market that changes from
// day to day: the same facts as `status` and `changes` print.
class StoreViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot of this name once, before the first test; if it fails, the tests are
    // not run.
    void initTestCase();
    void statusViewShowsWhatStatusPrints();
    void changesViewListsWhatChangesPrints();
    void historyOfAStocksHolderCount();

private:
    QString cli(std::vector<std::string> args) const;
    std::unique_ptr<MainWindow> makeWindow();

    // Declared first and so destroyed last: the folder with the settings and the store outlives
    // the market.
    QTemporaryDir m_dir;
    std::unique_ptr<SampleMarket> m_market;
    std::string m_settings;
    RecordingDialogs m_dialogs;
};

// Runs one command on the shared settings file, on the evening of the market's current day. Only
// the printed text is returned, so callers judge a command by its output and not by its exit
// status.
QString StoreViewsTest::cli(std::vector<std::string> args) const {
    args.insert(args.end(), {"--settings", m_settings});
    return QString::fromStdString(RunCliWords(std::move(args), EveningOf(m_market->dateOfDay(m_market->day()))).out);
}

void StoreViewsTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    SampleMarketOptions options;
    // The later tests need this market to bring more than three changes, at least one of them a
    // holder count and one of another kind. Other values here must still give that.
    options.stocks = 30;
    options.seed = 22;
    m_market = std::make_unique<SampleMarket>(options);
    QVERIFY(m_market->start());
    m_settings = QDir(m_dir.path()).filePath(u"haldrun.ini"_s).toStdString();
    QFile ini(QString::fromStdString(m_settings));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Every value fetched every evening, so each evening sees the market's day.
    ini.write(QByteArray::fromStdString(m_market->settingsIni() +
                                        "StorePath=" + QDir(m_dir.path()).filePath(u"store.sqlite"_s).toStdString() +
                                        "\nMainBusinessRefreshDays=0\nConceptRefreshDays=0\n"));
    // QFile buffers its writes; without the close the first CLI run could read an incomplete file.
    ini.close();
    for (int day = 0; day <= 3; ++day) {
        // The day is set before the run because cli() derives its clock from it. The loop leaves
        // the market on day 3, the day that the windows and the later CLI calls use.
        m_market->setDay(day);
        QVERIFY(!cli({"run", "--category", "1,5,6,8", "--quiet"}).isEmpty());
    }
}

std::unique_ptr<MainWindow> StoreViewsTest::makeWindow() {
    MainWindowOptions options;
    options.settingsPath = m_settings;
    options.programDir = m_dir.path();
    options.tray = TrayIcons::Availability::Unavailable;
    // A request to exit must not end the test process.
    options.exitAction = [](int) {};
    options.listSyncMs = 10;
    // The same clock as cli() uses; with another one the texts compared below could differ by
    // date.
    options.hooks = EveningOf(m_market->dateOfDay(m_market->day()));
    auto window = std::make_unique<MainWindow>(m_dialogs, std::move(options));
    window->show();
    return window;
}

void StoreViewsTest::statusViewShowsWhatStatusPrints() {
    auto window = makeWindow();
    window->statusAction()->trigger();
    StatusView* view = window->statusView();
    QVERIFY(view && view->isVisible());
    QCOMPARE(view->accessibleName(), u"数据状况"_s);
    const QString printed = cli({"status"});
    QVERIFY(printed.contains(u"下次运行"_s));
    QCOMPARE(view->text(), printed);

    // Refreshed when a run ends: category 9's run joins the list of runs.
    window->categorySelector()->setCurrentIndex(8);
    // The spy is in place before the click, so the end of the run cannot be missed.
    QSignalSpy finished(window.get(), &MainWindow::runFinished);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    // First the view must have changed without being reopened; then it is compared with a new
    // print, since the earlier one lacks this run.
    QVERIFY(view->text() != printed);
    QCOMPARE(view->text(), cli({"status"}));
}

void StoreViewsTest::changesViewListsWhatChangesPrints() {
    auto window = makeWindow();
    window->changesAction()->trigger();
    ChangesView* view = window->changesView();
    QVERIFY(view && view->isVisible());
    const QStringList printed = cli({"changes"}).split(u'\n', Qt::SkipEmptyParts).mid(1);  // without the header
    QTableWidget* table = view->table();
    QVERIFY(printed.size() > 3);
    QCOMPARE(table->rowCount(), printed.size());
    for (int r = 0; r < table->rowCount(); ++r) {
        // 「日期  代码  名称  变化」, the name padded to the widest.
        const QString& line = printed[r];
        // Each line is checked from both ends, so the width of the padding between name and change
        // need not be worked out.
        QVERIFY2(line.startsWith(table->item(r, 0)->text() + u"  "_s + table->item(r, 1)->text() + u"  "_s +
                                 table->item(r, 2)->text()),
                 qPrintable(line));
        QVERIFY2(line.endsWith(u"  "_s + table->item(r, 3)->text()), qPrintable(line));
    }
    QVERIFY(!view->noteLabel()->isVisible());

    // The filter keeps one stock's lines, by its code or by its name; `changes --code` lists the same.
    const QString code = table->item(0, 1)->text();
    const QString name = table->item(0, 2)->text();
    // The filter hides rows and does not remove them, so rowCount() stays the same and the visible
    // rows have to be collected one by one.
    const auto shown = [table] {
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (!table->isRowHidden(r)) rows.append(table->item(r, 1)->text());
        }
        return rows;
    };
    QCOMPARE(view->filterField()->accessibleName(), u"按代码或名称筛选"_s);
    QTest::keyClicks(view->filterField(), code);
    const QStringList byCode = shown();
    // One newline belongs to the header: a header and two changes make three newlines, and 3 - 1 =
    // 2 rows.
    QCOMPARE(byCode.size(), cli({"changes", "--code", code.toStdString()}).count(u'\n') - 1);
    QVERIFY(std::all_of(byCode.begin(), byCode.end(), [&](const QString& c) { return c == code; }));
    view->filterField()->setText(name);
    // Holds only while no other stock in the sample has this name as part of its own.
    QCOMPARE(shown(), byCode);
    view->filterField()->clear();
    QCOMPARE(shown().size(), table->rowCount());
}

void StoreViewsTest::historyOfAStocksHolderCount() {
    auto window = makeWindow();
    window->changesAction()->trigger();
    ChangesView* view = window->changesView();
    QTableWidget* table = view->table();
    int row = -1;
    for (int r = 0; r < table->rowCount() && row < 0; ++r) {
        if (table->item(r, 3)->text().startsWith(u"股东户数"_s)) row = r;
    }
    QVERIFY2(row >= 0, "a holder-count change in the showcase");
    // A double-click on the line, as a user opens it.
    table->scrollToItem(table->item(row, 1));
    const QRect cell = table->visualItemRect(table->item(row, 1));
    // The events go to the viewport because visualItemRect() gives viewport coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    StockHistoryView* history = view->historyView();
    QVERIFY(history && history->isVisible());
    QVERIFY2(history->windowTitle().startsWith(table->item(row, 1)->text()), qPrintable(history->windowTitle()));
    // One entry per distinct stored value: four evenings of a count that changed.
    QTableWidget* entries = history->table();
    QVERIFY(entries->rowCount() >= 2);
    for (int r = 0; r < entries->rowCount(); ++r) {
        QVERIFY(entries->item(r, 0)->text() <= entries->item(r, 1)->text());  // first day, then last
        // The entries run from old to new, and a span may start on the day the one before it ended
        // but no earlier. The dates are compared as text.
        if (r > 0) QVERIFY(entries->item(r - 1, 1)->text() <= entries->item(r, 0)->text());
        QVERIFY(entries->item(r, 2)->text().contains(u"户"_s));
    }
    QVERIFY(history->chart()->isVisible());
    QCOMPARE(int(history->chart()->points().size()), entries->rowCount());
    QVERIFY(!history->chart()->grab().isNull());  // paints without a fault

    // Another kind shows its entries without the chart.
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!table->item(r, 3)->text().startsWith(u"股东户数"_s)) {
            // The checks below use the pointer taken earlier, so they rely on the history view
            // being filled again and not replaced. Were there no such line, nothing would be
            // opened and the chart check would fail.
            view->openHistory(r);
            break;
        }
    }
    QVERIFY(!history->chart()->isVisible());
    QVERIFY(history->table()->rowCount() >= 1);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    StoreViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "store_views_test.moc"
