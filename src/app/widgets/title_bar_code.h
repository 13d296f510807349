#pragma once

// The buttons a frame's title bar can carry; a frame takes them or'ed together.
enum TitleBarButtonCode : int {
    TitleBarClose = 4,
    TitleBarMaximise = 8,
    TitleBarMinimise = 16,
    TitleBarSkin = 64,
    TitleBarSettings = 256,
};
