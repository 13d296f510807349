#include "mask/comet_mask.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>

CometMask::CometMask(QWidget* window, QImage picture) : QWidget(window), m_picture(std::move(picture)) {
    setObjectName(QStringLiteral("CometMask"));
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    // The mask never takes the keyboard: a control losing focus changes how it looks (a line edit
    // drops its selection), and the window must come back exactly as it was. Keys meant for the
    // window are swallowed on their way instead, by an application filter that lives with the mask.
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    qApp->installEventFilter(this);
    raise();
    show();
}

CometMask::~CometMask() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool CometMask::isInMaskedWindow(QObject* object) const {
    if (!object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    QWidget* window = parentWidget();
    // isAncestorOf stops at window boundaries, so dialogs owned by the window stay usable.
    return widget == window || window->isAncestorOf(widget);
}

bool CometMask::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
    }
}

bool CometMask::eventFilter(QObject* watched, QEvent* event) {
    QWidget* window = parentWidget();
    switch (event->type()) {
        case QEvent::Resize:
            if (watched == window) setGeometry(window->rect());
            break;
        case QEvent::ChildAdded:
            // A control created while the mask stands would otherwise be stacked above it.
            if (watched == window && static_cast<QChildEvent*>(event)->child() != this) raise();
            break;
        case QEvent::ZOrderChange:
            // So would a control raised while the mask stands (the progress labels at the start of a run).
            if (watched != this && watched->isWidgetType() && static_cast<QWidget*>(watched)->parentWidget() == window)
                raise();
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            if (!isInMaskedWindow(watched)) break;
            auto* key = static_cast<QKeyEvent*>(event);
            // Alt+F4 stays a close request of the window.
            if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::AltModifier) break;
            event->accept();  // an accepted override also keeps the window's shortcuts from firing
            return true;
        }
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
            if (watched != this && isInMaskedWindow(watched)) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CometMask::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Black where the window has grown past the picture, as behind every mask.
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), m_picture);
}

void CometMask::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void CometMask::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void CometMask::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void CometMask::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void CometMask::wheelEvent(QWheelEvent* event) {
    event->accept();
}
void CometMask::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}
