#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/widgets/dialogs.h"

// Answers the window's dialogs without showing anything: records each message, and answers
// the folder chooser with a preset folder (empty: cancelled) and a question with a preset answer.
class RecordingDialogs : public Dialogs {
public:
    void showMessage(QWidget*, const QString& text) override { messages.append(text); }
    QString chooseFolder(QWidget*) override {
        ++folderRequests;
        return folder;
    }

    bool askYesNo(QWidget*, const QString& text) override {
        questions.append(text);
        if (beforeAnswer) beforeAnswer();
        return answerYes;
    }

    QStringList messages;
    QStringList questions;
    bool answerYes = false;
    std::function<void()> beforeAnswer;  // what the user does before answering (closes TDX)
    QString folder;
    int folderRequests = 0;
};
