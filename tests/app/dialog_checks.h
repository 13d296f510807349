#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

// The controls of `dialog` that an assistive tool would not find by name (no accessible name).
inline QStringList ControlsWithoutNames(QWidget* dialog) {
    QStringList missing;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
                             qobject_cast<QAbstractItemView*>(widget);
        // A spin box's own line edit is part of it, named by it.
        if (control && qobject_cast<QLineEdit*>(widget) && qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        if (control && widget->accessibleName().isEmpty())
            missing.append(QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" ") +
                           widget->objectName());
    }
    return missing;
}
