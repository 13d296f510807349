#pragma once

#include <QDialog>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/run_window.h"
#include "app/tray_icons.h"
#include "app/widgets/window_host.h"
#include "collect/result_list.h"
#include "collect/run_assembly.h"
#include "platform/evening_task.h"
#include "platform/tdx_folders.h"

class Dialogs;
class WindowSettings;
class QAction;
class QComboBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class ResultListView;
class ResultTableModel;
class RunController;
class StatusView;
class ChangesView;

struct MainWindowOptions {
    std::optional<std::string> settingsPath;  // --settings FILE; else the usual lookup
    QString programDir;                       // the program's own folder; empty: the executable's
    TrayIcons::Availability tray = TrayIcons::Availability::Detect;
    std::function<void(int)> exitAction;  // ends the program with a code; empty: leave the event loop
    int listSyncMs = 50;                  // how often the list takes in new rows
    // The evening's dialogs: the scheduler they talk to and where the TDX search looks (nullopt:
    // this machine's places); tests set both.
    Scheduler eveningScheduler;
    std::optional<TdxSearchPlaces> tdxSearchPlaces;
    RunHooks hooks;  // today's date and the store's clock; unset: the real ones
};

// The program's one working window: the result list, the selectors, Start and Export, the
// status area, the title bar, the tray icons and the tray menu. It only shows and forwards:
// runs belong to its RunController, happen in the core on one worker thread, and reach the
// window through a WindowRunView. The widgets are built in main_window_layout.cpp.
class MainWindow : public WindowHost, public RunWindow {
    Q_OBJECT

public:
    explicit MainWindow(Dialogs& dialogs, MainWindowOptions options = {});
    ~MainWindow() override;

    // Shows the window as the program starts it (opening animation).
    void showAtStart();

    // --- Handlers of the title bar, the tray and the selectors ---
    void categoryChanged(int newIndex);
    // A close request (close button, Alt+F4): the window stays; the exit confirmation goes here.
    void onCloseRequested();
    void titleBarClickHandler(QWidget* control);
    void minimiseToTray();
    // Mouse events of the main tray icon.
    void mainTrayEvent(QSystemTrayIcon::ActivationReason reason);
    // Tray events of the minimised tray icon, by action code (TrayIcons::ActionOf).
    void trayIconEvent(int action);
    void showMainWindow();
    // Ends the program: stops a run (aborting its request), waits for the worker, whose store
    // makes its last commit and closes, then exits with 0 through the exit action.
    void exitProgram();
    // Takes both tray icons away (before a quick exit, which would leave them behind on Windows).
    void removeTrayIcons();

    // --- Start and Export ---
    void dispatchCategory();
    void exportResults();

    // --- The evening's settings: 「通达信文件夹…」, 「每晚自动更新…」, 「设置…」 ---
    // Each opens its dialog (or brings the open one forward) and returns it.
    QDialog* openTdxFolderDialog();
    QDialog* openEveningTaskDialog();
    QDialog* openSettingsDialog();
    // The settings file the window reads and writes (the file the CLI reads).
    const WindowSettings& windowSettings() const { return *m_windowSettings; }
    bool runActive() const;

    // --- The evening's menu entries ---
    // 「采集全部类别」: every category one after another, as `run --category all`.
    void runAllCategories();
    // 「停止采集」: the run stops at the next stock (its request aborted); no category follows.
    void stopCollecting();
    // 「立即写入通达信板块和序列」: the blocks and the series from the store, on the worker, as
    // `export --blocks --series`; each says what it did.
    void writeTdxNow();
    // 「数据状况」 and 「近期变化」: their views, opened (or raised) and read afresh.
    void openStatusView();
    void openChangesView();
    StatusView* statusView() const { return m_statusView; }
    ChangesView* changesView() const { return m_changesView; }
    QAction* allCategoriesAction() const { return m_allCategoriesAction; }
    QAction* stopAction() const { return m_stopAction; }
    QAction* mergeTdxAction() const { return m_mergeTdxAction; }
    QAction* blocksAfterRunAction() const { return m_blocksAfterRunAction; }
    QAction* seriesAfterRunAction() const { return m_seriesAfterRunAction; }
    QAction* writeTdxNowAction() const { return m_writeTdxNowAction; }
    QAction* statusAction() const { return m_statusAction; }
    QAction* changesAction() const { return m_changesAction; }

    // --- Widget operations the run view and Export use (GUI thread) ---
    QObject* runContext() override { return this; }
    void setStartCaption(const QString& caption) override;
    void setRunningDisplay(bool running) override;
    void setProgressValue(int position) override;
    void setCountText(const QString& text) override;
    void setPercentText(const QString& text) override;
    void showMessage(const QString& text) override;
    void ensureRowVisible(int row) override;
    void refreshList() override;
    // The folder chooser; when the chosen folder holds a fuller file of the category, the
    // user is asked before it is replaced (empty: cancelled or declined).
    QString chooseFolder() override;
    void setOutputPath(const QString& path) override;

    QComboBox* categorySelector() const { return m_categorySelector; }
    QComboBox* dataNumberSelector() const { return m_dataNumberSelector; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QLabel* progressCountLabel() const { return m_progressCountLabel; }
    QLabel* progressPercentLabel() const { return m_progressPercentLabel; }
    QMenu* trayMenu() const { return m_trayMenu; }
    ResultListView* resultList() const { return m_resultList; }
    ResultTableModel* resultModel() const { return m_resultModel; }
    QLineEdit* outputPathBox() const { return m_outputPathBox; }
    QPushButton* startButton() const { return m_startButton; }
    QPushButton* exportButton() const { return m_exportButton; }
    QLabel* noteLine1Label() const { return m_noteLine1Label; }
    QLabel* noteLine2Label() const { return m_noteLine2Label; }
    TrayIcons& trayIcons() const { return *m_tray; }
    ResultList& results() { return m_results; }

signals:
    // A run has ended (completed, incomplete or stopped) and its worker is joined.
    void runFinished();
    // A category of a run begins (on the GUI thread, queued from the worker): `index` of `count`.
    void categoryStarted(int category, int index, int count);
    // The blocks and series written without a run (「立即写入通达信板块和序列」, or the blocks
    // written later once TDX was closed) have ended and their worker is joined.
    void tdxStepsFinished();

private:
    // main_window_layout.cpp: the widgets, the menu and their looks.
    void buildControls();
    void addEveningEntries();
    QAction* addRememberedChoice(const QString& caption, const QString& name, bool checked);
    void showCategoryHeaders(int category);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void connectControls();
    void startRun(std::vector<int> categories);
    void startTdxSteps(bool blocks, bool series);
    // TDX ran, so the blocks were not written: asks to write them once TDX is closed.
    void offerBlocksLater();
    void setWorkerBusy(bool busy);
    void showWorkerIdle();
    void stopRun();
    void popupTrayMenu();

    QDialog* showDialog(QPointer<QDialog>& open, const std::function<QDialog*()>& make);

    Dialogs& m_dialogs;
    MainWindowOptions m_options;
    std::unique_ptr<WindowSettings> m_windowSettings;
    QPointer<QDialog> m_tdxFolderDialog;
    QPointer<QDialog> m_eveningTaskDialog;
    QPointer<QDialog> m_settingsDialog;
    std::mt19937 m_random;

    QComboBox* m_categorySelector = nullptr;
    QComboBox* m_dataNumberSelector = nullptr;
    TrayIcons* m_tray = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressCountLabel = nullptr;
    QLabel* m_progressPercentLabel = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_showWindowAction = nullptr;
    QAction* m_refreshAllAction = nullptr;
    QAction* m_tdxFolderAction = nullptr;
    QAction* m_eveningTaskAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_allCategoriesAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_mergeTdxAction = nullptr;
    QAction* m_blocksAfterRunAction = nullptr;
    QAction* m_seriesAfterRunAction = nullptr;
    QAction* m_writeTdxNowAction = nullptr;
    QAction* m_statusAction = nullptr;
    QAction* m_changesAction = nullptr;
    StatusView* m_statusView = nullptr;
    ChangesView* m_changesView = nullptr;
    ResultTableModel* m_resultModel = nullptr;
    ResultListView* m_resultList = nullptr;
    QHeaderView* m_listHeader = nullptr;  // the list's header, whose font changes refit the columns
    QLineEdit* m_outputPathBox = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_noteLine1Label = nullptr;
    QLabel* m_noteLine2Label = nullptr;

    ResultList m_results;
    std::unique_ptr<RunController> m_run;  // after the result list, which its worker fills
    bool m_exporting = false;
};
