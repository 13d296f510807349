#pragma once

#include <QColor>
#include <vector>

class CometMask;
class QWidget;

// Puts a mask over the whole of `window`: a picture of the window as it is now, with `colour`
// (its RGB; black in this program) blended over it at `alpha` (clamped to 0..255), taking all input
// meant for the window. A mask already on `window` is replaced. Returns the mask, or nullptr when
// there is no window. The mask goes when RemoveAllMasks runs or when its window is destroyed.
CometMask* PutMask(QWidget* window, QColor colour = QColor(0, 0, 0), int alpha = 150);

// Takes down every mask put up, in the order put up; the list of masks is empty afterwards.
void RemoveAllMasks();

// The masks still standing, in the order put up.
std::vector<CometMask*> StandingMasks();
