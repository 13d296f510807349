#include "app/exit_confirm_window.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <utility>

#include "app/widgets/argb.h"
#include "mask/window_mask.h"

namespace {

const QString kHeading = QStringLiteral("提示信息：");
const QString kQuestion = QStringLiteral("您确定要退出程序吗？");
constexpr int kMaskAlpha = 150;
constexpr int kOpeningAnimation = 7;
constexpr int kClosingAnimation = 2;

QPushButton* makeButton(QWidget* parent, const QString& name, int x, int y, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, 70, 25);
    button->setFocusPolicy(Qt::TabFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, ArgbColour(MakeArgb(0x606060)));
    button->setPalette(palette);
    return button;
}

}  // namespace

ExitConfirmWindow* ExitConfirmWindow::askOver(QWidget* mainWindow, std::function<void()> exitProgram) {
    for (auto* open : mainWindow->findChildren<ExitConfirmWindow*>(Qt::FindDirectChildrenOnly)) {
        if (!open->closing()) {
            // A second close request brings the question back instead of asking twice.
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    PutMask(mainWindow, QColor(0, 0, 0), kMaskAlpha);
    auto* dialog = new ExitConfirmWindow(mainWindow, std::move(exitProgram));
    dialog->showAnimated(kOpeningAnimation);
    dialog->activateWindow();
    return dialog;
}

ExitConfirmWindow::ExitConfirmWindow(QWidget* owner, std::function<void()> exitProgram)
    : WindowHost(owner), m_exitProgram(std::move(exitProgram)) {
    // Owned by the main window (it goes with it), never modal, always on top.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());

    WindowHostOptions frame;
    frame.size = kSize;
    frame.backgroundPicture = backgroundPicture(kSize, owner->devicePixelRatioF());
    frame.backgroundColour = QColor();
    frame.backgroundAlpha = 255;
    frame.titleBarButtons = TitleBarClose;
    frame.showIcon = false;
    frame.showTitle = false;
    frame.resizable = false;
    attach(frame);

    m_confirmButton = makeButton(this, QStringLiteral("ConfirmExitButton"), 80, 125, QStringLiteral("确 定"));
    connect(m_confirmButton, &QPushButton::clicked, this, [this] {
        if (m_exitProgram) {
            m_exitProgram();
        } else {
            QCoreApplication::exit(0);
        }
    });
    m_cancelButton = makeButton(this, QStringLiteral("CancelExitButton"), 202, 125, QStringLiteral("取 消"));
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);

    // Every way of closing the dialog is a cancel: the masks go at once, the dialog after its animation.
    setCloseRequestHook([this] {
        m_closing = true;
        RemoveAllMasks();
        return false;
    });
    setCloseAnimation(kClosingAnimation);

    const QRect over = owner->frameGeometry();
    move(over.center() - QPoint(kSize.width() / 2, kSize.height() / 2));
}

QPixmap ExitConfirmWindow::backgroundPicture(QSize size, qreal pixelRatio) {
    // Device pixels; the painter below still works in the dialog's own coordinates.
    QPixmap picture((QSizeF(size) * pixelRatio).toSize());
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A band as dark as the main window's frame keeps the frame's light close glyph readable.
    p.fillRect(QRect(0, 0, size.width(), kTitleBarHeight), QColor(0x80, 0x80, 0x80));
    QFont heading = p.font();
    heading.setPixelSize(13);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(QColor(0xF4, 0xF4, 0xF4));
    p.drawText(QRect(12, 0, size.width() / 2, kTitleBarHeight), Qt::AlignLeft | Qt::AlignVCenter, kHeading);
    p.setPen(QPen(QColor(0xB4, 0xB4, 0xB4), 1));
    p.drawLine(QPointF(0, kTitleBarHeight + 0.5), QPointF(size.width(), kTitleBarHeight + 0.5));

    const QRectF sign(62, 56, 40, 40);
    QPainterPath rounded;
    rounded.addRoundedRect(sign, 7, 7);
    p.fillPath(rounded, QColor(0x9A, 0x9A, 0x9A));
    QFont mark = p.font();
    mark.setPixelSize(28);
    mark.setBold(true);
    p.setFont(mark);
    p.setPen(Qt::white);
    p.drawText(sign, Qt::AlignCenter, QStringLiteral("?"));

    QFont question = p.font();
    question.setPixelSize(15);
    question.setBold(false);
    p.setFont(question);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRectF(118, sign.top(), size.width() - 128, sign.height()), Qt::AlignLeft | Qt::AlignVCenter, kQuestion);

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0xB4, 0xB4, 0xB4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return picture;
}
