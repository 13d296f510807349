#pragma once

#include <QImage>
#include <QWidget>

// A child widget over the whole of its window that shows a frozen, darkened picture of the window
// and swallows the window's mouse and keyboard input while it stands.
class CometMask : public QWidget {
    Q_OBJECT

public:
    // `picture` is the finished picture (snapshot with the colour already blended over it).
    CometMask(QWidget* window, QImage picture);
    ~CometMask() override;

    const QImage& picture() const { return m_picture; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool isInMaskedWindow(QObject* object) const;

    QImage m_picture;
};
