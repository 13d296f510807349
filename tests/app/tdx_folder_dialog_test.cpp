/*
 * Tests the dialog that lists TDX installs and writes the chosen folder into the settings file.
 * Each test lays out folders in a fresh temporary tree, limits the search to its `drive` folder
 * and answers the folder chooser with m_chosen, so nothing depends on what the machine has
 * installed. The result is checked by loading the settings file again. The two ways in differ in
 * what they ask for: the search lists a folder only if it has T0002/signals, while a folder chosen
 * by hand needs just T0002.
 */
#include "app/tdx_folder_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/app_look.h"
#include "app/window_settings.h"
#include "dialog_checks.h"
#include "recording_dialogs.h"

class TdxFolderDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void findsInstallsAndTakesThePick();
    void refusesAFolderWithoutT0002();
    void takesAnotherFolderThatHoldsT0002();

private:
    // An install under the tree: <name>/T0002/signals, with an extern_user.txt `ageHours` old.
    QString install(const QString& name, int ageHours = -1);
    std::string settingsFile() const { return m_dir->filePath(QStringLiteral("haldrun.ini")).toStdString(); }
    // The first list stays empty; the tree's own `drive` folder is the one place given to search.
    TdxSearchPlaces places() const { return {{}, {m_dir->filePath(QStringLiteral("drive")).toStdString()}}; }

    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingDialogs m_dialogs;
    QString m_chosen;
};

// Runs before each test. The new folder object replaces the old one, whose tree is deleted with
// it. m_chosen is not reset, so a test that uses the chooser sets it first.
void TdxFolderDialogTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = RecordingDialogs();
    // The only line is a comment, so TdxFolder counts as not set when a test begins.
    std::ofstream(settingsFile()) << "# TdxFolder=C:\\new_tdx\n";
}

QString TdxFolderDialogTest::install(const QString& name, int ageHours) {
    const QString folder = m_dir->filePath(QStringLiteral("drive/") + name);
    QDir().mkpath(folder + QStringLiteral("/T0002/signals"));
    // A negative age, the default, makes an install without extern_user.txt.
    if (ageHours >= 0) {
        const std::filesystem::path file = (folder + QStringLiteral("/T0002/signals/extern_user.txt")).toStdString();
        // The stream is closed at the end of this statement, before the time is set below; a later
        // flush would put the file's time back to now.
        std::ofstream(file) << "0|000001|2|x|0\r\n";
        std::filesystem::last_write_time(file,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(ageHours));
    }
    return folder;
}

void TdxFolderDialogTest::findsInstallsAndTakesThePick() {
    install(QStringLiteral("new_tdx"), 30);
    const QString newest = install(QStringLiteral("zd_zsone"), 2);
    install(QStringLiteral("通达信"));
    QDir().mkpath(m_dir->filePath(QStringLiteral("drive/tdx_copy/T0002")));  // no signals: not an install
    const WindowSettings settings(settingsFile(), m_dir->path());
    TdxFolderDialog dialog(settings, m_dialogs, places(), [this] { return m_chosen; });
    QVERIFY(dialog.inUseLabel()->text().contains(QStringLiteral("未设置")));
    // Three of the four folders count. They are ordered by the age of extern_user.txt: 2 hours,
    // then 30 hours, then the install without the file.
    QCOMPARE(dialog.candidates()->count(), 3);
    QVERIFY(dialog.candidates()->item(0)->text().startsWith(newest));
    QVERIFY(dialog.candidates()->item(0)->text().contains(QStringLiteral("extern_user.txt 写于")));
    QVERIFY(dialog.candidates()->item(2)->text().contains(QStringLiteral("尚无 extern_user.txt")));
    QCOMPARE(ControlsWithoutNames(&dialog), QStringList());

    // Nothing was selected by hand, so the dialog itself must start with the first, newest entry
    // picked.
    QTest::mouseClick(dialog.useButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.messages, QStringList());
    const SettingsResult loaded = settings.load();
    QVERIFY(loaded.has_value());
    QCOMPARE(QString::fromStdString(loaded->settings.tdxFolder), newest);
    QCOMPARE(dialog.inUseLabel()->text(), QStringLiteral("正在使用：") + newest);
    std::ifstream in(settingsFile());
    std::string first;
    std::getline(in, first);
    QCOMPARE(first, std::string("# TdxFolder=C:\\new_tdx"));  // the comment stays, the line follows it
}

void TdxFolderDialogTest::refusesAFolderWithoutT0002() {
    // Outside `drive`, so the search finds nothing and the folder can come only from the chooser.
    m_chosen = m_dir->filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(m_chosen + QStringLiteral("/T0001"));
    const WindowSettings settings(settingsFile(), m_dir->path());
    TdxFolderDialog dialog(settings, m_dialogs, places(), [this] { return m_chosen; });
    QCOMPARE(dialog.candidates()->count(), 0);
    QVERIFY(!dialog.useButton()->isEnabled());
    QTest::mouseClick(dialog.otherButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY2(m_dialogs.messages[0].contains(QStringLiteral("T0002")), qPrintable(m_dialogs.messages[0]));
    QVERIFY(m_dialogs.messages[0].contains(m_chosen));
    // The refused folder must not reach the file.
    QVERIFY(settings.load()->settings.tdxFolder.empty());
}

void TdxFolderDialogTest::takesAnotherFolderThatHoldsT0002() {
    // A space and Chinese characters in the path have to come back unchanged from the settings
    // file.
    m_chosen = m_dir->filePath(QStringLiteral("D 盘/金融终端"));
    QDir().mkpath(m_chosen + QStringLiteral("/T0002"));
    const WindowSettings settings(settingsFile(), m_dir->path());
    TdxFolderDialog dialog(settings, m_dialogs, places(), [this] { return m_chosen; });
    QVERIFY(dialog.chooseOther());
    QCOMPARE(QString::fromStdString(settings.load()->settings.tdxFolder), m_chosen);
    // The callback reads m_chosen at each call, so the change takes effect in the dialog already
    // open. An empty answer gives false without a message, unlike a folder that is refused.
    m_chosen.clear();  // cancelled
    QVERIFY(!dialog.chooseOther());
    QCOMPARE(m_dialogs.messages, QStringList());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    TdxFolderDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tdx_folder_dialog_test.moc"
