#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>

#include "platform/evening_task.h"

class Dialogs;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class WindowSettings;

// 「每晚自动更新…」: creates, shows and removes the evening run on the system's scheduler
// (haldrun-cli run --category all --tdx --log on weekdays at a time the user picks), and shows
// what the last run in the store did, as `status` prints it.
class EveningTaskDialog : public QDialog {
    Q_OBJECT

public:
    EveningTaskDialog(const WindowSettings& settings, Dialogs& dialogs, Scheduler scheduler,
                      std::function<QDateTime()> now, QWidget* parent = nullptr);

    QLabel* stateLabel() const { return m_state; }
    QLabel* nextRunLabel() const { return m_nextRun; }
    QTimeEdit* timeEdit() const { return m_time; }
    QLineEdit* commandField() const { return m_command; }
    QPlainTextEdit* lastRunText() const { return m_lastRun; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* removeButton() const { return m_remove; }

    // What the scheduler is asked to start.
    EveningCommand command() const;
    bool create();
    bool remove();
    // Asks the scheduler and the store again.
    void refresh();

private:
    EveningTime pickedTime() const;
    void showCommand();

    const WindowSettings& m_settings;
    Dialogs& m_dialogs;
    Scheduler m_scheduler;
    std::function<QDateTime()> m_now;
    bool m_schedulerFound = true;
    QLabel* m_state = nullptr;
    QLabel* m_nextRun = nullptr;
    QTimeEdit* m_time = nullptr;
    QLabel* m_timeHint = nullptr;
    QLineEdit* m_command = nullptr;
    QLabel* m_commandNote = nullptr;
    QPlainTextEdit* m_lastRun = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_remove = nullptr;
};
