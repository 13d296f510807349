#include "app/main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/app_icons.h"
#include "app/category_headers.h"
#include "app/changes_view.h"
#include "app/evening_task_dialog.h"
#include "app/exit_confirm_window.h"
#include "app/settings_dialog.h"
#include "app/status_view.h"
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
#include "collect/tonight_status.h"
#include "config/settings.h"
#include "export/after_run.h"
#include "export/category_runs.h"
#include "export/export_decision.h"
#include "export/export_results.h"
#include "export/fuller_file.h"
#include "export/tdx_steps.h"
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

// The result list's columns as the original lays them out; the header texts follow the category.
constexpr int kListColumnWidths[] = {0, 20, 60, 40, 655, 0};
constexpr int kListColumnsWidth = 20 + 60 + 40 + 655;
constexpr int kTextColumn = 4;
constexpr int kNumberColumn = 5;

// A run over the window's run view: every category of the list shown as it comes.
class WindowCategoryRuns : public CategoryRunsShell {
public:
    WindowCategoryRuns(MainWindow& window, WindowRunView& view, ResultList& results, std::atomic<bool>& stop,
                       std::atomic<bool>& userStopped, const std::atomic<bool>& quitting, bool list)
        : m_window(window),
          m_view(view),
          m_results(results),
          m_stop(stop),
          m_userStopped(userStopped),
          m_quitting(quitting),
          m_list(list) {}

    bool goOn() override {
        // A ban raises the stop for its own run only; the user's stop ends the list. The stop is
        // lowered first, so that a stop the user gives meanwhile is seen below.
        m_stop.store(false);
        if (m_userStopped.load()) {
            m_stop.store(true);
            return false;
        }
        return true;
    }
    RunView& viewFor(int category, int index, int count) override {
        if (m_list) {
            m_view.runListCategory(category, index, count);
            // The selector shows the category running, so Export names the file after the rows shown.
            QMetaObject::invokeMethod(
                &m_window,
                [w = &m_window, category, index, count] {
                    w->categorySelector()->setCurrentIndex(category - 1);
                    emit w->categoryStarted(category, index, count);
                },
                Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(
                &m_window, [w = &m_window, category] { emit w->categoryStarted(category, 1, 1); },
                Qt::QueuedConnection);
        }
        return m_view;
    }
    ResultList& resultsFor(int) override { return m_results; }
    bool stoppedByUser() override { return m_userStopped.load(); }
    AfterRunAnswers answersFor(RunView& view) override { return AfterRunAnswers{&view, {}}; }
    void ended(const CategoryRunReport& report) override {
        lastEnd = report.summary.end;
        if (report.userStopped) {
            // The program is ending: nobody is left to read it.
            if (m_quitting.load()) return;
            m_view.showMessage("已停止：已处理 " + std::to_string(report.summary.counts.visits) + " 只");
            return;
        }
        if (!report.after) return;
        // What each TDX step did, in one box; blocks held back because TDX runs are offered later.
        std::string tdx;
        const auto add = [&tdx](const std::string& message) { tdx += (tdx.empty() ? "" : "\n") + message; };
        if (report.after->tdx) add(report.after->tdx->message);
        if (report.after->blocks) {
            if (report.after->blocks->tdxRunning) {
                blocksWaitForTdx = true;
            } else {
                add(report.after->blocks->message);
            }
        }
        if (report.after->series) add(report.after->series->message);
        if (!tdx.empty()) m_view.showMessage(tdx);
    }

    RunEnd lastEnd = RunEnd::None;
    bool blocksWaitForTdx = false;

private:
    MainWindow& m_window;
    WindowRunView& m_view;
    ResultList& m_results;
    std::atomic<bool>& m_stop;
    std::atomic<bool>& m_userStopped;
    const std::atomic<bool>& m_quitting;
    bool m_list;
};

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
    m_listHeader->removeEventFilter(this);
    m_listHeader = nullptr;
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
    // The original's width, widened only as far as the evening's entries need.
    m_trayMenu->setMinimumWidth(115);
    const QColor item = ArgbColour(MakeArgb(0xC8C8C8, 150));
    m_trayMenu->setStyleSheet(QStringLiteral("QMenu { background-color: #3a3a3a; border: 1px solid #2a2a2a; }"
                                             "QMenu::item { color: rgba(%1, %2, %3, %4); padding: 4px 18px; }"
                                             "QMenu::item:selected { background-color: #5a5a5a; color: #ececec; }"
                                             "QMenu::item:disabled { color: rgba(200, 200, 200, 60); }"
                                             "QMenu::separator { height: 1px; background: #555555; margin: 3px 6px; }")
                                  .arg(item.red())
                                  .arg(item.green())
                                  .arg(item.blue())
                                  .arg(item.alpha()));
    m_trayMenu->addAction(QStringLiteral("显示窗口"), this, &MainWindow::showMainWindow);
    // The next run fetches every stock, whatever the store holds.
    m_refreshAllAction = m_trayMenu->addAction(QStringLiteral("全部重新采集"));
    m_refreshAllAction->setCheckable(true);
    m_trayMenu->addSeparator();
    addEveningEntries();
    // The evening's settings, each in a dialog of its own.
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
    m_resultList->addColumn({}, kListColumnWidths[0], Qt::AlignLeft);
    m_resultList->addColumn({}, kListColumnWidths[1], Qt::AlignHCenter);
    m_resultList->addColumn({}, kListColumnWidths[2], Qt::AlignHCenter);
    m_resultList->addColumn({}, kListColumnWidths[3], Qt::AlignHCenter);
    m_resultList->addColumn({}, kListColumnWidths[4], Qt::AlignLeft);
    m_resultList->addColumn({}, kListColumnWidths[5], Qt::AlignHCenter);
    m_listHeader = m_resultList->horizontalHeader();
    m_listHeader->installEventFilter(this);
    showCategoryHeaders(1);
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
    showCategoryHeaders(newIndex);
}

// The header texts of the category, each in full: a column keeps the original's width where its
// text fits, else widens, and the text column gives up what the others took.
void MainWindow::showCategoryHeaders(int category) {
    const std::array<QString, 5> headers = CategoryHeaders(category);
    QHeaderView* header = m_resultList->horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int others = 0;
    for (int c = 1; c <= 5; ++c) {
        const QString& text = headers[static_cast<size_t>(c - 1)];
        m_resultModel->setColumnCaption(c, text);
        if (c == kTextColumn) continue;
        int width = std::max(kListColumnWidths[c], metrics.horizontalAdvance(text) + margin);
        // The number column, hidden in the original, shows a number such as a holding in 万股.
        if (c == kNumberColumn) {
            width = std::max(width, m_resultList->fontMetrics().horizontalAdvance(QStringLiteral("00000.00")) + margin);
        }
        m_resultList->setColumnWidth(c, width);
        others += width;
    }
    // The columns share what the list shows beside its scroll bar; the number column, which the
    // original hid at width 0, now stays in view with its header.
    const int shown = m_resultList->width() - 2 * m_resultList->frameWidth() -
                      m_resultList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_resultList);
    const int textWidth = metrics.horizontalAdvance(headers[kTextColumn - 1]) + margin;
    m_resultList->setColumnWidth(kTextColumn, std::max(textWidth, std::min(kListColumnsWidth, shown) - others));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The header is compared by its pointer alone: it sends events while the list is torn down.
    if (watched == m_listHeader && event->type() == QEvent::FontChange) {
        showCategoryHeaders(m_categorySelector->currentIndex() + 1);
    }
    return WindowHost::eventFilter(watched, event);
}

void MainWindow::addEveningEntries() {
    // The evening's entries, one block: a run of every category, its stop, what goes into TDX
    // after every completed run (the merge, the blocks, the series) or at once, and the views of
    // the store.
    m_allCategoriesAction = m_trayMenu->addAction(QStringLiteral("采集全部类别"), this, &MainWindow::runAllCategories);
    m_allCategoriesAction->setObjectName(QStringLiteral("AllCategoriesAction"));
    m_stopAction = m_trayMenu->addAction(QStringLiteral("停止采集"), this, &MainWindow::stopCollecting);
    m_stopAction->setObjectName(QStringLiteral("StopAction"));
    m_stopAction->setEnabled(false);
    const SettingsResult settings = loadSettings();
    const Settings remembered = settings ? settings->settings : Settings{};
    m_mergeTdxAction = addRememberedChoice(QStringLiteral("完成后写入通达信"), QStringLiteral("MergeTdxAction"),
                                           "TdxMergeAfterRun", remembered.tdxMergeAfterRun != 0);
    m_blocksAfterRunAction =
        addRememberedChoice(QStringLiteral("完成后写入概念板块"), QStringLiteral("BlocksAfterRunAction"),
                            "TdxBlocksAfterRun", remembered.tdxBlocksAfterRun != 0);
    m_seriesAfterRunAction =
        addRememberedChoice(QStringLiteral("完成后写入序列数据"), QStringLiteral("SeriesAfterRunAction"),
                            "TdxSeriesAfterRun", remembered.tdxSeriesAfterRun != 0);
    m_writeTdxNowAction =
        m_trayMenu->addAction(QStringLiteral("立即写入通达信板块和序列"), this, &MainWindow::writeTdxNow);
    m_writeTdxNowAction->setObjectName(QStringLiteral("WriteTdxNowAction"));
    m_statusAction = m_trayMenu->addAction(QStringLiteral("数据状况"), this, &MainWindow::openStatusView);
    m_statusAction->setObjectName(QStringLiteral("StatusAction"));
    m_changesAction = m_trayMenu->addAction(QStringLiteral("近期变化"), this, &MainWindow::openChangesView);
    m_changesAction->setObjectName(QStringLiteral("ChangesAction"));
    m_trayMenu->addSeparator();
}

// A checkable entry remembered in the settings file the CLI reads too, every other byte kept.
QAction* MainWindow::addRememberedChoice(const QString& caption, const QString& name, const std::string& key,
                                         bool checked) {
    QAction* action = m_trayMenu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(true);
    action->setChecked(checked);
    connect(action, &QAction::toggled, this, [this, key](bool on) {
        if (const Expected<void> written = m_windowSettings->rememberChoice(key, on); !written) {
            m_dialogs.showMessage(this, QString::fromStdString(written.error().message));
        }
    });
    return action;
}

SettingsResult MainWindow::loadSettings() const {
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
    return settings;
}

void MainWindow::runAllCategories() {
    startRun(AllCategories());
}

void MainWindow::writeTdxNow() {
    startTdxSteps(true, true);
}

void MainWindow::stopCollecting() {
    if (!m_running) return;
    m_userStopped.store(true);
    m_stop.store(true);
}

void MainWindow::openStatusView() {
    if (!m_statusView) {
        m_statusView = new StatusView(StoreReading{[this] { return loadSettings(); }, m_options.hooks}, this);
        connect(this, &MainWindow::runFinished, m_statusView, &StatusView::refresh);
    }
    m_statusView->refresh();
    m_statusView->show();
    m_statusView->raise();
}

void MainWindow::openChangesView() {
    if (!m_changesView) {
        m_changesView = new ChangesView(StoreReading{[this] { return loadSettings(); }, m_options.hooks}, this);
        connect(this, &MainWindow::runFinished, m_changesView, &ChangesView::refresh);
    }
    m_changesView->refresh();
    m_changesView->show();
    m_changesView->raise();
}

// Before a run longer than an hour at the configured pacing (what `status` reckons; a category
// never run counts the usual market's stocks), the user is told how long and asked once.
bool MainWindow::confirmLongRun(const Settings& settings, const std::vector<int>& categories) {
    const Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(StoreFile(settings.storePath));
    if (!store) return true;  // the run itself says why the store cannot be opened
    const StoreTime now = StoreNow(m_options.hooks);
    std::vector<std::string> watchMessages;  // the run says them
    const double hours = TonightHours(
        TonightCosts(**store, settings, now, categories, kUsualMarketStocks, WatchFirstOf(settings, watchMessages)));
    if (hours <= 1.0) return true;
    return m_dialogs.askYesNo(this, QStringLiteral("预计约 %1 小时，继续吗？").arg(hours, 0, 'f', 1));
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
    // One run at a time: its state cannot serve two.
    if (m_running) {
        return;
    }
    const SettingsResult settings = loadSettings();
    if (!settings.has_value()) {
        showMessage(QString::fromStdString(settings.error().message));
        return;
    }
    const std::vector<int> planned =
        categories.empty() ? std::vector<int>{m_categorySelector->currentIndex() + 1} : categories;
    if (!confirmLongRun(settings->settings, planned)) return;
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_stop.store(false);
    m_userStopped.store(false);
    setWorkerBusy(true);
    m_stopAction->setEnabled(true);
    ++m_runSerial;
    const bool refreshAll = m_refreshAllAction->isChecked();
    m_refreshAllAction->setChecked(false);
    const AfterRunChoices after{m_mergeTdxAction->isChecked(), m_blocksAfterRunAction->isChecked(),
                                m_seriesAfterRunAction->isChecked()};
    m_worker =
        std::thread([this, s = settings->settings, serial = m_runSerial, refreshAll, list = std::move(categories),
                     after]() mutable { runOnWorker(s, serial, refreshAll, std::move(list), after); });
}

void MainWindow::runOnWorker(Settings settings, int serial, bool refreshAll, std::vector<int> categories,
                             AfterRunChoices after) {
    // Opened on the worker, which alone writes to it; a store that cannot be opened stops the run.
    // Whatever the run throws ends the run, said in a message, never the program.
    const bool list = !categories.empty();
    ReportExceptions(
        [&] {
            const Expected<std::unique_ptr<DurableStore>> durable = DurableStore::open(StoreFile(settings.storePath));
            if (!durable) {
                m_runView->showMessage(durable.error().message);
                return 0;
            }
            // The trader's watch list goes first, as in the CLI; what the run says of it comes in one message.
            std::vector<std::string> watchMessages;
            WatchFirst watch = WatchFirstOf(settings, watchMessages);
            std::string watchText;
            for (const std::string& message : watchMessages) watchText += (watchText.empty() ? "" : "\n") + message;
            if (!watchText.empty()) m_runView->showMessage(watchText);
            CategoryRunsRequest request;
            request.categories = list ? categories : std::vector<int>{m_runView->categoryItem()};
            request.settings = &settings;
            request.store = StoreUse{durable->get(), refreshAll, watch.stocks.empty() ? nullptr : &watch};
            request.hooks = m_options.hooks;
            request.stop = &m_stop;
            request.shell = ExportShell::Window;
            std::string tdxRefused;
            if (after.merge || after.blocks || after.series) {
                const Expected<void> folder = CheckTdxFolder(settings);
                request.mergeTdx = after.merge && folder.has_value();
                request.blocks = after.blocks && folder.has_value();
                request.series = after.series && folder.has_value();
                if (!folder) tdxRefused = "未写入通达信：" + folder.error().message;
            }
            WindowCategoryRuns shell(*this, *m_runView, m_results, m_stop, m_userStopped, m_quitting, list);
            RunCategoryList(request, shell);
            m_lastRunEnd.store(shell.lastEnd);
            m_blocksWaitForTdx.store(shell.blocksWaitForTdx);
            if (!tdxRefused.empty()) m_runView->showMessage(tdxRefused);
            return 0;
        },
        [this](const std::string& message) { m_runView->showMessage(message); }, 1);
    if (list) {
        // One summary of the whole list, as the console prints it category by category.
        std::string summary;
        for (const std::string& message : m_runView->takeKeptMessages()) {
            summary += (summary.empty() ? "" : "\n") + message;
        }
        m_runView->endList();
        if (!summary.empty() && !m_quitting.load()) m_runView->showMessage(summary);
    }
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
    setWorkerBusy(false);
    m_stopAction->setEnabled(false);
    if (std::exchange(m_stepsJob, false)) {
        emit tdxStepsFinished();
    } else {
        m_resultModel->sync();
        emit runFinished();
    }
    if (m_blocksWaitForTdx.exchange(false)) offerBlocksLater();
}

void MainWindow::setWorkerBusy(bool busy) {
    m_running = busy;
    // One worker: the entry waits for the run (or the write) at work.
    m_writeTdxNowAction->setEnabled(!busy);
}

// The blocks and the series from the store alone, on the worker as a run would be, so that the
// window never waits for the store or the disk.
void MainWindow::startTdxSteps(bool blocks, bool series) {
    if (m_running || m_quitting.load()) return;
    const SettingsResult settings = loadSettings();
    if (!settings.has_value()) {
        showMessage(QString::fromStdString(settings.error().message));
        return;
    }
    if (const Expected<void> folder = CheckTdxFolder(settings->settings); !folder) {
        showMessage(QString::fromStdString("未写入通达信：" + folder.error().message));
        return;
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_blocksWaitForTdx.store(false);
    setWorkerBusy(true);
    m_stepsJob = true;
    ++m_runSerial;
    m_worker = std::thread([this, s = settings->settings, serial = m_runSerial, blocks, series] {
        tdxStepsOnWorker(s, serial, blocks, series);
    });
}

void MainWindow::tdxStepsOnWorker(const Settings& settings, int serial, bool blocks, bool series) {
    ReportExceptions(
        [&] {
            const Expected<std::unique_ptr<DurableStore>> durable = DurableStore::open(StoreFile(settings.storePath));
            if (!durable) {
                m_runView->showMessage(durable.error().message);
                return 0;
            }
            std::string text;
            const auto add = [&text](const std::string& message) { text += (text.empty() ? "" : "\n") + message; };
            if (blocks) {
                const TdxStepResult written =
                    WriteBlocksStep(**durable, settings, RunToday(m_options.hooks), StoreNow(m_options.hooks), false,
                                    m_options.hooks.tdxRunning);
                if (written.tdxRunning) {
                    m_blocksWaitForTdx.store(true);
                } else {
                    add(written.message);
                }
            }
            if (series) add(WriteSeriesStep(**durable, settings, false).message);
            if (!text.empty() && !m_quitting.load()) m_runView->showMessage(text);
            return 0;
        },
        [this](const std::string& message) { m_runView->showMessage(message); }, 1);
    QMetaObject::invokeMethod(
        this, [this, serial] { onRunFinished(serial); }, Qt::QueuedConnection);
}

void MainWindow::offerBlocksLater() {
    if (m_quitting.load()) return;
    if (m_dialogs.askYesNo(this,
                           QStringLiteral("通达信正在运行（TdxW.exe），板块没有写入：通达信退出时会用内存中的板块列表"
                                          "覆盖 blocknew.cfg。\n关闭通达信后点「是」写入。"))) {
        startTdxSteps(true, false);
    }
}

void MainWindow::stopRun() {
    m_quitting.store(true);
    m_userStopped.store(true);
    m_stop.store(true);
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_running) {
        setWorkerBusy(false);
        m_stopAction->setEnabled(false);
        m_stepsJob = false;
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
    const CategoryEntry* entry = FindCategory(m_categorySelector->currentIndex() + 1);
    if (entry == nullptr) return folder;
    const ExportVerdict verdict =
        WeighExport(ExportShell::Window, *entry, folder.toStdString(), m_results.rowCount(), m_lastRunEnd.load());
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
