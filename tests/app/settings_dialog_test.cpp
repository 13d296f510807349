/*
 * Drives the settings dialog against ini files in temporary folders and checks what it shows and
 * what it leaves on disk. A test builds a WindowSettings over a file, or over none, opens the
 * dialog with RecordingDialogs taking the messages, and reaches the fields by their ini key. After
 * a save the file is read back as raw bytes, through the settings loader or through the CLI, so
 * the dialog must agree with the other readers of the same file. The tests share no members; only
 * the environment variable set by the last one outlives its test.
 */
#include "app/settings_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_look.h"
#include "app/window_settings.h"
#include "cli/run_cli.h"
#include "config/settings.h"
#include "dialog_checks.h"
#include "recording_dialogs.h"
#include "web/gbk_codec.h"

namespace {

// Binary mode keeps CR LF as it is on disk, which the byte comparisons rely on. A file that cannot
// be opened reads as an empty string.
std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const QString& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the dialog reads it.
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheValuesInUse();
    void writesOnlyTheChangedKeysAndTheCliReadsThem();
    void refusesWithTheReadersMessage();
    void createsTheUserFileWhenNoneIsInUse();
};

void SettingsDialogTest::showsTheValuesInUse() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("haldrun.ini"));
    WriteBytes(file, "ChangeDays=12\nThsIntervalMilliseconds=3000\n");
    RecordingDialogs dialogs;
    const WindowSettings settings(file.toStdString(), dir.path());
    SettingsDialog dialog(settings, dialogs);
    QCOMPARE(dialog.field(QStringLiteral("ChangeDays"))->text(), QStringLiteral("12"));
    QCOMPARE(dialog.field(QStringLiteral("ThsIntervalMilliseconds"))->text(), QStringLiteral("3000"));
    // This key is not in the file, so the field must show the value that applies without it, 500.
    QCOMPARE(dialog.field(QStringLiteral("EastMoneyIntervalMilliseconds"))->text(), QStringLiteral("500"));
    QCOMPARE(dialog.field(QStringLiteral("TdxFolder"))->text(), QString());
    for (const char* key : {"MainBusinessRefreshDays", "ConceptRefreshDays", "EastMoneyRefreshDays",
                            "NoDataRefreshDays", "ChangeFirstDataNumber"}) {
        QVERIFY2(dialog.field(QString::fromUtf8(key)) != nullptr, key);
    }
    QVERIFY(dialog.fileLabel()->text().contains(QStringLiteral("haldrun.ini")));
    QCOMPARE(ControlsWithoutNames(&dialog), QStringList());
    QCOMPARE(dialog.field(QStringLiteral("ChangeDays"))->accessibleName(), QStringLiteral("近期变化天数"));
}

// A GBK file with CR LF, comments and a commented-out key keeps every other byte; the CLI then
// reads the file (status runs on it).
void SettingsDialogTest::writesOnlyTheChangedKeysAndTheCliReadsThem() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("haldrun.ini"));
    // The head holds a commented-out TdxFolder: it has to survive as it is, and it marks where the
    // real line will go.
    const std::string head = Gbk("; 设置\r\n\r\n# TdxFolder=C:\\new_tdx\r\n");
    const std::string store = "StorePath=" + dir.filePath(QStringLiteral("store.sqlite")).toStdString() + "\r\n";
    WriteBytes(file, head + "ChangeDays = 7\r\n" + store);
    RecordingDialogs dialogs;
    const WindowSettings settings(file.toStdString(), dir.path());
    SettingsDialog dialog(settings, dialogs);
    const QString tdx = dir.filePath(QStringLiteral("通达信"));
    dialog.field(QStringLiteral("ChangeDays"))->setText(QStringLiteral("10"));
    dialog.field(QStringLiteral("TdxFolder"))->setText(tdx);
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    QCOMPARE(dialogs.messages, QStringList());
    // The new TdxFolder line lands right after its commented-out twin, in GBK and ended by CR LF.
    // The edited line keeps the spaces round its equals sign: `ChangeDays = 7` becomes `ChangeDays
    // = 10`.
    QCOMPARE(ReadBytes(file), head + Utf8ToGbk("TdxFolder=" + tdx.toStdString()) + "\r\nChangeDays = 10\r\n" + store);

    const SettingsResult loaded = LoadSettings(file.toStdString(), {});
    QVERIFY(loaded.has_value());
    QCOMPARE(loaded->settings.changeDays, 10);
    QCOMPARE(QString::fromStdString(loaded->settings.tdxFolder), tdx);
    // A named string, because argv keeps only the pointer that c_str() returns.
    const std::string path = file.toStdString();
    const char* argv[] = {"haldrun-cli", "status", "--settings", path.c_str()};
    std::ostringstream out, err;
    QCOMPARE(RunCli(4, argv, out, err, false), 0);
}

void SettingsDialogTest::refusesWithTheReadersMessage() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("haldrun.ini"));
    WriteBytes(file, "ChangeDays=7\n");
    RecordingDialogs dialogs;
    const WindowSettings settings(file.toStdString(), dir.path());
    SettingsDialog dialog(settings, dialogs);
    // The dialog has to be shown first: one never shown is not visible either, and the last check
    // could not tell whether it stayed open.
    dialog.show();
    dialog.field(QStringLiteral("ChangeFirstDataNumber"))->setText(QStringLiteral("230"));
    // A valid edit beside the refused one. The file must still say 7 afterwards, so one bad value
    // holds back the whole save.
    dialog.field(QStringLiteral("ChangeDays"))->setText(QStringLiteral("5"));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    // The expected text comes from the reader itself, so a change of its wording needs no change
    // here.
    Settings probe;
    const Expected<void> expected = ApplySetting(probe, "ChangeFirstDataNumber", "230");
    QVERIFY(!expected.has_value());
    QCOMPARE(dialogs.messages, QStringList{QString::fromStdString(expected.error().message)});
    QCOMPARE(ReadBytes(file), std::string("ChangeDays=7\n"));
    QVERIFY(dialog.isVisible());  // stays open for a fix
}

void SettingsDialogTest::createsTheUserFileWhenNoneIsInUse() {
    QTemporaryDir dir;
    // Set before the settings object exists, so that the user's configuration folder lies inside
    // the temporary one. It stays set for the rest of the process.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    RecordingDialogs dialogs;
    const WindowSettings settings(std::nullopt, dir.filePath(QStringLiteral("program")));
    SettingsDialog dialog(settings, dialogs);
    dialog.field(QStringLiteral("NoDataRefreshDays"))->setText(QStringLiteral("3"));
    QVERIFY(dialog.save());
    // The same object that was built without a file must now find the one the save created.
    const SettingsResult loaded = settings.load();
    QVERIFY(loaded.has_value());
    QCOMPARE(QString::fromStdString(loaded->path), dir.filePath(QStringLiteral("config/haldrun/haldrun.ini")));
    QCOMPARE(loaded->settings.noDataRefreshDays, 3);
    QCOMPARE(loaded->settings.changeDays, 7);  // only the changed key was written
    QVERIFY(ReadBytes(dir.filePath(QStringLiteral("config/haldrun/haldrun.ini"))).find("ChangeDays") ==
            std::string::npos);
}

// Widgets need the application object, so it comes first. qExec returns the number of failed
// tests, which becomes the exit status.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    SettingsDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_dialog_test.moc"
