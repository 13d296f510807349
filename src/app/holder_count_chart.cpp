#include "app/holder_count_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

HolderCountChart::HolderCountChart(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(140);
}

void HolderCountChart::setPoints(std::vector<Point> points) {
    m_points = std::move(points);
    update();
}

void HolderCountChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x60, 0x60, 0x60));
    painter.setPen(QColor(0xEC, 0xEC, 0xEC));
    if (m_points.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("没有股东户数记录"));
        return;
    }
    const QFontMetrics metrics(font());
    const int margin = metrics.height();
    const QRect plot = rect().adjusted(margin * 4, margin, -margin, -margin * 2);
    const auto [low, high] = std::minmax_element(m_points.begin(), m_points.end(),
                                                 [](const Point& a, const Point& b) { return a.holders < b.holders; });
    const double bottom = low->holders;
    const double span = std::max(high->holders - bottom, 1.0);
    const auto at = [&](size_t i) {
        const double x = m_points.size() == 1 ? plot.center().x()
                                              : plot.left() + plot.width() * static_cast<double>(i) /
                                                                  static_cast<double>(m_points.size() - 1);
        const double y = plot.bottom() - plot.height() * (m_points[i].holders - bottom) / span;
        return QPointF(x, y);
    };
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.setPen(QColor(0xEC, 0xEC, 0xEC));
    // The axis labels keep clear of the first period's dot.
    painter.drawText(QRect(0, plot.top() - margin / 2, plot.left() - 8, margin), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(high->holders, 'f', 0));
    painter.drawText(QRect(0, plot.bottom() - margin / 2, plot.left() - 8, margin), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(bottom, 'f', 0));
    QPainterPath line;
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (i == 0) {
            line.moveTo(at(i));
        } else {
            line.lineTo(at(i));
        }
    }
    painter.setPen(QPen(QColor(0xFF, 0xA0, 0x40), 2));
    painter.drawPath(line);
    painter.setPen(QColor(0xEC, 0xEC, 0xEC));
    for (size_t i = 0; i < m_points.size(); ++i) {
        const QPointF point = at(i);
        painter.drawEllipse(point, 3, 3);
        // The first and the last period are named under the axis; the others would crowd it.
        if (i == 0 || i + 1 == m_points.size()) {
            const int width = metrics.horizontalAdvance(m_points[i].label);
            painter.drawText(QPointF(std::clamp(point.x() - width / 2.0, 0.0, double(this->width() - width)),
                                     plot.bottom() + margin * 1.5),
                             m_points[i].label);
        }
    }
}
