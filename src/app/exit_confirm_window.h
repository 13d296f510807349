#pragma once

#include <QPixmap>
#include <QSize>
#include <functional>

#include "app/widgets/window_host.h"

class QPushButton;

// The small always-on-top dialog that asks whether to quit while the main window lies masked.
// Cancelling it in any way (its button, its close button, Alt+F4) takes every mask away again.
class ExitConfirmWindow : public WindowHost {
    Q_OBJECT

public:
    static constexpr QSize kSize{359, 177};

    // The close step of the main window: masks `mainWindow` and opens the dialog over it without
    // waiting for an answer, or brings the dialog already open to the front. `exitProgram` runs
    // when the user confirms.
    static ExitConfirmWindow* askOver(QWidget* mainWindow, std::function<void()> exitProgram);

    // Builds the dialog, owned by `owner`, placed over it; not shown yet.
    ExitConfirmWindow(QWidget* owner, std::function<void()> exitProgram);

    // The panel the frame draws: heading, rule, question-mark sign and the question; painted at
    // the screen's pixel ratio (1.5 at 150 % scaling), so that it is not scaled up blurred.
    static QPixmap backgroundPicture(QSize size, qreal pixelRatio = 1.0);

    QPushButton* confirmButton() const { return m_confirmButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // True from the first close request on: the dialog is on its way out.
    bool closing() const { return m_closing; }

private:
    std::function<void()> m_exitProgram;
    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_closing = false;
};
