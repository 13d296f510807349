#include "app/main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <chrono>

#include "app/app_icons.h"
#include "app/evening_task_dialog.h"
#include "app/exit_confirm_window.h"
#include "app/settings_dialog.h"
#include "app/tdx_folder_dialog.h"
#include "app/widgets/argb.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/result_list_view.h"
#include "app/widgets/result_table_model.h"
#include "app/widgets/title_bar_button.h"
#include "app/window_run_view.h"
#include "app/window_settings.h"
#include "collect/category_table.h"
#include "collect/run_assembly.h"
#include "config/settings.h"
#include "export/export_decision.h"
#include "export/export_results.h"
#include "export/fuller_file.h"
#include "export/tdx_watch_list.h"
#include "platform/last_words.h"
#include "store/durable_store.h"
#include "store/store_path.h"

namespace {

const QString kTitle = QStringLiteral("HaldrunV2.5");
const QString kMainTrayTip = QStringLiteral("Haldrunv2.5");
const QString kMinimisedTrayTip = QStringLiteral("Haldrun");

void SetTextColour(QWidget* widget, QPalette::ColorRole role, std::uint32_t argb) {
    QPalette palette = widget->palette();
    palette.setColor(role, ArgbColour(argb));
    widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, const QString& text, std::uint32_t colour) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    label->setTextFormat(Qt::PlainText);
    SetTextColour(label, QPalette::WindowText, colour);
    return label;
}

QPushButton* MakeButton(QWidget* parent, int x, int y, int w, int h, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(x, y, w, h);
    button->setFocusPolicy(Qt::TabFocus);
    SetTextColour(button, QPalette::ButtonText, MakeArgb(0x606060));
    return button;
}

std::uint32_t ClockSeed() {
    return static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, MainWindowOptions options)
    : m_dialogs(dialogs), m_options(std::move(options)), m_random(ClockSeed()) {
    if (m_options.programDir.isEmpty()) {
        m_options.programDir = QCoreApplication::applicationDirPath();
    }
    if (!m_options.exitAction) {
        m_options.exitAction = [](int code) { QCoreApplication::exit(code); };
    }
    m_runView = std::make_unique<WindowRunView>(*this);
    m_windowSettings = std::make_unique<WindowSettings>(m_options.settingsPath, m_options.programDir);
    buildControls();
}

MainWindow::~MainWindow() {
    stopRun();
    m_tray->removeMinimised();
    m_tray->removeMain();
    // The list view reads the result list, which goes before the child widgets would.
    delete m_resultList;
    delete m_resultModel;
}

void MainWindow::buildControls() {
    setWindowTitle(kTitle);
    setWindowIcon(WindowIcon());

    WindowHostOptions frame;
    frame.size = QSize(800, 455);
    frame.backgroundColour = ArgbColour(MakeArgb(0x808080));
    frame.backgroundAlpha = 250;
    frame.titleBarButtons = TitleBarClose | TitleBarMinimise | TitleBarSkin | TitleBarSettings;
    frame.resizable = false;
    frame.movable = true;
    attach(frame);
    move(50, 50);

    m_categorySelector = new QComboBox(this);
    m_categorySelector->setObjectName(QStringLiteral("CategorySelector"));
    m_categorySelector->setGeometry(20, 406, 135, 24);
    for (const CategoryEntry& category : Categories()) {
        m_categorySelector->addItem(QString::fromUtf8(category.caption));
    }
    m_categorySelector->setCurrentIndex(0);
    connect(m_categorySelector, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_runView->mirrorCategoryItem(index + 1);
        categoryChanged(index + 1);
    });

    m_dataNumberSelector = new QComboBox(this);
    m_dataNumberSelector->setObjectName(QStringLiteral("DataNumberSelector"));
    m_dataNumberSelector->setGeometry(160, 406, 42, 24);
    for (int i = 1; i <= 50; ++i) {
        m_dataNumberSelector->addItem(QString::number(i));
    }
    m_dataNumberSelector->setCurrentIndex(0);
    m_dataNumberSelector->setEnabled(false);
    connect(m_dataNumberSelector, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_runView->mirrorDataNumberItem(index + 1); });

    for (QWidget* control : controls()) {
        if (ControlKind(control) == 1) {
            control->setToolTip(TitleBarButtonHint(static_cast<TitleBarButton*>(control)->code()));
            control->setAccessibleName(control->toolTip());  // a picture only: the hint is its name
        }
    }

    m_tray = new TrayIcons(windowIcon(), MinimisedTrayPicture(), m_options.tray, this);
    m_tray->addMain(kMainTrayTip);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("RunProgressBar"));
    m_progressBar->setGeometry(480, 407, 300, 20);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();

    QFont bold = font();
    bold.setPixelSize(12);
    bold.setBold(true);
    m_progressCountLabel = MakeLabel(this, 380, 411, 150, 16, {}, MakeArgb(0xECECEC));
    m_progressCountLabel->setObjectName(QStringLiteral("ProgressCountLabel"));
    m_progressCountLabel->setFont(bold);
    m_progressCountLabel->hide();
    QFont regular = font();
    regular.setPixelSize(12);
    regular.setBold(false);
    m_progressPercentLabel = MakeLabel(this, 590, 409, 300, 18, {}, MakeArgb(0xFF0000));
    m_progressPercentLabel->setObjectName(QStringLiteral("ProgressPercentLabel"));
    m_progressPercentLabel->setFont(regular);
    m_progressPercentLabel->hide();

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
    m_trayMenu->setFixedWidth(115);
    const QColor item = ArgbColour(MakeArgb(0xC8C8C8, 150));
    m_trayMenu->setStyleSheet(QStringLiteral("QMenu { background-color: #3a3a3a; border: 1px solid #2a2a2a; }"
                                             "QMenu::item { color: rgba(%1, %2, %3, %4); padding: 4px 18px; }"
                                             "QMenu::item:selected { background-color: #5a5a5a; color: #ececec; }"
                                             "QMenu::separator { height: 1px; background: #555555; margin: 3px 6px; }")
                                  .arg(item.red())
                                  .arg(item.green())
                                  .arg(item.blue())
                                  .arg(item.alpha()));
    m_trayMenu->addAction(QStringLiteral("显示窗口"), this, &MainWindow::showMainWindow);
    // The next run fetches every stock, whatever the store holds.
    m_refreshAllAction = m_trayMenu->addAction(QStringLiteral("全部重新采集"));
    m_refreshAllAction->setCheckable(true);
    // The evening's settings, each in a dialog of its own.
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("通达信文件夹…"), this, [this] { openTdxFolderDialog(); });
    m_trayMenu->addAction(QStringLiteral("每晚自动更新…"), this, [this] { openEveningTaskDialog(); });
    m_trayMenu->addAction(QStringLiteral("设置…"), this, [this] { openSettingsDialog(); });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("退出(&X)"), this, &MainWindow::exitProgram);

    setCloseRequestHook([this] {
        onCloseRequested();
        return true;
    });
    connect(this, &WindowHost::controlClicked, this, &MainWindow::titleBarClickHandler);
    // Hiding a window from inside its own state change confuses some window managers: hide after it.
    connect(this, &WindowHost::windowStateChanged, this, &MainWindow::minimiseToTray, Qt::QueuedConnection);
    connect(m_tray, &TrayIcons::mainActivated, this, &MainWindow::mainTrayEvent);
    connect(m_tray, &TrayIcons::minimisedEvent, this, &MainWindow::trayIconEvent);

    m_resultModel = new ResultTableModel(m_results, this);
    m_resultList = new ResultListView(m_resultModel, this);
    m_resultList->setObjectName(QStringLiteral("ResultList"));
    m_resultList->setGeometry(10, 30, 780, 360);
    {
        QPalette palette = m_resultList->palette();
        palette.setColor(QPalette::Text, ArgbColour(MakeArgb(0xECECEC)));
        palette.setColor(QPalette::Base, ArgbColour(MakeArgb(0x606060)));
        palette.setColor(QPalette::AlternateBase, ArgbColour(MakeArgb(0x666666)));
        m_resultList->setPalette(palette);
        QPalette header = m_resultList->horizontalHeader()->palette();
        header.setColor(QPalette::Button, QColor(0x50, 0x50, 0x50));
        header.setColor(QPalette::ButtonText, QColor(0xEC, 0xEC, 0xEC));
        header.setColor(QPalette::Window, QColor(0x50, 0x50, 0x50));
        m_resultList->horizontalHeader()->setPalette(header);
    }
    m_resultList->addColumn({}, 0, Qt::AlignLeft);
    m_resultList->addColumn(QStringLiteral("序号"), 20, Qt::AlignHCenter);
    m_resultList->addColumn(QStringLiteral("证券代码"), 60, Qt::AlignHCenter);
    m_resultList->addColumn(QStringLiteral("证券名称"), 40, Qt::AlignHCenter);
    m_resultList->addColumn(QStringLiteral("建议价格"), 655, Qt::AlignLeft);
    m_resultList->addColumn(QStringLiteral("最高涨幅"), 0, Qt::AlignHCenter);
    m_resultModel->startPolling(m_options.listSyncMs);

    m_outputPathBox = new QLineEdit(this);
    m_outputPathBox->setObjectName(QStringLiteral("OutputPathBox"));
    m_outputPathBox->setGeometry(170, 408, 150, 20);
    m_outputPathBox->setText(m_options.programDir);
    m_outputPathBox->hide();

    m_startButton = MakeButton(this, 220, 406, 60, 25, QStringLiteral("开 始"));
    m_startButton->setObjectName(QStringLiteral("StartButton"));
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::dispatchCategory);
    m_exportButton = MakeButton(this, 300, 406, 60, 25, QStringLiteral("导 出"));
    m_exportButton->setObjectName(QStringLiteral("ExportButton"));
    connect(m_exportButton, &QPushButton::clicked, this, &MainWindow::exportResults);

    m_noteLine1Label = MakeLabel(this, 390, 395, 515, 28,
                                 QStringLiteral("注意事项： 主营概念数据号默认2|3 , 主营业务、概念题材自定义"),
                                 MakeArgb(0xECECEC, 150));
    m_noteLine2Label =
        MakeLabel(this, 390, 415, 515, 28, QStringLiteral("           设置数据号[1],输出格式 0|000001|MSCI概念|0.000 "),
                  MakeArgb(0xECECEC, 150));
    m_noteLine1Label->setObjectName(QStringLiteral("NoteLine1Label"));
    m_noteLine2Label->setObjectName(QStringLiteral("NoteLine2Label"));

    m_progressCountLabel->raise();
    m_progressPercentLabel->raise();
    m_resultList->lower();
    m_outputPathBox->raise();
}

void MainWindow::showAtStart() {
    showAnimated(1);
    setCloseAnimation(2);
}

void MainWindow::categoryChanged(int newIndex) {
    if (const CategoryEntry* category = FindCategory(newIndex)) {
        m_dataNumberSelector->setEnabled(category->dataNumbers == DataNumberRule::Selector);
    }
}

// A close request masks the window and asks; the window stays until the user confirms.
void MainWindow::onCloseRequested() {
    ExitConfirmWindow::askOver(this, [this] { exitProgram(); });
}

void MainWindow::titleBarClickHandler(QWidget* control) {
    if (ControlKind(control) != 1) {
        return;
    }
    const int code = static_cast<TitleBarButton*>(control)->code();
    if (code == TitleBarSkin) {
        std::uniform_int_distribution<int> channel(0, 255);
        const int red = channel(m_random);
        const int green = channel(m_random);
        const int blue = channel(m_random);
        setSkin({}, QColor(red, green, blue));
    }
    if (code == TitleBarSettings) {
        popupTrayMenu();
    }
}

void MainWindow::minimiseToTray() {
    if (!(windowState() & Qt::WindowMinimized)) {
        return;
    }
    // Without a notification area the taskbar is the only way back: the window stays there.
    if (!m_tray->available()) {
        return;
    }
    hide();
    m_tray->showMinimised(kMinimisedTrayTip);
}

void MainWindow::mainTrayEvent(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Context) {
        popupTrayMenu();
    }
}

void MainWindow::trayIconEvent(int action) {
    if (action == 1) {
        m_tray->removeMinimised();
        show();
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        if (QScreen* s = screen()) {
            const QRect area = s->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2) + QPoint(1, 1));
        }
        raise();
        activateWindow();
    } else if (action == 3) {
        popupTrayMenu();
    }
}

void MainWindow::showMainWindow() {
    show();
}

void MainWindow::exitProgram() {
    stopRun();
    m_tray->removeMinimised();
    m_options.exitAction(0);
}

void MainWindow::removeTrayIcons() {
    m_tray->removeMinimised();
    m_tray->removeMain();
}

void MainWindow::popupTrayMenu() {
    m_trayMenu->popup(QCursor::pos());
}

QDialog* MainWindow::showDialog(QPointer<QDialog>& open, const std::function<QDialog*()>& make) {
    if (open.isNull()) {
        open = make();
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

QDialog* MainWindow::openTdxFolderDialog() {
    return showDialog(m_tdxFolderDialog, [this] {
        auto choose = [this] {
            return QFileDialog::getExistingDirectory(this, QStringLiteral("选择通达信的安装文件夹"));
        };
        return new TdxFolderDialog(*m_windowSettings, m_dialogs,
                                   m_options.tdxSearchPlaces.value_or(SystemTdxSearchPlaces()), choose, this);
    });
}

QDialog* MainWindow::openEveningTaskDialog() {
    return showDialog(m_eveningTaskDialog, [this] {
        return new EveningTaskDialog(*m_windowSettings, m_dialogs, m_options.eveningScheduler, {}, this);
    });
}

QDialog* MainWindow::openSettingsDialog() {
    return showDialog(m_settingsDialog, [this] { return new SettingsDialog(*m_windowSettings, m_dialogs, this); });
}

void MainWindow::dispatchCategory() {
    // One run at a time: its state cannot serve two.
    if (m_running) {
        return;
    }
    SettingsResult settings = LoadedSettings{};
    ReportExceptions(
        [this, &settings] {
            settings = LoadSettings(m_options.settingsPath, m_options.programDir.toStdString());
            return 0;
        },
        [&settings](const std::string& message) {
            settings = Error{ErrorKind::Setting, message};
        },
        1);
    if (!settings.has_value()) {
        showMessage(QString::fromStdString(settings.error().message));
        return;
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_stop.store(false);
    m_running = true;
    ++m_runSerial;
    const bool refreshAll = m_refreshAllAction->isChecked();
    m_refreshAllAction->setChecked(false);
    m_worker = std::thread(
        [this, s = settings->settings, serial = m_runSerial, refreshAll] { runOnWorker(s, serial, refreshAll); });
}

void MainWindow::runOnWorker(Settings settings, int serial, bool refreshAll) {
    // Opened on the worker, which alone writes to it; a store that cannot be opened stops the run.
    // Whatever the run throws ends the run, said in a message, never the program.
    ReportExceptions(
        [&] {
            const Expected<std::unique_ptr<DurableStore>> durable = DurableStore::open(StoreFile(settings.storePath));
            if (!durable) {
                m_runView->showMessage(durable.error().message);
            } else {
                // The trader's watch list goes first, as in the CLI (no early merge: the window merges nothing).
                std::vector<std::string> watchMessages;
                WatchFirst watch = WatchFirstOf(settings, watchMessages);
                for (const std::string& message : watchMessages) m_runView->showMessage(message);
                const RunSummary summary =
                    RunSelectedCategory(*m_runView, m_results, settings, &m_stop, {},
                                        StoreUse{durable->get(), refreshAll, watch.stocks.empty() ? nullptr : &watch});
                m_lastRunEnd.store(summary.end);
            }
            return 0;
        },
        [this](const std::string& message) { m_runView->showMessage(message); }, 1);
    QMetaObject::invokeMethod(
        this, [this, serial] { onRunFinished(serial); }, Qt::QueuedConnection);
}

void MainWindow::onRunFinished(int serial) {
    // A run stopped by the window was already joined; a later run is not this one.
    if (!m_running || serial != m_runSerial) {
        return;
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_running = false;
    m_resultModel->sync();
    emit runFinished();
}

void MainWindow::stopRun() {
    m_stop.store(true);
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_running) {
        m_running = false;
        emit runFinished();
    }
}

void MainWindow::exportResults() {
    if (m_exporting) {
        return;
    }
    m_exporting = true;
    // Rows a running collection appended so far, as the list shows them.
    m_resultModel->sync();
    ReportExceptions(
        [this] {
            ExportResults(*m_runView, m_results);
            return 0;
        },
        [this](const std::string& message) { showMessage(QString::fromStdString(message)); }, 1);
    m_exporting = false;
}

void MainWindow::setRunningDisplay(bool running) {
    m_progressBar->setVisible(running);
    m_progressCountLabel->setVisible(running);
    m_progressPercentLabel->setVisible(running);
    m_noteLine1Label->setVisible(!running);
    m_noteLine2Label->setVisible(!running);
}

void MainWindow::showMessage(const QString& text) {
    m_dialogs.showMessage(this, text);
}

QString MainWindow::chooseFolder() {
    const QString folder = m_dialogs.chooseFolder(this);
    if (folder.isEmpty()) return folder;
    const int category = m_categorySelector->currentIndex() + 1;
    const std::string path = ExportPath(folder.toStdString(), category);
    const int rows = m_results.rowCount();
    const CategoryEntry* entry = FindCategory(category);
    if (entry == nullptr) return folder;
    const ExportDecision decision = DecideExport(ExportShell::Window, *entry, path, rows, m_lastRunEnd.load());
    if (decision.verdict != ExportDecision::Verdict::Ask) return folder;
    const QString file = QString::fromStdString(path);
    const QString question = decision.nothingCollected
                                 ? QStringLiteral("%1 已有 %2 行，而本次采集没有取得数据。要替换它吗？")
                                       .arg(file)
                                       .arg(decision.existingLines)
                                 : QStringLiteral("%1 已有 %2 行，本次只有 %3 行。要替换它吗？")
                                       .arg(file)
                                       .arg(decision.existingLines)
                                       .arg(rows);
    return m_dialogs.askYesNo(this, question) ? folder : QString();
}

void MainWindow::setStartCaption(const QString& caption) {
    m_startButton->setText(caption);
}

void MainWindow::setProgressValue(int position) {
    m_progressBar->setValue(position);
}

void MainWindow::setCountText(const QString& text) {
    m_progressCountLabel->setText(text);
}

void MainWindow::setPercentText(const QString& text) {
    m_progressPercentLabel->setText(text);
}

void MainWindow::ensureRowVisible(int row) {
    m_resultList->ensureRowVisible(row);
}

void MainWindow::setOutputPath(const QString& path) {
    m_outputPathBox->setText(path);
}

void MainWindow::refreshList() {
    m_resultModel->sync();
    m_resultList->viewport()->update();
}
