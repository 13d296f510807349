#include "app/category_headers.h"

std::array<QString, 5> CategoryHeaders(int category) {
    QString text;
    QString number = QStringLiteral("数值");
    switch (category) {
        case 1:
            text = QStringLiteral("主营业务／概念题材");
            break;
        case 2:
            text = QStringLiteral("主营业务");
            break;
        case 3:
            text = QStringLiteral("概念题材");
            break;
        case 4:
            text = QStringLiteral("主控成本");
            break;
        case 5:
            text = QStringLiteral("股东名称／持股变动");
            number = QStringLiteral("持股／占比");
            break;
        case 6:
            text = QStringLiteral("解禁日期、数量、占比、类型");
            break;
        case 7:
            text = QStringLiteral("机构持股");
            break;
        case 8:
            text = QStringLiteral("股东户数");
            break;
        case 9:
            text = QStringLiteral("近期变化");
            break;
        default:
            text = QStringLiteral("内容");
            break;
    }
    return {QStringLiteral("市场"), QStringLiteral("代码"), QStringLiteral("数据号"), text, number};
}
