#pragma once

#include <QString>

class QWidget;

// The modal questions the program asks the user. The window takes them as an interface so
// that tests can answer without showing anything.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // An information box titled "提示：" with one button "确认"; returns when it is closed.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // A folder chooser titled "请选择保存目录"; the chosen folder, or empty when cancelled.
    virtual QString chooseFolder(QWidget* parent) = 0;
    // A question titled "提示：" with the buttons "是" and "否"; true for "是".
    virtual bool askYesNo(QWidget* parent, const QString& text) = 0;
};
