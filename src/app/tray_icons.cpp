#include "app/tray_icons.h"

TrayIcons::TrayIcons(const QIcon& mainPicture, const QPixmap& minimisedPicture, Availability availability,
                     QObject* parent)
    : QObject(parent),
      m_available(availability == Availability::Detect ? QSystemTrayIcon::isSystemTrayAvailable()
                                                       : availability == Availability::Available),
      m_main(mainPicture),
      m_minimised(QIcon(minimisedPicture)) {
    connect(&m_main, &QSystemTrayIcon::activated, this, &TrayIcons::mainActivated);
    connect(&m_minimised, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit minimisedEvent(ActionOf(reason)); });
}

void TrayIcons::addMain(const QString& tip) {
    m_main.setToolTip(tip);
    if (m_available) {
        m_main.show();
    }
}

void TrayIcons::removeMain() {
    m_main.hide();
}

void TrayIcons::showMinimised(const QString& tip) {
    if (!m_available) {
        return;
    }
    m_minimised.hide();
    m_minimised.setToolTip(tip);
    m_minimised.show();
}

void TrayIcons::removeMinimised() {
    m_minimised.hide();
}

int TrayIcons::ActionOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return 1;
        case QSystemTrayIcon::DoubleClick:
            return 2;
        case QSystemTrayIcon::Context:
            return 3;
        default:
            return 0;
    }
}
