#include "app/widgets/title_bar_button.h"

#include <QPainter>
#include <QPainterPath>

#include "app/widgets/title_bar_code.h"

TitleBarButton::TitleBarButton(int code, QWidget* parent) : QAbstractButton(parent), m_code(code) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void TitleBarButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TitleBarButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.fillRect(rect(), m_code == TitleBarClose ? QColor(0xC0, 0x30, 0x30, 230) : QColor(255, 255, 255, 70));
    } else if (m_hovered) {
        p.fillRect(rect(), m_code == TitleBarClose ? QColor(0xE0, 0x40, 0x40, 200) : QColor(255, 255, 255, 40));
    }
    QPen pen(QColor(0xEC, 0xEC, 0xEC), 1.4);
    p.setPen(pen);
    const QPointF c = QRectF(rect()).center();
    switch (m_code) {
        case TitleBarClose:
            p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
            p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
            break;
        case TitleBarMinimise:
            p.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5));
            break;
        case TitleBarMaximise:
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
            break;
        case TitleBarSkin: {
            // a shirt: the skin of the window
            QPainterPath shirt;
            shirt.moveTo(c + QPointF(-2.5, -5));
            shirt.lineTo(c + QPointF(-7, -2.5));
            shirt.lineTo(c + QPointF(-5, 0.5));
            shirt.lineTo(c + QPointF(-3.5, -0.5));
            shirt.lineTo(c + QPointF(-3.5, 5.5));
            shirt.lineTo(c + QPointF(3.5, 5.5));
            shirt.lineTo(c + QPointF(3.5, -0.5));
            shirt.lineTo(c + QPointF(5, 0.5));
            shirt.lineTo(c + QPointF(7, -2.5));
            shirt.lineTo(c + QPointF(2.5, -5));
            shirt.quadTo(c + QPointF(0, -2.5), c + QPointF(-2.5, -5));
            p.drawPath(shirt);
            break;
        }
        case TitleBarSettings:
            for (int i = -1; i <= 1; ++i) {
                p.drawLine(c + QPointF(-5, 4.0 * i), c + QPointF(5, 4.0 * i));
            }
            break;
        default:
            break;
    }
}
