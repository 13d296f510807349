#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/exit_confirm_window.h"
#include "app/widgets/title_bar_button.h"
#include "app/widgets/window_host.h"
#include "mask/comet_mask.h"
#include "mask/window_mask.h"

namespace {

// A frame like the main window's whose close request asks, as the main window's does.
class HostWindow : public WindowHost {
public:
    HostWindow() {
        WindowHostOptions frame;
        frame.titleBarButtons = TitleBarClose | TitleBarMinimise | TitleBarSkin | TitleBarSettings;
        attach(frame);
        move(50, 50);
        button = new QPushButton(QStringLiteral("开 始"), this);
        button->setGeometry(220, 406, 60, 25);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        setCloseRequestHook([this] {
            ExitConfirmWindow::askOver(this, [this] { ++exits; });
            return true;
        });
    }

    QPushButton* button = nullptr;
    int clicks = 0;
    int exits = 0;
};

// A close request as the window manager sends it (Alt+F4, the system menu).
void requestClose(QWidget* window) {
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

// Clicks through the platform window, so the click lands on whatever widget lies there.
void clickOn(QWidget* control) {
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(window, control->rect().center()));
}

QList<ExitConfirmWindow*> dialogsOf(QWidget* window) {
    return window->findChildren<ExitConfirmWindow*>(Qt::FindDirectChildrenOnly);
}

int masksOn(QWidget* window) {
    return static_cast<int>(window->findChildren<CometMask*>(Qt::FindDirectChildrenOnly).size());
}

}  // namespace

class ExitConfirmWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_host = new HostWindow;
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
    }

    void cleanup() {
        delete m_host;
        RemoveAllMasks();
    }

    void closeRequestMasksAndAsksOnce() {
        clickOn(m_host->titleBarButton(TitleBarClose));
        QVERIFY(m_host->isVisible());
        QCOMPARE(masksOn(m_host), 1);
        QCOMPARE(dialogsOf(m_host).size(), 1);
        ExitConfirmWindow* dialog = dialogsOf(m_host).front();
        QVERIFY(dialog->isVisible());
        clickOn(m_host->button);
        QCOMPARE(m_host->clicks, 0);

        // The user goes back to the main window and asks again: the same question comes to the front.
        m_host->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_host);
        requestClose(m_host);
        QCOMPARE(dialogsOf(m_host), QList<ExitConfirmWindow*>{dialog});
        QCOMPARE(StandingMasks().size(), size_t{1});
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        QCOMPARE(m_host->exits, 0);
    }

    void dialogFrameAndControls() {
        ExitConfirmWindow* dialog = ExitConfirmWindow::askOver(m_host, {});
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->size(), QSize(359, 177));
        QVERIFY(dialog->isWindow());
        QCOMPARE(dialog->parentWidget(), m_host);
        QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QVERIFY(dialog->windowTitle().isEmpty());
        QCOMPARE(dialog->titleBarButtons().size(), 1);
        QCOMPARE(dialog->titleBarButtons().front()->code(), int{TitleBarClose});

        const struct {
            QPushButton* button;
            const char* name;
            QString caption;
            QRect geometry;
        } expected[] = {
            {dialog->confirmButton(), "ConfirmExitButton", QStringLiteral("确 定"), QRect(80, 125, 70, 25)},
            {dialog->cancelButton(), "CancelExitButton", QStringLiteral("取 消"), QRect(202, 125, 70, 25)},
        };
        for (const auto& e : expected) {
            QCOMPARE(e.button->objectName(), QString::fromLatin1(e.name));
            QCOMPARE(e.button->text(), e.caption);
            QCOMPARE(e.button->geometry(), e.geometry);
            QVERIFY(e.button->isVisible());
        }

        // The panel covers the whole dialog: no unpainted strip along its edges.
        const QImage shown = dialog->grab().toImage();
        for (const QPoint corner : {QPoint(355, 120), QPoint(180, 173)}) {
            QVERIFY2(shown.pixelColor(corner).lightness() > 200, qPrintable(shown.pixelColor(corner).name()));
        }
    }

    // At 150 % and 200 % scaling the panel has the screen's pixels, not 1x pixels scaled up: the
    // question mark's edge has as many more pixels as the ratio says.
    void panelIsPaintedAtThePixelRatio() {
        const QSize size(359, 177);
        const QImage plain = ExitConfirmWindow::backgroundPicture(size).toImage();
        for (const qreal ratio : {1.5, 2.0}) {
            const QPixmap picture = ExitConfirmWindow::backgroundPicture(size, ratio);
            QCOMPARE(picture.size(), (QSizeF(size) * ratio).toSize());
            QCOMPARE(picture.devicePixelRatio(), ratio);
            // The same picture, only finer: inside the sign and in the band: the same colours are where they were.
            const QImage fine = picture.toImage();
            QCOMPARE(fine.pixelColor(QPointF(QPointF(66, 76) * ratio).toPoint()), plain.pixelColor(66, 76));
            QCOMPARE(fine.pixelColor(QPointF(QPointF(300, 5) * ratio).toPoint()), plain.pixelColor(300, 5));
        }
    }

    void cancelRestoresTheWindow_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("取 消") << QStringLiteral("cancel button");
        QTest::newRow("its close button") << QStringLiteral("close button");
        QTest::newRow("Alt+F4") << QStringLiteral("window manager");
    }

    void cancelRestoresTheWindow() {
        QFETCH(QString, how);
        const QImage before = m_host->grab().toImage();
        requestClose(m_host);
        QPointer<ExitConfirmWindow> dialog = dialogsOf(m_host).front();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(m_host->grab().toImage() != before);

        if (how == QStringLiteral("cancel button")) {
            clickOn(dialog->cancelButton());
        } else if (how == QStringLiteral("close button")) {
            clickOn(dialog->titleBarButton(TitleBarClose));
        } else {
            requestClose(dialog);
        }
        // The masks go at once; the dialog after its closing animation.
        QCOMPARE(masksOn(m_host), 0);
        QVERIFY(StandingMasks().empty());
        QTRY_VERIFY(dialog.isNull());

        QCOMPARE(m_host->grab().toImage(), before);
        clickOn(m_host->button);
        QCOMPARE(m_host->clicks, 1);
        QCOMPARE(m_host->exits, 0);
    }

    void closeRequestWhileTheDialogFadesOutAsksAgain() {
        requestClose(m_host);
        ExitConfirmWindow* first = dialogsOf(m_host).front();
        clickOn(first->cancelButton());
        QVERIFY(first->closing());

        requestClose(m_host);
        QCOMPARE(masksOn(m_host), 1);
        QList<ExitConfirmWindow*> open = dialogsOf(m_host);
        open.removeAll(first);
        QCOMPARE(open.size(), 1);
        QVERIFY(open.front()->isVisible());
    }

    void confirmPerformsExitProgram() {
        requestClose(m_host);
        clickOn(dialogsOf(m_host).front()->confirmButton());
        QCOMPARE(m_host->exits, 1);
    }

private:
    HostWindow* m_host = nullptr;
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ExitConfirmWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "exit_confirm_window_qtest.moc"
