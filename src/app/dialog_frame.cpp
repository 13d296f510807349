#include "app/dialog_frame.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* FrameDialog(QDialog& dialog, const QString& name, const QString& title, int minimumWidth) {
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    dialog.setAccessibleName(dialog.windowTitle());
    if (minimumWidth > 0) dialog.setMinimumWidth(minimumWidth);
    return new QVBoxLayout(&dialog);
}

QPushButton* DialogButton(QWidget* parent, const QString& caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAccessibleName(caption);
    return button;
}
