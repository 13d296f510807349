#include "app/widgets/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

void QtDialogs::showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示："), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("确认"), QMessageBox::AcceptRole);
    box.exec();
}

QString QtDialogs::chooseFolder(QWidget* parent) {
    const QString folder =
        QFileDialog::getExistingDirectory(parent, QStringLiteral("请选择保存目录"), QDir::homePath(),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    return QDir::toNativeSeparators(folder);
}

bool QtDialogs::askYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示："), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}
