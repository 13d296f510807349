/*
 * Walks the main window through a fixed series of states and saves a picture of each. A timer
 * calls a state machine: on each tick the current step either returns to wait longer, or takes its
 * picture, triggers the next state and moves on. Moving on zeroes the step's tick count, which
 * serves both as the settling delay and as the time limit. The tour ends with one signal: true
 * after the exit step, false when a step overstays its limit.
 */
#include "app/screenshot_tour.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTableWidget>

#include "app/changes_view.h"
#include "app/main_window.h"
#include "app/status_view.h"
#include "app/stock_history_view.h"

namespace {

constexpr int kTickMs = 50;
constexpr int kStepLimitTicks = 1200;  // a minute for any one state to come

// A dialog the window opened, other than itself and its popups.
QWidget* OtherTopLevel(const QWidget* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Qt::Popup shares the Window bit with every window type: compare the type, not the bits.
        const Qt::WindowType type = widget->windowType();
        if (widget != window && widget->isVisible() && type != Qt::Popup && type != Qt::ToolTip) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace

ScreenshotTour::ScreenshotTour(MainWindow& window, const QString& folder, QObject* parent)
    : QObject(parent), m_window(window), m_folder(folder) {
    connect(&m_timer, &QTimer::timeout, this, &ScreenshotTour::tick);
}

void ScreenshotTour::start() {
    // Creates the folder itself, with any missing parents, before the first picture is saved.
    m_folder.mkpath(QStringLiteral("."));
    m_timer.start(kTickMs);
}

// Copies a rectangle of the screen instead of rendering the widget, so a dialog or menu lying over
// the window is in the picture. Passing it as `extra` widens the rectangle to hold both frames
// where it reaches past the window.
bool ScreenshotTour::save(const QString& name, QWidget* extra) {
    QRect area = m_window.frameGeometry();
    if (extra) {
        area = area.united(extra->frameGeometry());
    }
    QScreen* screen = m_window.screen();
    QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull()) {
        // Platforms without a screen to read: the window as it draws itself.
        shot = m_window.grab();
    }
    return shot.save(m_folder.filePath(name));
}

// Renders the widget itself, so other windows covering it do not matter.
bool ScreenshotTour::saveWidget(const QString& name, QWidget* widget) {
    return widget->grab().save(m_folder.filePath(name));
}

void ScreenshotTour::tick() {
    // m_ticks counts the whole tour and is never reset here; m_stepTicks starts again with each
    // step.
    ++m_ticks;
    ++m_stepTicks;
    if (m_stepTicks > kStepLimitTicks) {
        finish(false);
        return;
    }
    switch (m_step) {
        case Step::Idle:
            // Let the opening animation end first.
            if (m_ticks < 20) {
                return;
            }
            // Reached on tick 20, about one second after the start.
            save(QStringLiteral("idle.png"));
            m_window.categorySelector()->setCurrentIndex(1);
            m_window.dispatchCategory();
            m_step = Step::Running;
            m_stepTicks = 0;
            return;
        case Step::Running:
            // The bar is polled, so its value may jump past 35 between two ticks; hence >= and not
            // ==.
            if (m_window.progressBar()->isVisible() && m_window.progressBar()->value() >= 35) {
                save(QStringLiteral("running.png"));
                m_step = Step::Completed;
                m_stepTicks = 0;
            }
            return;
        case Step::Completed:
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Counts only ticks on which the box was up, since m_stepTicks also includes the
                // wait for the run. The eighth such tick goes on, about 350 ms after the first.
                if (++m_settleTicks < 8) {
                    return;  // drawn and settled
                }
                save(QStringLiteral("completed.png"), box);
                box->accept();
                // The summary box of the later list run uses the same counter and must start from
                // zero.
                m_settleTicks = 0;
                m_window.runAllCategories();
                m_step = Step::AllRunning;
                m_stepTicks = 0;
            }
            return;
        case Step::AllRunning:
            // 「采集全部类别」 under way, then stopped by its menu entry.
            if (m_window.progressBar()->isVisible() && m_window.progressBar()->value() >= 30 &&
                m_window.progressPercentLabel()->text().contains(QStringLiteral("类别 "))) {
                save(QStringLiteral("all-categories.png"));
                // Stopped only after the picture is saved, as the stop is what leads to the
                // summary box awaited next.
                m_window.stopCollecting();
                m_step = Step::AllSummary;
                m_stepTicks = 0;
            }
            return;
        case Step::AllSummary:
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (++m_settleTicks < 8) {
                    return;
                }
                save(QStringLiteral("all-stopped.png"), box);
                box->accept();
                m_settleTicks = 0;
                // popup() returns at once, where exec() would hold this tick until the menu
                // closed.
                m_window.trayMenu()->popup(m_window.mapToGlobal(QPoint(560, 30)));
                m_step = Step::Menu;
                m_stepTicks = 0;
            }
            return;
        case Step::Menu:
            if (m_stepTicks < 8) {
                return;
            }
            save(QStringLiteral("menu.png"), m_window.trayMenu());
            m_window.trayMenu()->close();
            m_window.openStatusView();
            m_window.openChangesView();
            m_step = Step::Views;
            m_stepTicks = 0;
            return;
        case Step::Views: {
            if (m_stepTicks < 8) {
                return;
            }
            saveWidget(QStringLiteral("status.png"), m_window.statusView());
            ChangesView* changes = m_window.changesView();
            saveWidget(QStringLiteral("changes.png"), changes);
            // The history of the first holder-count change, with its chart.
            for (int r = 0; r < changes->table()->rowCount(); ++r) {
                // Only the first matching row is opened; with no match the tour goes on without
                // history.png.
                if (changes->table()->item(r, 3)->text().startsWith(QStringLiteral("股东户数"))) {
                    changes->openHistory(r);
                    // Lets the newly opened view handle its pending events before it is grabbed
                    // within this same tick.
                    QApplication::processEvents();
                    saveWidget(QStringLiteral("history.png"), changes->historyView());
                    changes->historyView()->close();
                    break;
                }
            }
            changes->close();
            m_window.statusView()->close();
            m_step = Step::EveningDialogs;
            m_stepTicks = 0;
            return;
        }
        case Step::EveningDialogs:
            if (eveningDialogsTick()) {
                m_window.close();  // a close request: the exit confirmation, where there is one
                m_step = Step::Confirm;
                m_stepTicks = 0;
            }
            return;
        case Step::Confirm:
            if (m_stepTicks < 12) {
                return;
            }
            // Without a dialog the picture is skipped and the tour still ends as a success.
            if (QWidget* dialog = OtherTopLevel(&m_window)) {
                save(QStringLiteral("exit-confirm.png"), dialog);
            }
            finish(true);
            return;
        case Step::Done:
            return;
    }
}

// Handles one dialog per round of 20 ticks and returns true once the table is used up. Ticks 1 to
// 9 wait, 10 to 19 call the opener and return, and tick 20 calls it once more for the pointer,
// saves and closes. This relies on a repeated call handing back the dialog already open, and on
// the opener returning while it is still shown.
bool ScreenshotTour::eveningDialogsTick() {
    struct Shot {
        QDialog* (MainWindow::*open)();
        const char* file;
    };
    static const Shot kShots[] = {
        {&MainWindow::openTdxFolderDialog, "tdx-folder.png"},
        {&MainWindow::openEveningTaskDialog, "evening-task.png"},
        {&MainWindow::openSettingsDialog, "settings.png"},
    };
    if (m_eveningDialog >= static_cast<int>(std::size(kShots))) return true;
    constexpr int kSettleTicks = 10;
    if (m_stepTicks < kSettleTicks) return false;
    const Shot& shot = kShots[m_eveningDialog];
    QDialog* dialog = (m_window.*shot.open)();
    if (m_stepTicks < 2 * kSettleTicks) return false;  // drawn and settled
    save(QString::fromUtf8(shot.file), dialog);
    dialog->close();
    ++m_eveningDialog;
    // Starts the next dialog's round, and its time limit, from zero.
    m_stepTicks = 0;
    return false;
}

void ScreenshotTour::finish(bool ok) {
    // Stopped before the signal, so its receivers run with no further ticks due.
    m_timer.stop();
    m_step = Step::Done;
    emit finished(ok);
}
