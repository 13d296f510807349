#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <functional>

#include "app/widgets/title_bar_code.h"

class QPropertyAnimation;
class TitleBarButton;

// The kind of a control on a frame: 1 for a title-bar button, 0 for every other control.
int ControlKind(const QWidget* control);

// The tooltip a title-bar button gets by its code ("关闭", "最小化", ...); empty for other codes.
QString TitleBarButtonHint(int code);

// How a frame looks and behaves (WindowHost.Attach).
struct WindowHostOptions {
    QSize size{800, 455};
    QPixmap backgroundPicture;                  // drawn at the top-left over the colour; null: none
    QColor backgroundColour{0x80, 0x80, 0x80};  // invalid: no colour
    int backgroundAlpha = 250;                  // below 255 the window is translucent
    int titleBarButtons = TitleBarClose | TitleBarMinimise;
    bool showIcon = true;   // the window icon at the left of the title bar
    bool showTitle = true;  // the window title beside it
    bool resizable = false;
    bool movable = true;  // dragged by any spot that holds no control
};

// A frameless top-level window that draws its own background and title bar, is moved by
// dragging, and fades in and out. Controls are plain child widgets placed on it.
class WindowHost : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitleBarHeight = 30;

    explicit WindowHost(QWidget* parent = nullptr);
    ~WindowHost() override;

    // Applies the frame settings; call once, before the window is first shown.
    void attach(const WindowHostOptions& options);

    // New background picture (may be null) and colour; the colour keeps the frame's alpha.
    void setSkin(const QPixmap& picture, const QColor& colour);
    QColor backgroundColour() const { return m_options.backgroundColour; }
    int backgroundAlpha() const { return m_options.backgroundAlpha; }
    // Whether the window is drawn translucent: only below alpha 255 and where the desktop composes.
    bool translucent() const { return m_translucent; }

    // Opening animation: 0 none, 7 fade in while dropping into place, any other a fade in.
    void showAnimated(int style);
    // Closing animation played when a close request is not consumed: 0 none, any other a fade out.
    void setCloseAnimation(int style);

    // Runs before the frame acts on a close request (title-bar close, Alt+F4, close());
    // returning true consumes the request and the window stays.
    void setCloseRequestHook(std::function<bool()> hook);

    // The window's controls, title-bar buttons included (WindowHost.Controls).
    QList<QWidget*> controls() const;
    QList<TitleBarButton*> titleBarButtons() const;
    TitleBarButton* titleBarButton(int code) const;

signals:
    // Every click of a title-bar button, after the frame's own action for it.
    void controlClicked(QWidget* control);
    // The minimised, maximised or normal state changed (also a minimise by the system).
    void windowStateChanged(Qt::WindowStates state);
    // The window has closed for good (after its closing animation).
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildTitleBar();
    void onTitleBarButton(TitleBarButton* button);

    WindowHostOptions m_options;
    std::function<bool()> m_closeRequestHook;
    int m_closeAnimation = 0;
    bool m_closeAnimationDone = false;
    bool m_translucent = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QPropertyAnimation* m_animation = nullptr;
};
