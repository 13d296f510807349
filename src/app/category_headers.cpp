#include "app/category_headers.h"

#include "collect/category_table.h"

std::array<QString, 5> CategoryHeaders(int category) {
    QString text = QStringLiteral("内容");
    QString number = QStringLiteral("数值");
    if (const CategoryEntry* entry = FindCategory(category)) {
        text = QString::fromUtf8(entry->textHeader);
        number = QString::fromUtf8(entry->numberHeader);
    }
    return {QStringLiteral("市场"), QStringLiteral("代码"), QStringLiteral("数据号"), text, number};
}
