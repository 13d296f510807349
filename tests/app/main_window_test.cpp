#include "app/main_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/app_look.h"
#include "app/exit_confirm_window.h"
#include "app/widgets/argb.h"
#include "app/widgets/result_list_view.h"
#include "app/widgets/result_table_model.h"
#include "app/widgets/title_bar_button.h"
#include "dialog_checks.h"
#include "mask/window_mask.h"
#include "platform/desktop_composition.h"
#include "recording_dialogs.h"

using namespace Qt::StringLiterals;

namespace {

QString TextOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) return QString::number(bar->value());
    return {};
}

// The widgets stacked on the window, bottom first (popups and other windows left out).
QList<QWidget*> StackOf(QWidget* window) {
    QList<QWidget*> stack;
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) stack.append(widget);
    }
    return stack;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame();
    void titleBarButtons();
    void controls_data();
    void controls();
    void colours_data();
    void colours();
    void progressLabelFonts();
    void selectorItems();
    void resultListColumns();
    void headerTextsFitAtEveryScale_data();
    void headerTextsFitAtEveryScale();
    void stacking();
    void trayIconAndMenu();
    void makeArgb_data();
    void makeArgb();

    void categoryChanged_data();
    void categoryChanged();
    void categoryChangedOutsideOneToNineDoesNothing();
    void skinButtonRepaintsInRandomColours();
    void settingsButtonOpensTrayMenu();
    void closeRequestKeepsWindow();
    void dragOnEmptySpotMovesOnlyThere();

    void minimiseHidesToTrayAndTrayIconRestoresCentred();
    void showMainWindowLeavesItMinimised();
    void minimiseWithoutTrayStaysOnTaskbar();
    void trayEvents();
    void exitFromTrayMenu();
    void eveningEntriesOpenTheirDialogs_data();
    void eveningEntriesOpenTheirDialogs();

private:
    std::unique_ptr<MainWindow> makeWindow(TrayIcons::Availability tray);

    RecordingDialogs m_dialogs;
    std::unique_ptr<MainWindow> m_window;
    QList<int> m_exitCodes;
};

std::unique_ptr<MainWindow> MainWindowTest::makeWindow(TrayIcons::Availability tray) {
    MainWindowOptions options;
    options.programDir = QStringLiteral("/opt/haldrun");
    options.tray = tray;
    options.exitAction = [this](int code) { m_exitCodes.append(code); };
    auto window = std::make_unique<MainWindow>(m_dialogs, std::move(options));
    window->showAtStart();
    return window;
}

void MainWindowTest::init() {
    m_dialogs = RecordingDialogs();
    m_exitCodes.clear();
    m_window = makeWindow(TrayIcons::Availability::Available);
}

void MainWindowTest::cleanup() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    m_window.reset();
}

void MainWindowTest::frame() {
    MainWindow& w = *m_window;
    QCOMPARE(w.windowTitle(), QStringLiteral("HaldrunV2.5"));
    QCOMPARE(w.size(), QSize(800, 455));
    QCOMPARE(w.minimumSize(), w.maximumSize());  // not resizable
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w.testAttribute(Qt::WA_TranslucentBackground), DesktopCompositionEnabled().value_or(true));
    QCOMPARE(w.pos(), QPoint(50, 50));
    QCOMPARE(w.backgroundColour().rgb(), qRgb(0x80, 0x80, 0x80));
    QCOMPARE(w.backgroundAlpha(), 250);
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(w.isVisible());
    QVERIFY(m_dialogs.messages.isEmpty());
}

void MainWindowTest::titleBarButtons() {
    QList<TitleBarButton*> buttons = m_window->titleBarButtons();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() > b->x(); });
    QList<int> codes;
    QStringList hints;
    for (TitleBarButton* button : buttons) {
        codes.append(button->code());
        hints.append(button->toolTip());
        QCOMPARE(button->accessibleName(), button->toolTip());
        QCOMPARE(ControlKind(button), 1);
        QVERIFY(button->geometry().bottom() < WindowHost::kTitleBarHeight);
    }
    // From the right edge inwards; the fixed layout has nothing to gain from a maximise button.
    QCOMPARE(codes, (QList<int>{4, 16, 64, 256}));
    QCOMPARE(hints, (QStringList{QStringLiteral("关闭"), QStringLiteral("最小化"), QStringLiteral("皮肤颜色"),
                                 QStringLiteral("系统设置")}));
    QCOMPARE(buttons.first()->geometry().right(), 800 - 1 - 4);
    QCOMPARE(ControlKind(m_window->startButton()), 0);
    QCOMPARE(TitleBarButtonHint(8), QStringLiteral("最大化"));
}

void MainWindowTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");

    QTest::newRow("ResultList") << "ResultList" << QRect(10, 30, 780, 360) << true << true << "";
    QTest::newRow("CategorySelector") << "CategorySelector" << QRect(20, 406, 135, 24) << true << true
                                      << "同花顺 - 主营概念";
    QTest::newRow("DataNumberSelector") << "DataNumberSelector" << QRect(160, 406, 42, 24) << true << false << "1";
    QTest::newRow("OutputPathBox") << "OutputPathBox" << QRect(170, 408, 150, 20) << false << true << "/opt/haldrun";
    QTest::newRow("StartButton") << "StartButton" << QRect(220, 406, 60, 25) << true << true << "开 始";
    QTest::newRow("ExportButton") << "ExportButton" << QRect(300, 406, 60, 25) << true << true << "导 出";
    QTest::newRow("NoteLine1Label") << "NoteLine1Label" << QRect(390, 395, 515, 28) << true << true
                                    << "注意事项： 主营概念数据号默认2|3 , 主营业务、概念题材自定义";
    QTest::newRow("NoteLine2Label") << "NoteLine2Label" << QRect(390, 415, 515, 28) << true << true
                                    << "           设置数据号[1],输出格式 0|000001|MSCI概念|0.000 ";
    QTest::newRow("RunProgressBar") << "RunProgressBar" << QRect(480, 407, 300, 20) << false << true << "0";
    QTest::newRow("ProgressCountLabel") << "ProgressCountLabel" << QRect(380, 411, 150, 16) << false << true << "";
    QTest::newRow("ProgressPercentLabel") << "ProgressPercentLabel" << QRect(590, 409, 300, 18) << false << true << "";
}

void MainWindowTest::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    auto* control = m_window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isVisible(), visible);
    QCOMPARE(control->isEnabled(), enabled);
    QCOMPARE(TextOf(control), text);
}

void MainWindowTest::colours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");

    const QColor note(0xEC, 0xEC, 0xEC, 150);
    const QColor light(0xEC, 0xEC, 0xEC, 254);
    const QColor caption(0x60, 0x60, 0x60, 254);
    QTest::newRow("NoteLine1Label") << "NoteLine1Label" << int(QPalette::WindowText) << note;
    QTest::newRow("NoteLine2Label") << "NoteLine2Label" << int(QPalette::WindowText) << note;
    QTest::newRow("ProgressCountLabel") << "ProgressCountLabel" << int(QPalette::WindowText) << light;
    QTest::newRow("ProgressPercentLabel")
        << "ProgressPercentLabel" << int(QPalette::WindowText) << QColor(0xFF, 0, 0, 254);
    QTest::newRow("StartButton") << "StartButton" << int(QPalette::ButtonText) << caption;
    QTest::newRow("ExportButton") << "ExportButton" << int(QPalette::ButtonText) << caption;
    QTest::newRow("ResultList text") << "ResultList" << int(QPalette::Text) << light;
    QTest::newRow("ResultList background") << "ResultList" << int(QPalette::Base) << QColor(0x60, 0x60, 0x60, 254);
}

void MainWindowTest::colours() {
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    auto* control = m_window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    QCOMPARE(control->palette().color(QPalette::Active, QPalette::ColorRole(role)), colour);
}

void MainWindowTest::progressLabelFonts() {
    const QFont count = m_window->progressCountLabel()->font();
    QCOMPARE(count.pixelSize(), 12);
    QVERIFY(count.bold());
    const QFont percent = m_window->progressPercentLabel()->font();
    QCOMPARE(percent.pixelSize(), 12);
    QVERIFY(!percent.bold());
}

void MainWindowTest::selectorItems() {
    QComboBox* category = m_window->categorySelector();
    QStringList items;
    for (int i = 0; i < category->count(); ++i) items.append(category->itemText(i));
    QCOMPARE(items, (QStringList{u"同花顺 - 主营概念"_s, u"同花顺 - 主营业务"_s, u"同花顺 - 概念题材"_s,
                                 u"东  财 - 主控成本"_s, u"东  财 - 流通股东"_s, u"东  财 - 限售解禁"_s,
                                 u"东  财 - 机构持股"_s, u"东  财 - 股东户数"_s, u"变动 - 近期变化"_s}));
    QCOMPARE(category->currentIndex(), 0);

    QComboBox* number = m_window->dataNumberSelector();
    QCOMPARE(number->count(), 50);
    for (int i = 0; i < number->count(); ++i) QCOMPARE(number->itemText(i), QString::number(i + 1));
    QCOMPARE(number->itemText(8), QStringLiteral("9"));
    QCOMPARE(number->itemText(25), QStringLiteral("26"));
    QCOMPARE(number->currentIndex(), 0);
}

void MainWindowTest::resultListColumns() {
    ResultListView* list = m_window->resultList();
    ResultTableModel* model = m_window->resultModel();
    QCOMPARE(model->columnCount(), 6);
    QCOMPARE(model->rowCount(), 0);
    // The header texts say what category 1's cells hold; a column keeps the original's width
    // where its text fits, and the text column gives up what the others took.
    const QStringList captions{u""_s, u"市场"_s, u"代码"_s, u"数据号"_s, u"主营业务／概念题材"_s, u"数值"_s};
    const QList<int> widths{0, 20, 60, 40, 655, 0};
    const QFontMetrics metrics(list->horizontalHeader()->font());
    int total = 0;
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
        if (c != 4) {
            const int fitted = metrics.horizontalAdvance(captions[c]) +
                               2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
            // The number column, width 0 in the original, is also wide enough for a number.
            if (c == 5) {
                QVERIFY(list->columnWidth(c) >= fitted);
            } else {
                QCOMPARE(list->columnWidth(c), std::max(widths[c], c == 0 ? 0 : fitted));
            }
        }
        total += list->columnWidth(c);
        QVERIFY(!list->isColumnHidden(c));
    }
    // Every header in view beside the scroll bar, as wide as the original's columns at most.
    QVERIFY(total <= 775);
    QVERIFY(total <= list->width() - 2 * list->frameWidth() -
                         list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
    const auto alignment = [&](int c) {
        return Qt::Alignment(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    for (int c : {1, 2, 3, 5}) QCOMPARE(alignment(c), Qt::AlignHCenter);
    QCOMPARE(alignment(4), Qt::AlignLeft);
    QVERIFY(list->horizontalHeader()->isVisible());
}

void MainWindowTest::headerTextsFitAtEveryScale_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("100%") << 1.0;
    QTest::newRow("150%") << 1.5;
    QTest::newRow("200%") << 2.0;
}

// Every category's header texts in full, by the widths the header's font reports at the scale:
// the font grows with the screen's scale while the window's layout keeps its pixels.
void MainWindowTest::headerTextsFitAtEveryScale() {
    QFETCH(double, scale);
    ResultListView* list = m_window->resultList();
    QHeaderView* header = list->horizontalHeader();
    const QFont before = header->font();
    QFont scaled = QApplication::font(header);
    scaled.setPixelSize(qRound(12 * scale));
    header->setFont(scaled);
    const QFontMetrics metrics(header->font());
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QSet<QString> texts;
    for (int category = 1; category <= m_window->categorySelector()->count(); ++category) {
        m_window->categorySelector()->setCurrentIndex(category - 1);
        int total = 0;
        for (int c = 1; c < 6; ++c) {
            const QString text = m_window->resultModel()->headerData(c, Qt::Horizontal).toString();
            texts.insert(text);
            QVERIFY2(list->columnWidth(c) >= metrics.horizontalAdvance(text) + margin, qPrintable(text));
            total += list->columnWidth(c);
        }
        // And all in view, beside the scroll bar.
        QVERIFY(total <= list->width() - 2 * list->frameWidth() -
                             list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
    }
    // Texts that say what the category holds: the text column differs from category to category.
    QVERIFY(texts.size() >= 12);
    m_window->categorySelector()->setCurrentIndex(0);
    header->setFont(before);
}

void MainWindowTest::stacking() {
    const QList<QWidget*> stack = StackOf(m_window.get());
    QCOMPARE(m_window->controls(), stack);  // every control, title-bar buttons included, no popup
    QCOMPARE(stack.first(), m_window->resultList());
    const QList<QWidget*> top = stack.mid(stack.size() - 3);
    QCOMPARE(top, (QList<QWidget*>{m_window->progressCountLabel(), m_window->progressPercentLabel(),
                                   m_window->outputPathBox()}));
}

void MainWindowTest::trayIconAndMenu() {
    TrayIcons& tray = m_window->trayIcons();
    QVERIFY(tray.mainPresent());
    QCOMPARE(tray.mainIcon().toolTip(), QStringLiteral("Haldrunv2.5"));
    QVERIFY(!tray.minimisedPresent());

    QMenu* menu = m_window->trayMenu();
    QVERIFY(menu->minimumWidth() == 115);
    // The original's entries first and 退出 last; the evening's block between them.
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions[0]->text(), QStringLiteral("显示窗口"));
    QCOMPARE(actions[1]->text(), QStringLiteral("全部重新采集"));
    QVERIFY(actions[1]->isCheckable());
    QVERIFY(actions[2]->isSeparator());
    QCOMPARE(actions.back()->text(), QStringLiteral("退出(&X)"));
    QStringList evening;
    for (QAction* action : actions.mid(3, actions.size() - 4)) evening.append(action->text());
    QCOMPARE(evening, (QStringList{u"采集全部类别"_s, u"停止采集"_s, u"完成后写入通达信"_s, u"完成后写入概念板块"_s,
                                   u"完成后写入序列数据"_s, u"立即写入通达信板块和序列"_s, u"数据状况"_s, u"近期变化"_s,
                                   QString(), u"通达信文件夹…"_s, u"每晚自动更新…"_s, u"设置…"_s, QString()}));
    QVERIFY(m_window->mergeTdxAction()->isCheckable());
    QVERIFY(m_window->blocksAfterRunAction()->isCheckable());
    QVERIFY(m_window->seriesAfterRunAction()->isCheckable());
    QVERIFY(!m_window->writeTdxNowAction()->isCheckable());
    QVERIFY(m_window->writeTdxNowAction()->isEnabled());
    // What an assistive tool reads of each entry: its caption.
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(named != nullptr);
    QCOMPARE(named->childCount(), actions.size());
    for (int i = 0; i < actions.size(); ++i) {
        if (!actions[i]->isSeparator())
            QCOMPARE(named->child(i)->text(QAccessible::Name), actions[i]->text().remove(u'&'));
    }
    QVERIFY(!m_window->stopAction()->isEnabled());  // nothing runs
    // No entry is cut: the menu is as wide as its widest text needs.
    for (QAction* action : actions) {
        if (!action->isSeparator())
            QVERIFY(menu->actionGeometry(action).width() >=
                    menu->fontMetrics().horizontalAdvance(action->text().remove(u'&')));
    }
    QVERIFY(menu->styleSheet().contains(QStringLiteral("rgba(200, 200, 200, 150)")));
}

void MainWindowTest::makeArgb_data() {
    QTest::addColumn<uint>("rgb");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<uint>("argb");
    QTest::newRow("given alpha kept") << 0xECECECu << 150 << 0x96ECECECu;
    QTest::newRow("alpha 0 kept") << 0x123456u << 0 << 0x00123456u;
    QTest::newRow("alpha 254 kept") << 0x606060u << 254 << 0xFE606060u;
    QTest::newRow("alpha 255 becomes 254") << 0xFF0000u << 255 << 0xFEFF0000u;
    QTest::newRow("only RGB bits taken") << 0xAB808080u << 250 << 0xFA808080u;
}

void MainWindowTest::makeArgb() {
    QFETCH(uint, rgb);
    QFETCH(int, alpha);
    QFETCH(uint, argb);
    QCOMPARE(uint(MakeArgb(rgb, alpha)), argb);
    QCOMPARE(uint(MakeArgb(0x808080)), 0xFE808080u);  // no alpha: 254
}

void MainWindowTest::categoryChanged_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("dataNumberEnabled");
    const bool enabled[] = {false, true, true, true, false, false, false, false};
    for (int c = 1; c <= 8; ++c) {
        QTest::addRow("category %d", c) << c << enabled[c - 1];
    }
}

void MainWindowTest::categoryChanged() {
    QFETCH(int, category);
    QFETCH(bool, dataNumberEnabled);
    QComboBox* number = m_window->dataNumberSelector();
    // Start from the opposite state so each row shows a change.
    m_window->categorySelector()->setCurrentIndex(dataNumberEnabled ? 0 : 1);
    QCOMPARE(number->isEnabled(), !dataNumberEnabled);
    number->setCurrentIndex(8);

    m_window->categorySelector()->setCurrentIndex(category - 1);
    QCOMPARE(number->isEnabled(), dataNumberEnabled);
    QCOMPARE(number->currentText(), QStringLiteral("9"));  // the item survives the switch
}

void MainWindowTest::categoryChangedOutsideOneToNineDoesNothing() {
    QComboBox* number = m_window->dataNumberSelector();
    m_window->categoryChanged(2);
    QVERIFY(number->isEnabled());
    m_window->categoryChanged(0);
    m_window->categoryChanged(10);
    QVERIFY(number->isEnabled());
    m_window->categoryChanged(5);
    m_window->categoryChanged(-1);
    QVERIFY(!number->isEnabled());
}

void MainWindowTest::skinButtonRepaintsInRandomColours() {
    TitleBarButton* skin = m_window->titleBarButton(TitleBarSkin);
    QVERIFY(skin);
    QColor previous = m_window->backgroundColour();
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(skin, Qt::LeftButton);
        const QColor colour = m_window->backgroundColour();
        QVERIFY2(colour != previous, "each click draws a new colour");
        QCOMPARE(m_window->backgroundAlpha(), 250);
        // The frame is drawn in that colour at alpha 250 (a spot that holds no control).
        const QColor painted = m_window->grab().toImage().pixelColor(4, 200);
        QCOMPARE(painted.alpha(), 250);
        QVERIFY(qAbs(painted.red() - colour.red()) <= 1);
        QVERIFY(qAbs(painted.green() - colour.green()) <= 1);
        QVERIFY(qAbs(painted.blue() - colour.blue()) <= 1);
        previous = colour;
    }
    QVERIFY(!m_window->trayMenu()->isVisible());
}

void MainWindowTest::settingsButtonOpensTrayMenu() {
    QTest::mouseClick(m_window->titleBarButton(TitleBarSettings), Qt::LeftButton);
    QTRY_VERIFY(m_window->trayMenu()->isVisible());
    QCOMPARE(m_window->backgroundColour().rgb(), qRgb(0x80, 0x80, 0x80));
}

void MainWindowTest::closeRequestKeepsWindow() {
    QTest::mouseClick(m_window->titleBarButton(TitleBarClose), Qt::LeftButton);
    QVERIFY(!m_window->close());
    QTest::qWait(20);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_exitCodes.isEmpty());
    // The close request asks; cancelling leaves the window as it was for the tests that follow.
    const auto asked = m_window->findChildren<ExitConfirmWindow*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(asked.size(), 1);
    QTest::mouseClick(asked.front()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(StandingMasks().empty());
}

void MainWindowTest::dragOnEmptySpotMovesOnlyThere() {
    MainWindow& w = *m_window;
    const QPoint start = w.pos();
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(4, 200));
    QTest::mouseMove(&w, QPoint(34, 220));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(34, 220));
    QCOMPARE(w.pos(), start + QPoint(30, 20));

    // A control under the mouse keeps the window where it is, also one that ignores clicks.
    const QPoint moved = w.pos();
    for (QWidget* control : {static_cast<QWidget*>(w.noteLine1Label()), static_cast<QWidget*>(w.resultList())}) {
        QTest::mousePress(control, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(control, QPoint(45, 25));
        QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(45, 25));
        QCOMPARE(w.pos(), moved);
    }
}

void MainWindowTest::minimiseHidesToTrayAndTrayIconRestoresCentred() {
    MainWindow& w = *m_window;
    TrayIcons& tray = w.trayIcons();
    QTest::mouseClick(w.titleBarButton(TitleBarMinimise), Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(w.windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(tray.minimisedPresent());
    QCOMPARE(tray.minimisedIcon().toolTip(), QStringLiteral("Haldrun"));
    QVERIFY(tray.mainPresent());
    QCOMPARE(tray.minimisedIcon().icon().availableSizes().value(0), QSize(16, 16));

    w.trayIconEvent(2);  // a double-click does nothing
    QVERIFY(!w.isVisible());

    w.trayIconEvent(1);
    QVERIFY(w.isVisible());
    QVERIFY(!w.windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(!tray.minimisedPresent());
    const QPoint centre = w.screen()->availableGeometry().center();
    QVERIFY(qAbs(w.geometry().center().x() - centre.x()) <= 1);
    QVERIFY(qAbs(w.geometry().center().y() - centre.y()) <= 1);
    QCOMPARE(w.size(), QSize(800, 455));
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible());  // restoring does not minimise again
}

void MainWindowTest::showMainWindowLeavesItMinimised() {
    MainWindow& w = *m_window;
    w.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!w.isVisible());

    w.showMainWindow();
    QVERIFY(w.isVisible());
    QVERIFY(w.windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(w.trayIcons().minimisedPresent());

    // Minimising again while the icon is there replaces it: still one, window hidden.
    w.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    w.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(w.trayIcons().minimisedPresent());
}

void MainWindowTest::minimiseWithoutTrayStaysOnTaskbar() {
    m_window = makeWindow(TrayIcons::Availability::Unavailable);
    MainWindow& w = *m_window;
    QVERIFY(!w.trayIcons().mainPresent());
    QTest::mouseClick(w.titleBarButton(TitleBarMinimise), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(w.windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(w.isVisible());
    QVERIFY(!w.trayIcons().minimisedPresent());
    // The tray menu is still reachable from the title bar.
    QTest::mouseClick(w.titleBarButton(TitleBarSettings), Qt::LeftButton);
    QTRY_VERIFY(w.trayMenu()->isVisible());
}

void MainWindowTest::trayEvents() {
    MainWindow& w = *m_window;
    w.mainTrayEvent(QSystemTrayIcon::Trigger);  // left button on the main icon: nothing
    QCoreApplication::processEvents();
    QVERIFY(!w.trayMenu()->isVisible());
    w.mainTrayEvent(QSystemTrayIcon::Context);
    QTRY_VERIFY(w.trayMenu()->isVisible());
    w.trayMenu()->close();

    w.trayIconEvent(3);  // right button on the minimised icon
    QTRY_VERIFY(w.trayMenu()->isVisible());
    w.trayMenu()->close();

    QCOMPARE(TrayIcons::ActionOf(QSystemTrayIcon::Trigger), 1);
    QCOMPARE(TrayIcons::ActionOf(QSystemTrayIcon::DoubleClick), 2);
    QCOMPARE(TrayIcons::ActionOf(QSystemTrayIcon::Context), 3);
    QCOMPARE(TrayIcons::ActionOf(QSystemTrayIcon::MiddleClick), 0);
}

void MainWindowTest::exitFromTrayMenu() {
    QAction* exit = m_window->trayMenu()->actions().back();
    exit->trigger();
    QCOMPARE(m_exitCodes, QList<int>{0});
    QVERIFY(m_dialogs.messages.isEmpty());  // no confirmation on this road

    m_window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!m_window->isVisible());
    m_window->trayMenu()->actions().at(0)->trigger();  // 显示窗口
    QVERIFY(m_window->isVisible());
}

void MainWindowTest::eveningEntriesOpenTheirDialogs_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::newRow("tdx folder") << QStringLiteral("通达信文件夹…") << QStringLiteral("通达信文件夹");
    QTest::newRow("evening task") << QStringLiteral("每晚自动更新…") << QStringLiteral("每晚自动更新");
    QTest::newRow("settings") << QStringLiteral("设置…") << QStringLiteral("设置");
}

// Each entry opens its dialog once (a second trigger brings the same one forward), every control
// of it named for assistive tools.
void MainWindowTest::eveningEntriesOpenTheirDialogs() {
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QTemporaryDir dir;
    MainWindowOptions options;
    options.programDir = dir.path();
    options.settingsPath = dir.filePath(QStringLiteral("haldrun.ini")).toStdString();
    options.tray = TrayIcons::Availability::Available;
    options.exitAction = [](int) {};
    options.eveningScheduler.program = dir.filePath(QStringLiteral("no-crontab")).toStdString();
    options.tdxSearchPlaces = TdxSearchPlaces{};
    QFile ini(dir.filePath(QStringLiteral("haldrun.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("StorePath=store.sqlite\n");
    ini.close();
    MainWindow window(m_dialogs, std::move(options));
    QAction* action = nullptr;
    for (QAction* a : window.trayMenu()->actions()) {
        if (a->text() == entry) action = a;
    }
    QVERIFY(action != nullptr);
    action->trigger();
    QList<QDialog*> open;
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        if (dialog->isVisible()) open.append(dialog);
    }
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0]->windowTitle(), title);
    QCOMPARE(open[0]->accessibleName(), title);
    QCOMPARE(ControlsWithoutNames(open[0]), QStringList());
    action->trigger();
    QCOMPARE(window.findChildren<QDialog*>().size(), 1);
    open[0]->close();
    QTRY_COMPARE(window.findChildren<QDialog*>().size(), 0);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
