#pragma once

#include <QColor>
#include <cstdint>

// An RGB value (0xRRGGBB) and an alpha as the kit's ARGB colour. The kit never takes a fully
// opaque 255: that, or no alpha at all, becomes 254.
std::uint32_t MakeArgb(std::uint32_t rgb, int alpha = 255);

// The ARGB value as a Qt colour.
QColor ArgbColour(std::uint32_t argb);
