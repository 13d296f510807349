#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSystemTrayIcon>

// The two notification-area icons of the main window: the one that stays for the window's
// life, and the one that stands for the window while it is minimised to the tray.
class TrayIcons : public QObject {
    Q_OBJECT

public:
    enum class Availability { Detect, Available, Unavailable };

    TrayIcons(const QIcon& mainPicture, const QPixmap& minimisedPicture, Availability availability,
              QObject* parent = nullptr);

    // Whether the desktop has a notification area to put icons in.
    bool available() const { return m_available; }

    void addMain(const QString& tip);  // TrayIcon.Add; nothing where there is no notification area
    void removeMain();
    bool mainPresent() const { return m_main.isVisible(); }

    // Shows the minimised icon, replacing it when it is already there.
    void showMinimised(const QString& tip);
    void removeMinimised();
    bool minimisedPresent() const { return m_minimised.isVisible(); }

    QSystemTrayIcon& mainIcon() { return m_main; }
    QSystemTrayIcon& minimisedIcon() { return m_minimised; }

    // The action code of a tray event: 1 left button released, 2 double-click, 3 right button
    // released (or the context-menu key), 0 anything else.
    static int ActionOf(QSystemTrayIcon::ActivationReason reason);

signals:
    void mainActivated(QSystemTrayIcon::ActivationReason reason);
    void minimisedEvent(int action);

private:
    bool m_available;
    QSystemTrayIcon m_main;
    QSystemTrayIcon m_minimised;
};
