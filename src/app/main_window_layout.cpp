// The window's widgets as the original lays them out: the frame, the selectors, the result
// list and its columns, Start and Export, the status area, the tray icons and the tray menu.
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <array>

#include "app/app_icons.h"
#include "app/category_headers.h"
#include "app/main_window.h"
#include "app/run_controller.h"
#include "app/widgets/argb.h"
#include "app/widgets/result_list_view.h"
#include "app/widgets/result_table_model.h"
#include "app/widgets/title_bar_button.h"
#include "collect/category_table.h"
#include "config/settings.h"

namespace {

const QString kTitle = QStringLiteral("HaldrunV2.5");
const QString kMainTrayTip = QStringLiteral("Haldrunv2.5");

// Changes one role in a copy of the widget's palette and sets it back, leaving the other colours
// alone. The role has to be the one the widget paints its text with: WindowText for labels,
// ButtonText for buttons.
void SetTextColour(QWidget* widget, QPalette::ColorRole role, std::uint32_t argb) {
    QPalette palette = widget->palette();
    palette.setColor(role, ArgbColour(argb));
    widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, const QString& text, std::uint32_t colour) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // such. It also covers texts set later, such as the count and the percentage.
    label->setTextFormat(Qt::PlainText);
    SetTextColour(label, QPalette::WindowText, colour);
    return label;
}

QPushButton* MakeButton(QWidget* parent, int x, int y, int w, int h, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(x, y, w, h);
    // Tab reaches the button, but a mouse click does not move the keyboard focus to it.
    button->setFocusPolicy(Qt::TabFocus);
    SetTextColour(button, QPalette::ButtonText, MakeArgb(0x606060));
    return button;
}

// The result list's columns as the original lays them out; the header texts follow the category.
constexpr int kListColumnWidths[] = {0, 20, 60, 40, 655, 0};
// Comes to 775, the width showCategoryHeaders shares out. The two columns of width 0 add nothing.
// A change to the widths above has to be repeated here.
constexpr int kListColumnsWidth = 20 + 60 + 40 + 655;
// The column that takes whatever width the others leave.
constexpr int kTextColumn = 4;
constexpr int kNumberColumn = 5;

}  // namespace

// Runs once from the constructor, before connectControls, so setting indexes and ticks here
// triggers no handler. The order matters: the frame is attached before its title bar buttons are
// looked up, the tray menu exists before its entries, and the model before the list that shows it.
void MainWindow::buildControls() {
    setWindowTitle(kTitle);
    setWindowIcon(WindowIcon());

    WindowHostOptions frame;
    frame.size = QSize(800, 455);
    frame.backgroundColour = ArgbColour(MakeArgb(0x808080));
    frame.backgroundAlpha = 250;
    frame.titleBarButtons = TitleBarClose | TitleBarMinimise | TitleBarSkin | TitleBarSettings;
    // The controls below sit at fixed coordinates within 800 by 455 and would not follow a change
    // of size.
    frame.resizable = false;
    frame.movable = true;
    attach(frame);
    move(50, 50);

    m_categorySelector = new QComboBox(this);
    m_categorySelector->setObjectName(QStringLiteral("CategorySelector"));
    m_categorySelector->setGeometry(20, 406, 135, 24);
    // Elsewhere the item index plus 1 is taken as the category number, so the items have to stay
    // in table order, with none sorted or inserted.
    for (const CategoryEntry& category : Categories()) {
        m_categorySelector->addItem(QString::fromUtf8(category.caption));
    }
    m_categorySelector->setCurrentIndex(0);

    m_dataNumberSelector = new QComboBox(this);
    m_dataNumberSelector->setObjectName(QStringLiteral("DataNumberSelector"));
    m_dataNumberSelector->setGeometry(160, 406, 42, 24);
    for (int i = 1; i <= kDataNumberSelectorItems; ++i) {
        m_dataNumberSelector->addItem(QString::number(i));
    }
    m_dataNumberSelector->setCurrentIndex(0);
    // Set by hand because the selector's signal is not connected yet and categoryChanged does not
    // run for the first item. From then on categoryChanged decides.
    m_dataNumberSelector->setEnabled(false);

    for (QWidget* control : controls()) {
        // The same check as in titleBarClickHandler: only kind 1 may be cast to TitleBarButton.
        if (ControlKind(control) == 1) {
            control->setToolTip(TitleBarButtonHint(static_cast<TitleBarButton*>(control)->code()));
            control->setAccessibleName(control->toolTip());  // a picture only: the hint is its name
        }
    }

    // Takes the window's icon, so setWindowIcon has to come earlier.
    m_tray = new TrayIcons(windowIcon(), MinimisedTrayPicture(), m_options.tray, this);
    m_tray->addMain(kMainTrayTip);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("RunProgressBar"));
    m_progressBar->setGeometry(480, 407, 300, 20);
    // Positions are percentages. QProgressBar ignores a value outside its range and keeps the last
    // one.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    // Hidden, like the two labels below, until setRunningDisplay(true) swaps them with the notes.
    m_progressBar->hide();

    QFont bold = font();
    // A size in pixels, not points, keeps the text within the fixed label heights of 16 and 18
    // pixels whatever the screen's font scaling.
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
    // Split into its channels for the style sheet, where it becomes rgba(200, 200, 200, 150). Each
    // arg() fills the lowest marker left, so the calls must stay in the order red, green, blue,
    // alpha.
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
    m_showWindowAction = m_trayMenu->addAction(QStringLiteral("显示窗口"));
    // The next run fetches every stock, whatever the store holds.
    m_refreshAllAction = m_trayMenu->addAction(QStringLiteral("全部重新采集"));
    // Read and cleared by startRun; unlike the ticks of the evening's entries, it is not saved to
    // the settings file.
    m_refreshAllAction->setCheckable(true);
    m_trayMenu->addSeparator();
    addEveningEntries();
    // The evening's settings, each in a dialog of its own.
    m_tdxFolderAction = m_trayMenu->addAction(QStringLiteral("通达信文件夹…"));
    m_eveningTaskAction = m_trayMenu->addAction(QStringLiteral("每晚自动更新…"));
    m_settingsAction = m_trayMenu->addAction(QStringLiteral("设置…"));
    m_trayMenu->addSeparator();
    m_exitAction = m_trayMenu->addAction(QStringLiteral("退出(&X)"));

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
    // The captions stay empty until showCategoryHeaders(1) below. Column 0 keeps its width of 0,
    // because that method starts at column 1.
    m_resultList->addColumn({}, kListColumnWidths[0], Qt::AlignLeft);
    m_resultList->addColumn({}, kListColumnWidths[1], Qt::AlignHCenter);
    m_resultList->addColumn({}, kListColumnWidths[2], Qt::AlignHCenter);
    m_resultList->addColumn({}, kListColumnWidths[3], Qt::AlignHCenter);
    m_resultList->addColumn({}, kListColumnWidths[4], Qt::AlignLeft);
    m_resultList->addColumn({}, kListColumnWidths[5], Qt::AlignHCenter);
    m_listHeader = m_resultList->horizontalHeader();
    // A font change calls showCategoryHeaders, which needs the list and its model, and the filter
    // itself reads the category selector; all three exist by now.
    m_listHeader->installEventFilter(this);
    showCategoryHeaders(1);
    // Rows the worker appends reach the view at this interval, 50 ms by default. The end of a run,
    // the export and refreshList call sync() themselves and so do not wait for the next tick.
    m_resultModel->startPolling(m_options.listSyncMs);

    m_outputPathBox = new QLineEdit(this);
    m_outputPathBox->setObjectName(QStringLiteral("OutputPathBox"));
    m_outputPathBox->setGeometry(170, 408, 150, 20);
    m_outputPathBox->setText(m_options.programDir);
    // Hidden but still in use as the place where setOutputPath leaves its text. Shown, it would
    // cover parts of the number selector and both buttons, as it spans x 170 to 320 on their row.
    m_outputPathBox->hide();

    m_startButton = MakeButton(this, 220, 406, 60, 25, QStringLiteral("开 始"));
    m_startButton->setObjectName(QStringLiteral("StartButton"));
    m_exportButton = MakeButton(this, 300, 406, 60, 25, QStringLiteral("导 出"));
    m_exportButton->setObjectName(QStringLiteral("ExportButton"));

    m_noteLine1Label = MakeLabel(this, 390, 395, 515, 28,
                                 QStringLiteral("注意事项： 主营概念数据号默认2|3 , 主营业务、概念题材自定义"),
                                 MakeArgb(0xECECEC, 150));
    m_noteLine2Label =
        MakeLabel(this, 390, 415, 515, 28, QStringLiteral("           设置数据号[1],输出格式 0|000001|MSCI概念|0.000 "),
                  MakeArgb(0xECECEC, 150));
    m_noteLine1Label->setObjectName(QStringLiteral("NoteLine1Label"));
    m_noteLine2Label->setObjectName(QStringLiteral("NoteLine2Label"));

    // Stacking is settled last, since raise() and lower() act on the siblings present at the time.
    // The count label spans x 380 to 530 and the percent label starts at 590, both reaching over
    // the bar at 480 to 780, so they must lie above it to be readable.
    m_progressCountLabel->raise();
    m_progressPercentLabel->raise();
    m_resultList->lower();
    m_outputPathBox->raise();
}

// The order of the calls is the order of the entries in the menu. Needs m_run for the settings and
// m_trayMenu for the entries.
void MainWindow::addEveningEntries() {
    // The evening's entries, one block: a run of every category, its stop, what goes into TDX
    // after every completed run (the merge, the blocks, the series) or at once, and the views of
    // the store.
    m_allCategoriesAction = m_trayMenu->addAction(QStringLiteral("采集全部类别"));
    m_allCategoriesAction->setObjectName(QStringLiteral("AllCategoriesAction"));
    m_stopAction = m_trayMenu->addAction(QStringLiteral("停止采集"));
    m_stopAction->setObjectName(QStringLiteral("StopAction"));
    // Nothing runs yet. startRun enables it and showWorkerIdle disables it again.
    m_stopAction->setEnabled(false);
    // Settings that cannot be loaded do not keep the window from opening: the three ticks then
    // come from a default Settings, and no message is shown here.
    const SettingsResult settings = m_run->loadSettings();
    const Settings remembered = settings ? settings->settings : Settings{};
    // The setting is a number, and any value but 0 counts as ticked.
    m_mergeTdxAction = addRememberedChoice(QStringLiteral("完成后写入通达信"), QStringLiteral("MergeTdxAction"),
                                           remembered.tdxMergeAfterRun != 0);
    m_blocksAfterRunAction =
        addRememberedChoice(QStringLiteral("完成后写入概念板块"), QStringLiteral("BlocksAfterRunAction"),
                            remembered.tdxBlocksAfterRun != 0);
    m_seriesAfterRunAction =
        addRememberedChoice(QStringLiteral("完成后写入序列数据"), QStringLiteral("SeriesAfterRunAction"),
                            remembered.tdxSeriesAfterRun != 0);
    m_writeTdxNowAction = m_trayMenu->addAction(QStringLiteral("立即写入通达信板块和序列"));
    m_writeTdxNowAction->setObjectName(QStringLiteral("WriteTdxNowAction"));
    m_statusAction = m_trayMenu->addAction(QStringLiteral("数据状况"));
    m_statusAction->setObjectName(QStringLiteral("StatusAction"));
    m_changesAction = m_trayMenu->addAction(QStringLiteral("近期变化"));
    m_changesAction->setObjectName(QStringLiteral("ChangesAction"));
    m_trayMenu->addSeparator();
}

// A checkable entry, remembered in the settings file (connectControls).
QAction* MainWindow::addRememberedChoice(const QString& caption, const QString& name, bool checked) {
    QAction* action = m_trayMenu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(true);
    // The toggled signal has no receiver yet, so showing the stored choice does not write it to
    // the file again.
    action->setChecked(checked);
    return action;
}

// The header texts of the category, each in full: a column keeps the original's width where its
// text fits, else widens, and the text column gives up what the others took.
void MainWindow::showCategoryHeaders(int category) {
    // Holds the captions of columns 1 to 5, so column c reads entry c - 1: the text column, 4,
    // takes headers[3].
    const std::array<QString, 5> headers = CategoryHeaders(category);
    QHeaderView* header = m_resultList->horizontalHeader();
    const QFontMetrics metrics(header->font());
    // The style's header margin, counted once for each side of the caption.
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int others = 0;
    for (int c = 1; c <= 5; ++c) {
        const QString& text = headers[static_cast<size_t>(c - 1)];
        m_resultModel->setColumnCaption(c, text);
        // Its caption is set like the rest, but its width has to wait until the sum of the others
        // is known.
        if (c == kTextColumn) continue;
        // With a margin of 8, a caption 24 pixels wide makes column 1 32 wide instead of 20, while
        // one of 10 pixels leaves it at 20.
        int width = std::max(kListColumnWidths[c], metrics.horizontalAdvance(text) + margin);
        // The number column, hidden in the original, shows a number such as a holding in 万股.
        if (c == kNumberColumn) {
            // Measured in the list's font, not the header's, because it makes room for the cells.
            // This column's base width is 0, so the caption or this sample number sets it.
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
    // If the others take 190 and the list shows 760, the smaller of 775 and 760 counts and the
    // text column gets 570. Its own caption is the lower limit, so with little room left the
    // columns together may grow wider than the list shows. The scroll bar's width is deducted
    // whether or not it is visible, so the columns do not shift when it appears.
    m_resultList->setColumnWidth(kTextColumn, std::max(textWidth, std::min(kListColumnsWidth, shown) - others));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The header is compared by its pointer alone: it sends events while the list is torn down.
    if (watched == m_listHeader && event->type() == QEvent::FontChange) {
        // Caption widths depend on the header's font, so the columns are fitted again for the
        // category selected now.
        showCategoryHeaders(m_categorySelector->currentIndex() + 1);
    }
    // The font change is only observed, not consumed; the base class decides what becomes of every
    // event.
    return WindowHost::eventFilter(watched, event);
}
