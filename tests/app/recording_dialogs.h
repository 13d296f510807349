#pragma once

#include <QString>
#include <QStringList>

#include "app/widgets/dialogs.h"

// Answers the window's dialogs without showing anything: records each message, and answers
// the folder chooser with a preset folder (empty: cancelled).
class RecordingDialogs : public Dialogs {
public:
    void showMessage(QWidget*, const QString& text) override { messages.append(text); }
    QString chooseFolder(QWidget*) override {
        ++folderRequests;
        return folder;
    }

    QStringList messages;
    QString folder;
    int folderRequests = 0;
};
