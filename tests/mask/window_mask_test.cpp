#include "mask/window_mask.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include "mask/comet_mask.h"

namespace {

const QColor kBackground(200, 120, 40);
const QPoint kBarePoint(10, 100);  // a spot of the window that holds no control

// A window with a button and a line edit that counts the presses reaching the window itself
// (a frameless window starts a drag-move from such a press).
class TestWindow : public QWidget {
public:
    TestWindow() {
        resize(240, 130);
        setBackground(kBackground);
        button = new QPushButton(QStringLiteral("开 始"), this);
        button->setGeometry(20, 20, 80, 30);
        QObject::connect(button, &QPushButton::clicked, button, [this] { ++clicks; });
        edit = new QLineEdit(QStringLiteral("000001"), this);
        edit->setGeometry(120, 20, 100, 24);
    }

    void setBackground(QColor colour) {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
        setAutoFillBackground(true);
    }

    QPushButton* button = nullptr;
    QLineEdit* edit = nullptr;
    int clicks = 0;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

QColor pixelAt(const QImage& image, QPoint point) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(qRound(point.x() * ratio), qRound(point.y() * ratio)));
}

QColor onScreen(QWidget* window, QPoint point) {
    return pixelAt(window->grab().toImage(), point);
}

bool near(QColor actual, QColor expected) {
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2 &&
           qAbs(actual.blue() - expected.blue()) <= 2;
}

QByteArray describe(QColor c) {
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toUtf8();
}

// Clicks through the platform window, so the click lands on whatever widget lies at `point`.
void clickAt(QWidget* window, QPoint point) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

int masksOn(QWidget* window) {
    return static_cast<int>(window->findChildren<CometMask*>(QString(), Qt::FindDirectChildrenOnly).size());
}

}  // namespace

class WindowMaskTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_window = new TestWindow;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup() {
        RemoveAllMasks();
        delete m_window;
    }

    void showsFrozenDarkenedPicture_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("alpha");  // -1: not given
        QTest::addColumn<QColor>("expected");
        const auto blend = [](int channel, int over, int alpha) {
            return qRound((channel * (255 - alpha) + over * alpha) / 255.0);
        };
        QTest::newRow("black, alpha not given")
            << QColor(Qt::black) << -1 << QColor(blend(200, 0, 150), blend(120, 0, 150), blend(40, 0, 150));
        QTest::newRow("alpha 0 leaves the picture") << QColor(Qt::black) << 0 << kBackground;
        QTest::newRow("below 0 counts as 0") << QColor(Qt::black) << -40 << kBackground;
        QTest::newRow("above 255 counts as 255") << QColor(Qt::black) << 400 << QColor(Qt::black);
        QTest::newRow("another colour") << QColor(Qt::white) << 150
                                        << QColor(blend(200, 255, 150), blend(120, 255, 150), blend(40, 255, 150));
    }

    void showsFrozenDarkenedPicture() {
        QFETCH(QColor, colour);
        QFETCH(int, alpha);
        QFETCH(QColor, expected);

        CometMask* mask = alpha == -1 ? PutMask(m_window, colour) : PutMask(m_window, colour, alpha);
        QVERIFY(mask != nullptr);
        QCOMPARE(mask->geometry(), m_window->rect());
        QCOMPARE(m_window->childAt(m_window->button->geometry().center()), mask);
        QVERIFY2(near(pixelAt(mask->picture(), kBarePoint), expected), describe(pixelAt(mask->picture(), kBarePoint)));
        QVERIFY2(near(onScreen(m_window, kBarePoint), expected), describe(onScreen(m_window, kBarePoint)));

        // Changes beneath do not show through.
        m_window->setBackground(Qt::blue);
        m_window->button->hide();
        QVERIFY2(near(onScreen(m_window, kBarePoint), expected), describe(onScreen(m_window, kBarePoint)));
    }

    void swallowsInputMeantForTheWindow() {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->edit->setFocus();
        m_window->edit->setSelection(0, 3);
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), m_window);
        int shortcuts = 0;
        connect(shortcut, &QShortcut::activated, this, [&shortcuts] { ++shortcuts; });

        PutMask(m_window);
        clickAt(m_window, m_window->button->geometry().center());
        clickAt(m_window, kBarePoint);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_X);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(m_window->clicks, 0);
        QCOMPARE(m_window->presses, 0);
        QCOMPARE(shortcuts, 0);
        QCOMPARE(m_window->edit->text(), QStringLiteral("000001"));

        RemoveAllMasks();
        QCOMPARE(masksOn(m_window), 0);
        QCOMPARE(QApplication::focusWidget(), m_window->edit);
        QCOMPARE(m_window->edit->selectedText(), QStringLiteral("000"));
        clickAt(m_window, m_window->button->geometry().center());
        clickAt(m_window, kBarePoint);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(m_window->clicks, 1);
        QCOMPARE(m_window->presses, 1);
        QCOMPARE(shortcuts, 1);
    }

    void controlsAddedOrRaisedLaterStayBeneath() {
        PutMask(m_window);
        auto* late = new QPushButton(QStringLiteral("导 出"), m_window);
        late->setGeometry(20, 70, 80, 30);
        late->show();
        int lateClicks = 0;
        connect(late, &QPushButton::clicked, this, [&lateClicks] { ++lateClicks; });
        clickAt(m_window, late->geometry().center());
        QCOMPARE(lateClicks, 0);

        m_window->button->raise();
        clickAt(m_window, m_window->button->geometry().center());
        QCOMPARE(m_window->clicks, 0);
    }

    void followsTheWindowSize() {
        CometMask* mask = PutMask(m_window);
        m_window->resize(300, 200);
        QCOMPARE(mask->geometry(), m_window->rect());
        // Beyond the picture the mask is black; the controls there are still covered.
        QVERIFY(near(onScreen(m_window, QPoint(280, 180)), Qt::black));
        QCOMPARE(m_window->childAt(QPoint(280, 180)), mask);
    }

    void secondMaskReplacesFirstAndOneRemovalClearsAll() {
        QCOMPARE(PutMask(nullptr), nullptr);
        QVERIFY(StandingMasks().empty());

        QPointer<CometMask> first = PutMask(m_window);
        const QColor darkenedOnce = pixelAt(first->picture(), kBarePoint);
        CometMask* second = PutMask(m_window);
        QVERIFY(first.isNull());
        QCOMPARE(masksOn(m_window), 1);
        // The replacing picture is taken without the old mask: darkened once, not twice.
        QVERIFY(near(pixelAt(second->picture(), kBarePoint), darkenedOnce));

        TestWindow other;
        other.show();
        CometMask* third = PutMask(&other);
        QCOMPARE(StandingMasks(), (std::vector<CometMask*>{second, third}));

        RemoveAllMasks();
        QCOMPARE(masksOn(m_window), 0);
        QCOMPARE(masksOn(&other), 0);
        QVERIFY(StandingMasks().empty());
        RemoveAllMasks();  // an empty list: nothing happens
        QVERIFY(near(onScreen(m_window, kBarePoint), kBackground));
    }

    void goesWithItsWindow() {
        auto* doomed = new TestWindow;
        doomed->show();
        QPointer<CometMask> mask = PutMask(doomed);
        CometMask* kept = PutMask(m_window);
        delete doomed;
        QVERIFY(mask.isNull());
        QCOMPARE(StandingMasks(), std::vector<CometMask*>{kept});
        RemoveAllMasks();
        QVERIFY(StandingMasks().empty());
    }

private:
    TestWindow* m_window = nullptr;
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowMaskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_mask_test.moc"
