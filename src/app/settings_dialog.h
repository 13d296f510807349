#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowSettings;

// 「设置…」: the settings a trader changes, read from and written into the settings file in use.
// Each value is checked by the settings reader, with its messages; only changed keys are written.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    SettingsDialog(const WindowSettings& settings, Dialogs& dialogs, QWidget* parent = nullptr);

    // The field of a key (TdxFolder, ChangeDays, …), for tests and the screenshot tour.
    QLineEdit* field(const QString& key) const;
    QPushButton* saveButton() const { return m_save; }
    QLabel* fileLabel() const { return m_file; }

    // Writes the changed fields; true when written (the dialog then closes).
    bool save();

private:
    struct Field {
        QString key;
        QString loaded;
        QLineEdit* edit = nullptr;
    };

    const WindowSettings& m_settings;
    Dialogs& m_dialogs;
    QList<Field> m_fields;
    QLabel* m_file = nullptr;
    QPushButton* m_save = nullptr;
};
