#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "platform/tdx_folders.h"

class Dialogs;
class QLabel;
class QListWidget;
class QPushButton;
class WindowSettings;

// 「通达信文件夹…」: the TDX folder in use, the installs found on this machine (newest
// extern_user.txt first), and a choice of one of them or of another folder, which must hold T0002.
// The choice is written as TdxFolder into the settings file in use.
class TdxFolderDialog : public QDialog {
    Q_OBJECT

public:
    // `chooseFolder` asks for another folder (empty: cancelled).
    TdxFolderDialog(const WindowSettings& settings, Dialogs& dialogs, TdxSearchPlaces places,
                    std::function<QString()> chooseFolder, QWidget* parent = nullptr);

    QLabel* inUseLabel() const { return m_inUse; }
    QListWidget* candidates() const { return m_list; }
    QPushButton* useButton() const { return m_use; }
    QPushButton* otherButton() const { return m_other; }

    // Looks again at the places.
    void search();
    // Takes the selected candidate; true when written.
    bool useSelected();
    // Asks for another folder and takes it if it holds T0002; true when written.
    bool chooseOther();

private:
    bool take(const QString& folder);
    void showInUse();

    const WindowSettings& m_settings;
    Dialogs& m_dialogs;
    TdxSearchPlaces m_places;
    std::function<QString()> m_chooseFolder;
    QLabel* m_inUse = nullptr;
    QLabel* m_found = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_use = nullptr;
    QPushButton* m_other = nullptr;
};
