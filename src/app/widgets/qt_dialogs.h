#pragma once

#include "app/widgets/dialogs.h"

// The dialogs as real Qt windows.
class QtDialogs : public Dialogs {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    QString chooseFolder(QWidget* parent) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
};
