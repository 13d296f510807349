#include "mask/window_mask.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "mask/comet_mask.h"

namespace {

// The masks in the order put up; an entry turns null when its mask goes with its window.
std::vector<QPointer<CometMask>>& maskList() {
    static std::vector<QPointer<CometMask>> list;
    return list;
}

void pruneMaskList() {
    std::erase_if(maskList(), [](const QPointer<CometMask>& mask) { return mask.isNull(); });
}

QImage takePicture(QWidget* window, QColor colour, int alpha) {
    QImage picture = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (alpha > 0) {
        const qreal ratio = picture.devicePixelRatio();
        picture.setDevicePixelRatio(1);
        QPainter painter(&picture);
        // Atop keeps the transparent parts of a translucent window transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor layer = QColor::fromRgb(colour.rgb());
        layer.setAlpha(alpha);
        painter.fillRect(picture.rect(), layer);
        painter.end();
        picture.setDevicePixelRatio(ratio);
    }
    return picture;
}

}  // namespace

CometMask* PutMask(QWidget* window, QColor colour, int alpha) {
    if (window == nullptr) return nullptr;
    alpha = std::clamp(alpha, 0, 255);

    for (CometMask* old : window->findChildren<CometMask*>(QString(), Qt::FindDirectChildrenOnly)) delete old;

    auto* mask = new CometMask(window, takePicture(window, colour, alpha));
    pruneMaskList();
    maskList().emplace_back(mask);
    return mask;
}

void RemoveAllMasks() {
    std::vector<QPointer<CometMask>> masks;
    masks.swap(maskList());
    for (const QPointer<CometMask>& mask : masks) {
        delete mask.data();  // null for a mask gone with its window
    }
}

std::vector<CometMask*> StandingMasks() {
    pruneMaskList();
    std::vector<CometMask*> masks;
    for (const QPointer<CometMask>& mask : maskList()) masks.push_back(mask.data());
    return masks;
}
