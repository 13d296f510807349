#include "app/widgets/window_host.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>

#include "app/widgets/title_bar_button.h"
#include "platform/desktop_composition.h"

namespace {

constexpr int kAnimationMs = 180;
// Title-bar buttons from the right edge inwards.
constexpr int kButtonOrder[] = {TitleBarClose, TitleBarMaximise, TitleBarMinimise, TitleBarSkin, TitleBarSettings};

}  // namespace

int ControlKind(const QWidget* control) {
    return qobject_cast<const TitleBarButton*>(control) ? 1 : 0;
}

QString TitleBarButtonHint(int code) {
    switch (code) {
        case TitleBarClose:
            return QStringLiteral("关闭");
        case TitleBarMaximise:
            return QStringLiteral("最大化");
        case TitleBarMinimise:
            return QStringLiteral("最小化");
        case TitleBarSkin:
            return QStringLiteral("皮肤颜色");
        case TitleBarSettings:
            return QStringLiteral("系统设置");
        default:
            return {};
    }
}

WindowHost::WindowHost(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

WindowHost::~WindowHost() = default;

void WindowHost::attach(const WindowHostOptions& options) {
    m_options = options;
    m_options.backgroundAlpha = qBound(0, m_options.backgroundAlpha, 255);
    setWindowFlag(Qt::FramelessWindowHint, true);
    // Without desktop composition a translucent window shows black: draw it opaque there.
    m_translucent = m_options.backgroundAlpha < 255 && DesktopCompositionEnabled().value_or(true);
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    if (m_options.resizable) {
        resize(m_options.size);
    } else {
        setFixedSize(m_options.size);
    }
    buildTitleBar();
    update();
}

void WindowHost::buildTitleBar() {
    for (TitleBarButton* old : titleBarButtons()) {
        delete old;
    }
    int x = width() - 4;
    for (int code : kButtonOrder) {
        if ((m_options.titleBarButtons & code) == 0) {
            continue;
        }
        auto* button = new TitleBarButton(code, this);
        x -= TitleBarButton::kWidth;
        button->move(x, 2);
        button->setToolTip(TitleBarButtonHint(code));
        connect(button, &QAbstractButton::clicked, this, [this, button] { onTitleBarButton(button); });
        button->show();
    }
}

void WindowHost::onTitleBarButton(TitleBarButton* button) {
    switch (button->code()) {
        case TitleBarClose:
            close();
            break;
        case TitleBarMinimise:
            setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
            break;
        case TitleBarMaximise:
            setWindowState(windowState() ^ Qt::WindowMaximized);
            break;
        default:
            break;
    }
    emit controlClicked(button);
}

void WindowHost::setSkin(const QPixmap& picture, const QColor& colour) {
    m_options.backgroundPicture = picture;
    m_options.backgroundColour = colour;
    update();
}

void WindowHost::showAnimated(int style) {
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    if (style == 0) {
        setWindowOpacity(1.0);
        show();
        return;
    }
    setWindowOpacity(0.0);
    show();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kAnimationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    m_animation = fade;
    if (style == 7) {
        auto* drop = new QPropertyAnimation(this, "pos", fade);
        drop->setDuration(kAnimationMs);
        drop->setStartValue(pos() - QPoint(0, 12));
        drop->setEndValue(pos());
        drop->setEasingCurve(QEasingCurve::OutCubic);
        drop->start(QAbstractAnimation::DeleteWhenStopped);
    }
    fade->start();
}

void WindowHost::setCloseAnimation(int style) {
    m_closeAnimation = style;
}

void WindowHost::setCloseRequestHook(std::function<bool()> hook) {
    m_closeRequestHook = std::move(hook);
}

QList<QWidget*> WindowHost::controls() const {
    QList<QWidget*> controls;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Popups and dialogs the window owns are windows of their own, not controls on it.
        if (!child->isWindow()) {
            controls.append(child);
        }
    }
    return controls;
}

QList<TitleBarButton*> WindowHost::titleBarButtons() const {
    return findChildren<TitleBarButton*>(Qt::FindDirectChildrenOnly);
}

TitleBarButton* WindowHost::titleBarButton(int code) const {
    for (TitleBarButton* button : titleBarButtons()) {
        if (button->code() == code) {
            return button;
        }
    }
    return nullptr;
}

void WindowHost::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_options.backgroundColour.isValid()) {
        QColor colour = m_options.backgroundColour;
        colour.setAlpha(m_translucent ? m_options.backgroundAlpha : 255);
        p.fillRect(rect(), colour);
    } else {
        p.fillRect(rect(), m_translucent ? QColor(Qt::transparent) : palette().color(QPalette::Window));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_options.backgroundPicture.isNull()) {
        p.drawPixmap(0, 0, m_options.backgroundPicture);
    }
    int x = 8;
    if (m_options.showIcon && !windowIcon().isNull()) {
        windowIcon().paint(&p, QRect(x, (kTitleBarHeight - 16) / 2, 16, 16));
        x += 22;
    }
    if (m_options.showTitle && !windowTitle().isEmpty()) {
        p.setPen(QColor(0xEC, 0xEC, 0xEC));
        p.drawText(QRect(x, 0, width() / 2, kTitleBarHeight), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    }
}

void WindowHost::closeEvent(QCloseEvent* event) {
    if (m_closeAnimationDone) {
        m_closeAnimationDone = false;
        event->accept();
        emit closed();
        return;
    }
    if (m_closeRequestHook && m_closeRequestHook()) {
        event->ignore();
        return;
    }
    if (m_closeAnimation == 0 || !isVisible()) {
        event->accept();
        emit closed();
        return;
    }
    // Keep the window until it has faded out, then close it for good.
    event->ignore();
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kAnimationMs);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    m_animation = fade;
    connect(fade, &QPropertyAnimation::finished, this, [this, fade] {
        m_closeAnimationDone = true;
        fade->deleteLater();
        if (m_animation == fade) {
            m_animation = nullptr;
        }
        close();
        setWindowOpacity(1.0);
    });
    fade->start();
}

void WindowHost::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        emit windowStateChanged(windowState());
    }
}

void WindowHost::mousePressEvent(QMouseEvent* event) {
    if (!m_options.movable || event->button() != Qt::LeftButton || childAt(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (windowHandle() && windowHandle()->startSystemMove()) {
        return;
    }
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void WindowHost::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void WindowHost::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
