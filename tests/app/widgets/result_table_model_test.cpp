#include "app/widgets/result_table_model.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <thread>

#include "app/widgets/result_list_view.h"
#include "collect/result_list.h"
#include "web/gbk_codec.h"

using namespace Qt::StringLiterals;

namespace {

void AddColumns(ResultTableModel& model) {
    for (int c = 0; c < 6; ++c) model.addColumn(QString::number(c), Qt::AlignLeft);
}

void Append(ResultList& results, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string code = std::to_string(600000 + results.rowCount());
        results.append("1", code, Gbk("空值"), Gbk("主营业务：银行"), "0.000");
    }
}

}  // namespace

class ResultTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void cellsAreShownAsUnicode();
    void eachSyncAnnouncesOneBatch();
    void clearedStoreResetsTheModel();
    void timerTakesInRowsAppendedOnAnotherThread();
    void listScrollsToRowsOnceTheyArrive();
};

void ResultTableModelTest::cellsAreShownAsUnicode() {
    ResultList results;
    ResultTableModel model(results);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddColumns(model);
    results.append("0", "000001", Gbk("空值"), Gbk("MSCI概念|融资融券"), "0.000");
    results.append("1", "600000", "9", std::string("\x80", 1), "1.5");  // 0x80 is the euro sign in code page 936
    QVERIFY(model.sync());

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 6);
    const QStringList first{u""_s, u"0"_s, u"000001"_s, u"空值"_s, u"MSCI概念|融资融券"_s, u"0.000"_s};
    for (int c = 0; c < 6; ++c) QCOMPARE(model.index(0, c).data().toString(), first[c]);
    QCOMPARE(model.index(1, 4).data().toString(), u"€"_s);
    QCOMPARE(model.index(0, 4).data(Qt::ToolTipRole).toString(), first[4]);
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(0, 4).data(Qt::EditRole).isValid());
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), u"3"_s);
}

void ResultTableModelTest::eachSyncAnnouncesOneBatch() {
    ResultList results;
    ResultTableModel model(results);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddColumns(model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    QVERIFY(!model.sync());  // nothing new
    Append(results, 7);
    QVERIFY(model.sync());
    Append(results, 120);
    QVERIFY(model.sync());
    QVERIFY(!model.sync());

    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted[0].at(1).toInt(), 0);
    QCOMPARE(inserted[0].at(2).toInt(), 6);
    QCOMPARE(inserted[1].at(1).toInt(), 7);
    QCOMPARE(inserted[1].at(2).toInt(), 126);
    QCOMPARE(model.rowCount(), 127);
    QCOMPARE(model.index(126, 2).data().toString(), u"600126"_s);
}

void ResultTableModelTest::clearedStoreResetsTheModel() {
    ResultList results;
    ResultTableModel model(results);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddColumns(model);
    Append(results, 5);
    model.sync();
    QCOMPARE(model.index(0, 2).data().toString(), u"600000"_s);  // now cached
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // A new run clears the list and appends more rows than before between two syncs: a bare
    // row-count check would take the new rows as appended to the old ones.
    results.clear();
    results.append("0", "300750", "", Gbk("新的一轮"), "0.000");
    Append(results, 5);
    QVERIFY(model.sync());
    QCOMPARE(reset.size(), 1);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.index(0, 4).data().toString(), u"新的一轮"_s);
    QCOMPARE(model.index(0, 2).data().toString(), u"300750"_s);
    QCOMPARE(model.index(5, 2).data().toString(), u"600005"_s);

    results.clear();
    QVERIFY(model.sync());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.size(), 2);
}

void ResultTableModelTest::timerTakesInRowsAppendedOnAnotherThread() {
    ResultList results;
    ResultTableModel model(results);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddColumns(model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.startPolling(1);

    constexpr int kRows = 3000;
    std::thread writer([&] {
        for (int i = 0; i < kRows; ++i) {
            results.append("1", std::to_string(600000 + i), "", Gbk("文本"), "0.000");
            if (i % 100 == 0) std::this_thread::yield();
        }
    });
    // Rows announced while the writer appends are always complete.
    QDeadlineTimer deadline(30000);
    while (model.rowCount() < kRows && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int rows = model.rowCount();
        if (rows > 0) QCOMPARE(model.index(rows - 1, 4).data().toString(), u"文本"_s);
    }
    writer.join();
    QCOMPARE(model.rowCount(), kRows);
    QVERIFY(inserted.size() >= 1);
    QVERIFY(inserted.size() < kRows);  // batches, not row by row
    model.startPolling(0);
}

void ResultTableModelTest::listScrollsToRowsOnceTheyArrive() {
    ResultList results;
    ResultTableModel model(results);
    ResultListView view(&model, nullptr);
    view.resize(780, 360);
    for (int c = 0; c < 6; ++c) view.addColumn(QString::number(c), c == 4 ? 600 : 40, Qt::AlignLeft);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.columnWidth(4), 600);

    // The run asks for a row the model has not taken in yet: the next sync scrolls there.
    Append(results, 500);
    view.ensureRowVisible(499);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
    model.sync();
    QCoreApplication::processEvents();
    const QRect last = view.visualRect(model.index(498, 1));
    QVERIFY(view.viewport()->rect().contains(last));

    view.ensureRowVisible(1);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ResultTableModelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "result_table_model_test.moc"
