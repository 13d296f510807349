#pragma once

class QApplication;

// The look every window of the program shares: one widget style, and a font that can show
// the Chinese captions (WenQuanYi Zen Hei where the desktop's own font cannot).
void ApplyApplicationLook(QApplication& app);
