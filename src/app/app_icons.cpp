#include "app/app_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A rising bar chart on a rounded tile: the window collects market data.
QPixmap DrawChartTile(int size, const QColor& tile, const QColor& bars) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0.5 * s, 0.5 * s, 15 * s, 15 * s), 3 * s, 3 * s);
    p.setBrush(bars);
    const qreal heights[] = {4, 7, 5, 10};
    for (int i = 0; i < 4; ++i) {
        const qreal h = heights[i] * s;
        p.drawRect(QRectF((3 + 2.7 * i) * s, 13 * s - h, 1.9 * s, h));
    }
    return pixmap;
}

}  // namespace

QIcon WindowIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(DrawChartTile(size, QColor(0xC8, 0x32, 0x32), QColor(0xF4, 0xF4, 0xF4)));
    }
    return icon;
}

QPixmap MinimisedTrayPicture() {
    return DrawChartTile(16, QColor(0x30, 0x78, 0xC8), QColor(0xF4, 0xF4, 0xF4));
}
