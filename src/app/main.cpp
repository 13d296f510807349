#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCommandLineParser>
#include <QMetaObject>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/app_look.h"
#include "app/main_window.h"
#include "app/screenshot_tour.h"
#include "app/widgets/qt_dialogs.h"
#include "platform/end_process.h"
#include "platform/file_size_signal.h"
#include "platform/last_words.h"
#include "platform/single_instance.h"

namespace {

// An exception out of an event handler is said in a message box; the program goes on.
class HaldrunApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        ReportExceptions(
            [&] {
                handled = QApplication::notify(receiver, event);
                return 0;
            },
            ShowFatalMessage, 1);
        return handled;
    }
};

// A second start's request: the window comes back as a click on its tray icon brings it.
class ShowRequests : public QAbstractNativeEventFilter {
public:
    explicit ShowRequests(MainWindow& window) : m_window(window) {}
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        if (!SingleInstance::IsShowRequest(message)) return false;
        QMetaObject::invokeMethod(
            &m_window, [w = &m_window] { w->trayIconEvent(1); }, Qt::QueuedConnection);
        return true;
    }

private:
    MainWindow& m_window;
};

}  // namespace

int main(int argc, char* argv[]) {
    IgnoreFileSizeSignal();
    // One that escapes a thread is said before the program ends with status 1.
    ReportUncaughtExceptions(ShowFatalMessage);
    HaldrunApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("haldrun"));
    QApplication::setApplicationVersion(QStringLiteral("2.5"));
    // The window hides to the tray; only ExitProgram ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Haldrun: A-share fundamentals for TDX external data"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"), QStringLiteral("Read the endpoint settings from FILE."), QStringLiteral("FILE"));
    parser.addOption(settingsOption);
    const QCommandLineOption screenshotsOption(
        QStringLiteral("screenshots"),
        QStringLiteral("Walk through idle, a category-2 run and its message, save PNGs into DIR, quit."),
        QStringLiteral("DIR"));
    parser.addOption(screenshotsOption);
    parser.process(app);

    // One window: a second start shows the first one's and ends (the screenshot tour stands alone).
    const SingleInstance instance;
    if (!instance.first() && !parser.isSet(screenshotsOption)) {
        SingleInstance::AskFirstToShow();
        return 0;
    }

    ApplyApplicationLook(app);

    MainWindowOptions options;
    if (parser.isSet(settingsOption)) {
        options.settingsPath = parser.value(settingsOption).toStdString();
    }
    // The run has stopped and its store has made its last commit by the time this is called; what
    // is left (the windows' teardown) the system does faster when the process ends. The tray icons
    // go first, or Windows would keep them; Wine may take seconds to answer that, hence the limit.
    MainWindow* shown = nullptr;
    options.exitAction = [&shown](int code) {
        EndProcessAfter(code, std::chrono::milliseconds(250));
        if (shown != nullptr) shown->removeTrayIcons();
        EndProcessNow(code);
    };
    QtDialogs dialogs;
    MainWindow window(dialogs, std::move(options));
    shown = &window;
    ShowRequests showRequests(window);
    app.installNativeEventFilter(&showRequests);
    window.showAtStart();

    std::unique_ptr<ScreenshotTour> tour;
    if (parser.isSet(screenshotsOption)) {
        tour = std::make_unique<ScreenshotTour>(window, parser.value(screenshotsOption));
        QObject::connect(tour.get(), &ScreenshotTour::finished, &app,
                         [&window](bool ok) { ok ? window.exitProgram() : QCoreApplication::exit(1); });
        tour->start();
    }
    return QApplication::exec();
}
