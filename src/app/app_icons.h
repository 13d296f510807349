#pragma once

#include <QIcon>
#include <QPixmap>

// The window's icon (also the main tray icon's picture), drawn by the program.
QIcon WindowIcon();

// The 16 × 16 picture of the tray icon that stands for the minimised window.
QPixmap MinimisedTrayPicture();
