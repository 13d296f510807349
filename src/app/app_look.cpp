#include "app/app_look.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>

void ApplyApplicationLook(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QFont font = QApplication::font();
    const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    if (!QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(font.family()) &&
        QFontDatabase::families().contains(cjk)) {
        font.setFamily(cjk);
    }
    font.setPixelSize(12);
    app.setFont(font);
}
