#include "app/main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <chrono>
#include <utility>

#include "app/changes_view.h"
#include "app/evening_task_dialog.h"
#include "app/exit_confirm_window.h"
#include "app/run_controller.h"
#include "app/settings_dialog.h"
#include "app/status_view.h"
#include "app/tdx_folder_dialog.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/result_list_view.h"
#include "app/widgets/result_table_model.h"
#include "app/widgets/title_bar_button.h"
#include "app/window_run_view.h"
#include "app/window_settings.h"
#include "collect/category_table.h"
#include "export/category_runs.h"
#include "export/export_decision.h"
#include "export/export_results.h"
#include "export/fuller_file.h"
#include "platform/last_words.h"

namespace {

const QString kMinimisedTrayTip = QStringLiteral("Haldrun");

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
    RunControllerOptions run;
    run.settingsPath = m_options.settingsPath;
    run.programDir = m_options.programDir.toStdString();
    run.hooks = m_options.hooks;
    run.confirmLongRun = [this](double hours) {
        return m_dialogs.askYesNo(this, QStringLiteral("预计约 %1 小时，继续吗？").arg(hours, 0, 'f', 1));
    };
    m_run = std::make_unique<RunController>(*this, m_results, std::move(run));
    m_windowSettings = std::make_unique<WindowSettings>(m_options.settingsPath, m_options.programDir);
    buildControls();
    connectControls();
}

MainWindow::~MainWindow() {
    stopRun();
    m_tray->removeMinimised();
    m_tray->removeMain();
    m_listHeader->removeEventFilter(this);
    m_listHeader = nullptr;
    // The list view reads the result list, which goes before the child widgets would.
    delete m_resultList;
    delete m_resultModel;
}

void MainWindow::connectControls() {
    connect(m_categorySelector, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_run->view().mirrorCategoryItem(index + 1);
        categoryChanged(index + 1);
    });
    connect(m_dataNumberSelector, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_run->view().mirrorDataNumberItem(index + 1); });

    connect(m_showWindowAction, &QAction::triggered, this, &MainWindow::showMainWindow);
    connect(m_allCategoriesAction, &QAction::triggered, this, &MainWindow::runAllCategories);
    connect(m_stopAction, &QAction::triggered, this, &MainWindow::stopCollecting);
    // The checked entries are remembered in the settings file the CLI reads too, every other byte kept.
    const std::pair<QAction*, std::string> remembered[] = {{m_mergeTdxAction, "TdxMergeAfterRun"},
                                                           {m_blocksAfterRunAction, "TdxBlocksAfterRun"},
                                                           {m_seriesAfterRunAction, "TdxSeriesAfterRun"}};
    for (const auto& [action, key] : remembered) {
        connect(action, &QAction::toggled, this, [this, key](bool on) {
            if (const Expected<void> written = m_windowSettings->rememberChoice(key, on); !written) {
                m_dialogs.showMessage(this, QString::fromStdString(written.error().message));
            }
        });
    }
    connect(m_writeTdxNowAction, &QAction::triggered, this, &MainWindow::writeTdxNow);
    connect(m_statusAction, &QAction::triggered, this, &MainWindow::openStatusView);
    connect(m_changesAction, &QAction::triggered, this, &MainWindow::openChangesView);
    connect(m_tdxFolderAction, &QAction::triggered, this, [this] { openTdxFolderDialog(); });
    connect(m_eveningTaskAction, &QAction::triggered, this, [this] { openEveningTaskDialog(); });
    connect(m_settingsAction, &QAction::triggered, this, [this] { openSettingsDialog(); });
    connect(m_exitAction, &QAction::triggered, this, &MainWindow::exitProgram);

    setCloseRequestHook([this] {
        onCloseRequested();
        return true;
    });
    connect(this, &WindowHost::controlClicked, this, &MainWindow::titleBarClickHandler);
    // Hiding a window from inside its own state change confuses some window managers: hide after it.
    connect(this, &WindowHost::windowStateChanged, this, &MainWindow::minimiseToTray, Qt::QueuedConnection);
    connect(m_tray, &TrayIcons::mainActivated, this, &MainWindow::mainTrayEvent);
    connect(m_tray, &TrayIcons::minimisedEvent, this, &MainWindow::trayIconEvent);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::dispatchCategory);
    connect(m_exportButton, &QPushButton::clicked, this, &MainWindow::exportResults);

    connect(m_run.get(), &RunController::categoryStarted, this, [this](int category, int index, int count, bool list) {
        // The selector shows the category running, so Export names the file after the rows shown.
        if (list) m_categorySelector->setCurrentIndex(category - 1);
        emit categoryStarted(category, index, count);
    });
    connect(m_run.get(), &RunController::runFinished, this, [this] {
        showWorkerIdle();
        m_resultModel->sync();
        emit runFinished();
    });
    connect(m_run.get(), &RunController::tdxStepsFinished, this, [this] {
        showWorkerIdle();
        emit tdxStepsFinished();
    });
    connect(m_run.get(), &RunController::tdxRunning, this, &MainWindow::offerBlocksLater);
}

void MainWindow::showAtStart() {
    showAnimated(1);
    setCloseAnimation(2);
}

void MainWindow::categoryChanged(int newIndex) {
    // An index outside the table (none chosen) leaves the selector as it was.
    if (FindCategory(newIndex) != nullptr) m_dataNumberSelector->setEnabled(UsesDataNumberSelector(newIndex));
    showCategoryHeaders(newIndex);
}

bool MainWindow::runActive() const {
    return m_run->running();
}

void MainWindow::runAllCategories() {
    startRun(AllCategories());
}

void MainWindow::writeTdxNow() {
    startTdxSteps(true, true);
}

void MainWindow::stopCollecting() {
    m_run->stop();
}

void MainWindow::openStatusView() {
    if (!m_statusView) {
        m_statusView = new StatusView(StoreReading{[this] { return m_run->loadSettings(); }, m_options.hooks}, this);
        connect(this, &MainWindow::runFinished, m_statusView, &StatusView::refresh);
    }
    m_statusView->refresh();
    m_statusView->show();
    m_statusView->raise();
}

void MainWindow::openChangesView() {
    if (!m_changesView) {
        m_changesView = new ChangesView(StoreReading{[this] { return m_run->loadSettings(); }, m_options.hooks}, this);
        connect(this, &MainWindow::runFinished, m_changesView, &ChangesView::refresh);
    }
    m_changesView->refresh();
    m_changesView->show();
    m_changesView->raise();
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
    startRun({});
}

// `categories` empty: the one the selector shows, read by the run as a press of Start would.
void MainWindow::startRun(std::vector<int> categories) {
    const RunController::AfterRun after{m_mergeTdxAction->isChecked(), m_blocksAfterRunAction->isChecked(),
                                        m_seriesAfterRunAction->isChecked()};
    const RunController::Started started = m_run->start(std::move(categories), m_refreshAllAction->isChecked(), after);
    if (!started.message.isEmpty()) showMessage(started.message);
    if (!started.started) return;
    setWorkerBusy(true);
    m_stopAction->setEnabled(true);
    m_refreshAllAction->setChecked(false);
}

void MainWindow::setWorkerBusy(bool busy) {
    // One worker: the entry waits for the run (or the write) at work.
    m_writeTdxNowAction->setEnabled(!busy);
}

void MainWindow::showWorkerIdle() {
    setWorkerBusy(false);
    m_stopAction->setEnabled(false);
}

void MainWindow::startTdxSteps(bool blocks, bool series) {
    const RunController::Started started = m_run->writeTdxNow(blocks, series);
    if (!started.message.isEmpty()) showMessage(started.message);
    if (started.started) setWorkerBusy(true);
}

void MainWindow::offerBlocksLater() {
    if (m_dialogs.askYesNo(this,
                           QStringLiteral("通达信正在运行（TdxW.exe），板块没有写入：通达信退出时会用内存中的板块列表"
                                          "覆盖 blocknew.cfg。\n关闭通达信后点「是」写入。"))) {
        startTdxSteps(true, false);
    }
}

void MainWindow::stopRun() {
    if (m_run->shutdown()) {
        showWorkerIdle();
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
            ExportResults(m_run->view(), m_results);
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
    const CategoryEntry* entry = FindCategory(m_categorySelector->currentIndex() + 1);
    if (entry == nullptr) return folder;
    const ExportVerdict verdict =
        WeighExport(ExportShell::Window, *entry, folder.toStdString(), m_results.rowCount(), m_run->lastRunEnd());
    if (verdict.decision.verdict != ExportDecision::Verdict::Ask) return folder;
    return m_dialogs.askYesNo(this, QString::fromStdString(ReplaceQuestion(verdict))) ? folder : QString();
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
