#include "app/widgets/argb.h"

std::uint32_t MakeArgb(std::uint32_t rgb, int alpha) {
    if (alpha < 0 || alpha >= 255) {
        alpha = 254;
    }
    return (static_cast<std::uint32_t>(alpha) << 24) | (rgb & 0xFFFFFFu);
}

QColor ArgbColour(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}
