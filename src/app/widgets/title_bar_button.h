#pragma once

#include <QAbstractButton>

// One button of a frame's title bar, drawn as a light glyph on the frame's background.
class TitleBarButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 30;
    static constexpr int kHeight = 26;

    TitleBarButton(int code, QWidget* parent);
    int code() const { return m_code; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_code;
    bool m_hovered = false;
};
