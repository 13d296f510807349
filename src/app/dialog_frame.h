#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame the evening's dialogs share: the name tests find it by, the title (also what a screen
// reader says), a minimum width (0: none) and the column their rows go into.
QVBoxLayout* FrameDialog(QDialog& dialog, const QString& name, const QString& title, int minimumWidth = 0);

// A push button with the name tests find it by; a screen reader says its caption.
QPushButton* DialogButton(QWidget* parent, const QString& caption, const char* name);
