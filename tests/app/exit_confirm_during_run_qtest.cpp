#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <string>
#include <vector>

#include "app/exit_confirm_window.h"
#include "app/main_window.h"
#include "app/widgets/dialogs.h"
#include "sample_market.h"

namespace {

constexpr int kStocks = 200;
constexpr int kLatencyMs = 200;  // a full run would take kStocks × kLatencyMs

// Answers the window's questions without showing anything; keeps the messages.
class SilentDialogs : public Dialogs {
public:
    void showMessage(QWidget* /*parent*/, const QString& text) override { messages.push_back(text); }
    QString chooseFolder(QWidget* /*parent*/) override { return {}; }
    bool askYesNo(QWidget* /*parent*/, const QString& /*text*/) override { return false; }

    std::vector<QString> messages;
};

void requestClose(QWidget* window) {
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

void clickOn(QWidget* control) {
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(window, control->rect().center()));
}

}  // namespace

class ExitConfirmDuringRunTest : public QObject {
    Q_OBJECT

private slots:
    void confirmMidRunEndsTheProgramAtOnce() {
        SampleMarketOptions marketOptions;
        marketOptions.stocks = kStocks;
        marketOptions.latencyMs = kLatencyMs;
        SampleMarket market(marketOptions);
        QVERIFY(market.start());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string ini = dir.filePath(QStringLiteral("haldrun.ini")).toStdString();
        std::ofstream(ini) << market.settingsIni()
                           << "StorePath=" << dir.filePath(QStringLiteral("store.sqlite")).toStdString() << "\n";

        SilentDialogs dialogs;
        std::vector<int> exitCodes;
        MainWindowOptions options;
        options.settingsPath = ini;
        options.programDir = dir.path();
        options.tray = TrayIcons::Availability::Unavailable;
        options.exitAction = [&exitCodes](int code) { exitCodes.push_back(code); };
        MainWindow window(dialogs, options);
        window.showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.categorySelector()->setCurrentIndex(1);  // "同花顺 - 主营业务"
        clickOn(window.startButton());
        QTRY_VERIFY_WITH_TIMEOUT(window.results().rowCount() >= 2, 30000);

        requestClose(&window);
        const QList<ExitConfirmWindow*> asked = window.findChildren<ExitConfirmWindow*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(asked.size(), 1);
        // The run goes on while the question is open.
        const int rowsWhenAsked = window.results().rowCount();
        QTRY_VERIFY_WITH_TIMEOUT(window.results().rowCount() > rowsWhenAsked, 30000);
        QVERIFY(window.runActive());

        clickOn(asked.front()->confirmButton());
        QCOMPARE(exitCodes, std::vector<int>{0});
        QVERIFY(!window.runActive());
        // Stopped, not waited out: the rest of the market was never visited.
        QVERIFY2(window.results().rowCount() < kStocks, qPrintable(QString::number(window.results().rowCount())));
        QCoreApplication::processEvents();
        QVERIFY(dialogs.messages.empty());
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ExitConfirmDuringRunTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "exit_confirm_during_run_qtest.moc"
