#pragma once

#include <QString>
#include <QWidget>
#include <vector>

// The holder count of each report period as a small line chart, painted by the window itself.
class HolderCountChart : public QWidget {
    Q_OBJECT

public:
    struct Point {
        QString label;  // the period, "2026-09-30"
        double holders = 0;
    };

    explicit HolderCountChart(QWidget* parent);

    void setPoints(std::vector<Point> points);
    const std::vector<Point>& points() const { return m_points; }
    QSize sizeHint() const override { return {600, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Point> m_points;
};
