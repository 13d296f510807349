#include "app/widgets/window_host.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "app/widgets/title_bar_button.h"
#include "platform/desktop_composition.h"

// The frame as another window uses it: a small opaque dialog with only a close button.
class WindowHostTest : public QObject {
    Q_OBJECT

private slots:
    void optionsShapeTheFrame();
    void closeRequestHookDecides();
    void closingAnimationEndsInClosed();
    void skinPictureAndColour();
};

namespace {

WindowHostOptions DialogOptions() {
    WindowHostOptions options;
    options.size = QSize(359, 177);
    options.backgroundColour = QColor();
    options.backgroundAlpha = 255;
    options.titleBarButtons = TitleBarClose;
    options.showIcon = false;
    options.showTitle = false;
    return options;
}

}  // namespace

void WindowHostTest::optionsShapeTheFrame() {
    WindowHost host;
    host.attach(DialogOptions());
    QCOMPARE(host.size(), QSize(359, 177));
    QCOMPARE(host.minimumSize(), host.maximumSize());
    QVERIFY(!host.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(host.windowFlags().testFlag(Qt::FramelessWindowHint));
    const QList<TitleBarButton*> buttons = host.titleBarButtons();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->code(), int(TitleBarClose));
    QCOMPARE(buttons.first()->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(buttons.first()->geometry().right(), 359 - 1 - 4);
    QCOMPARE(host.controls().size(), 1);

    // Attaching again rebuilds the title bar rather than adding to it.
    WindowHostOptions wide = DialogOptions();
    wide.titleBarButtons = TitleBarClose | TitleBarMaximise | TitleBarMinimise;
    host.attach(wide);
    QCOMPARE(host.titleBarButtons().size(), 3);
    QVERIFY(host.titleBarButton(TitleBarMaximise));
    QVERIFY(!host.titleBarButton(TitleBarSkin));
}

void WindowHostTest::closeRequestHookDecides() {
    WindowHost host;
    host.attach(DialogOptions());
    host.show();
    int asked = 0;
    bool keep = true;
    host.setCloseRequestHook([&] {
        ++asked;
        return keep;
    });
    QSignalSpy clicked(&host, &WindowHost::controlClicked);
    QTest::mouseClick(host.titleBarButton(TitleBarClose), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(clicked.size(), 1);
    QVERIFY(host.isVisible());

    keep = false;
    QVERIFY(host.close());  // no closing animation: closed at once
    QCOMPARE(asked, 2);
    QVERIFY(!host.isVisible());
}

void WindowHostTest::closingAnimationEndsInClosed() {
    WindowHost host;
    host.attach(DialogOptions());
    host.showAnimated(7);
    host.setCloseAnimation(2);
    QVERIFY(host.isVisible());
    QSignalSpy closed(&host, &WindowHost::closed);
    QVERIFY(!host.close());  // fading out first
    QVERIFY(host.isVisible());
    QVERIFY(closed.wait(5000));
    QCOMPARE(closed.size(), 1);
    QVERIFY(!host.isVisible());
    QCOMPARE(host.windowOpacity(), 1.0);  // ready to be shown again

    // Shown and closed again, the same way.
    host.showAnimated(1);
    QVERIFY(!host.close());
    QVERIFY(closed.wait(5000));
    QCOMPARE(closed.size(), 2);
}

void WindowHostTest::skinPictureAndColour() {
    WindowHost host;
    WindowHostOptions options = DialogOptions();
    options.backgroundAlpha = 200;
    host.attach(options);
    QCOMPARE(host.testAttribute(Qt::WA_TranslucentBackground), DesktopCompositionEnabled().value_or(true));
    QCOMPARE(host.translucent(), DesktopCompositionEnabled().value_or(true));
    QPixmap picture(100, 50);
    picture.fill(QColor(10, 200, 30));
    host.setSkin(picture, QColor(200, 0, 0));
    const QImage shot = host.grab().toImage();
    QCOMPARE(shot.pixelColor(50, 25).rgb(), qRgb(10, 200, 30));  // picture over the colour
    const QColor colour = shot.pixelColor(300, 150);
    QCOMPARE(colour.alpha(), host.translucent() ? 200 : 255);  // opaque where the desktop does not compose
    QVERIFY(qAbs(colour.red() - 200) <= 1);
    QCOMPARE(host.backgroundColour(), QColor(200, 0, 0));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WindowHostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_host_test.moc"
