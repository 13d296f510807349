#include "app/settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/dialog_frame.h"
#include "app/widgets/dialogs.h"
#include "app/window_settings.h"
#include "platform/utf8_path.h"

namespace {

struct Row {
    const char* key;
    const char* caption;
    QString (*value)(const Settings&);
};

QString Number(int value) {
    return QString::number(value);
}

// In the order a trader thinks of them: where TDX is, how fresh the data must be, category 9, pacing.
const Row kRows[] = {
    {"TdxFolder", "通达信文件夹",
     [](const Settings& s) { return QString::fromStdString(DisplayPathText(s.tdxFolder)); }},
    {"MainBusinessRefreshDays", "主营业务刷新天数",
     [](const Settings& s) { return Number(s.mainBusinessRefreshDays); }},
    {"ConceptRefreshDays", "概念题材刷新天数", [](const Settings& s) { return Number(s.conceptRefreshDays); }},
    {"EastMoneyRefreshDays", "东方财富数据刷新天数", [](const Settings& s) { return Number(s.eastMoneyRefreshDays); }},
    {"NoDataRefreshDays", "无数据重新获取天数", [](const Settings& s) { return Number(s.noDataRefreshDays); }},
    {"ChangeDays", "近期变化天数", [](const Settings& s) { return Number(s.changeDays); }},
    {"ChangeFirstDataNumber", "近期变化首个数据编号",
     [](const Settings& s) { return Number(s.changeFirstDataNumber); }},
    {"ThsIntervalMilliseconds", "同花顺请求间隔（毫秒）",
     [](const Settings& s) { return Number(s.thsIntervalMilliseconds); }},
    {"EastMoneyIntervalMilliseconds", "东方财富请求间隔（毫秒）",
     [](const Settings& s) { return Number(s.eastMoneyIntervalMilliseconds); }},
};

}  // namespace

SettingsDialog::SettingsDialog(const WindowSettings& settings, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_dialogs(dialogs) {
    QVBoxLayout* layout = FrameDialog(*this, QStringLiteral("SettingsDialog"), QStringLiteral("设置"));

    const SettingsResult loaded = m_settings.load();
    const Settings values = loaded ? loaded->settings : Settings{};
    const std::string file = m_settings.fileToWrite();
    m_file = new QLabel(QStringLiteral("设置文件：%1").arg(QString::fromStdString(DisplayPathText(file))), this);
    m_file->setObjectName(QStringLiteral("SettingsFileLabel"));
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_file->setAccessibleName(m_file->text());
    m_file->setWordWrap(true);
    layout->addWidget(m_file);
    if (!loaded) {
        auto* problem = new QLabel(QString::fromStdString(loaded.error().message), this);
        problem->setWordWrap(true);
        problem->setAccessibleName(problem->text());
        layout->addWidget(problem);
    }

    auto* form = new QFormLayout;
    for (const Row& row : kRows) {
        const QString caption = QString::fromUtf8(row.caption);
        auto* edit = new QLineEdit(row.value(values), this);
        edit->setObjectName(QString::fromUtf8(row.key));
        edit->setAccessibleName(caption);
        edit->setToolTip(QString::fromUtf8(row.key));
        edit->setMinimumWidth(row.key == std::string_view("TdxFolder") ? 320 : 120);
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        form->addRow(label, edit);
        m_fields.append({QString::fromUtf8(row.key), edit->text(), edit});
    }
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("SaveButton"));
    m_save->setAccessibleName(m_save->text());
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setAccessibleName(cancel->text());
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit* SettingsDialog::field(const QString& key) const {
    for (const Field& f : m_fields) {
        if (f.key == key) return f.edit;
    }
    return nullptr;
}

bool SettingsDialog::save() {
    std::vector<SettingChange> changes;
    for (const Field& f : m_fields) {
        const QString text = f.edit->text().trimmed();
        if (text == f.loaded) continue;
        changes.push_back({f.key.toStdString(), text.toStdString()});
    }
    if (changes.empty()) return true;
    const Expected<void> written = m_settings.write(changes);
    if (!written) {
        m_dialogs.showMessage(this, QString::fromStdString(written.error().message));
        return false;
    }
    for (Field& f : m_fields) f.loaded = f.edit->text().trimmed();
    return true;
}
