#include "app/evening_task_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_look.h"
#include "app/window_settings.h"
#include "dialog_checks.h"
#include "platform/utf8_path.h"
#include "recording_dialogs.h"
#include "store/durable_store.h"
#include "store/status_report.h"

namespace {

std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The dialog over a stand-in crontab (a script keeping the table in a file), so the user's own
// crontab is never touched; the clock says Monday 4 January 2027, 10:00.
class EveningTaskDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void createsShowsAndRemovesTheTask();
    void showsTheLastRunAsStatusDoes();
    void withoutCrontabShowsTheLineToCopy();

private:
    std::unique_ptr<EveningTaskDialog> makeDialog();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WindowSettings> m_settings;
    RecordingDialogs m_dialogs;
    Scheduler m_scheduler;
    QString m_table;
    QString m_store;
};

void EveningTaskDialogTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = RecordingDialogs();
    m_table = m_dir->filePath(QStringLiteral("table"));
    const QString crontab = m_dir->filePath(QStringLiteral("crontab"));
    std::ofstream(crontab.toStdString())
        << "#!/bin/sh\nt='" << m_table.toStdString()
        << "'\ncase \"$1\" in\n"
           "  -l) if [ -f \"$t\" ]; then cat \"$t\"; else echo 'no crontab for li' >&2; exit 1; fi ;;\n"
           "  -) cat >\"$t\" ;;\nesac\n";
    std::filesystem::permissions(crontab.toStdString(), std::filesystem::perms::owner_all);
    m_scheduler.program = crontab.toStdString();
    const QString program = m_dir->filePath(QStringLiteral("程序 目录"));
    QDir().mkpath(program);
    std::ofstream((program + QStringLiteral("/haldrun-cli")).toStdString()) << "";
    m_store = m_dir->filePath(QStringLiteral("store.sqlite"));
    const QString ini = m_dir->filePath(QStringLiteral("it's settings.ini"));
    std::ofstream(ini.toStdString()) << "StorePath=" << m_store.toStdString() << "\n";
    m_settings = std::make_unique<WindowSettings>(ini.toStdString(), program);
}

std::unique_ptr<EveningTaskDialog> EveningTaskDialogTest::makeDialog() {
    const auto now = [] { return QDateTime(QDate(2027, 1, 4), QTime(10, 0)); };
    return std::make_unique<EveningTaskDialog>(*m_settings, m_dialogs, m_scheduler, now);
}

void EveningTaskDialogTest::createsShowsAndRemovesTheTask() {
    std::ofstream(m_table.toStdString()) << "0 3 * * * /usr/bin/backup\n";
    auto dialog = makeDialog();
    QCOMPARE(dialog->stateLabel()->text(), QStringLiteral("状态：未建立"));
    QVERIFY(!dialog->removeButton()->isEnabled());
    QCOMPARE(ControlsWithoutNames(dialog.get()), QStringList());
    // The window runs on a --settings file: the command names it, every word quoted.
    const QString command = dialog->commandField()->text();
    QVERIFY2(
        command.contains(QStringLiteral("'--settings' '") + m_dir->filePath(QStringLiteral("it'\\''s settings.ini'"))),
        qPrintable(command));
    QVERIFY(command.contains(QStringLiteral("'run' '--category' 'all' '--tdx' '--log'")));

    dialog->timeEdit()->setTime(QTime(20, 30));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.messages, QStringList());
    QCOMPARE(dialog->stateLabel()->text(), QStringLiteral("状态：已建立，每个工作日 20:30（本机时间）"));
    QCOMPARE(dialog->nextRunLabel()->text(), QStringLiteral("下次运行：2027-01-04（周一）20:30"));
    QCOMPARE(dialog->createButton()->text(), QStringLiteral("更新"));
    const std::string line = *CrontabLine(dialog->command(), {20, 30});
    QCOMPARE(ReadAll(m_table), "0 3 * * * /usr/bin/backup\n" + line + "\n");

    auto reopened = makeDialog();  // shows what the scheduler holds
    QCOMPARE(reopened->timeEdit()->time(), QTime(20, 30));
    QTest::mouseClick(reopened->removeButton(), Qt::LeftButton);
    QCOMPARE(reopened->stateLabel()->text(), QStringLiteral("状态：未建立"));
    QCOMPARE(ReadAll(m_table), std::string("0 3 * * * /usr/bin/backup\n"));
}

void EveningTaskDialogTest::showsTheLastRunAsStatusDoes() {
    QCOMPARE(makeDialog()->lastRunText()->toPlainText(), QStringLiteral("数据库中还没有采集记录。"));
    QVERIFY(!std::filesystem::exists(m_store.toStdString()));  // looking made no store
    {
        auto store = DurableStore::open(PathFromUtf8(m_store.toStdString()));
        QVERIFY(store.has_value());
        const StoreTime at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        const Expected<std::int64_t> run = (*store)->beginRun(2, "current", at);
        QVERIFY(run.has_value());
        QVERIFY((*store)->finishRun(*run, RunOutcome::Completed, {}, at).has_value());
    }
    auto store = DurableStore::open(PathFromUtf8(m_store.toStdString()));
    const QString expected = QString::fromStdString(StoreStatus(**store, 1)).trimmed();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(makeDialog()->lastRunText()->toPlainText(), expected);
}

void EveningTaskDialogTest::withoutCrontabShowsTheLineToCopy() {
    m_scheduler.program = m_dir->filePath(QStringLiteral("no-crontab")).toStdString();
    auto dialog = makeDialog();
    QCOMPARE(dialog->stateLabel()->text(), QStringLiteral("状态：找不到 crontab，无法自动建立"));
    QVERIFY(!dialog->createButton()->isEnabled());
    QCOMPARE(dialog->commandField()->text().toStdString(),
             *CrontabLine(dialog->command(), {dialog->timeEdit()->time().hour(), dialog->timeEdit()->time().minute()}));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("EveningCommandNote"))->text().contains(QStringLiteral("复制")));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    EveningTaskDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "evening_task_dialog_test.moc"
