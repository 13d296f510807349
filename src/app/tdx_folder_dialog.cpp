#include "app/tdx_folder_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "app/dialog_frame.h"
#include "app/widgets/dialogs.h"
#include "app/window_settings.h"
#include "platform/utf8_path.h"

namespace {

QString WrittenText(const std::optional<std::filesystem::file_time_type>& written) {
    if (!written) return QStringLiteral("尚无 extern_user.txt");
    const auto system = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(*written));
    const QDateTime at = QDateTime::fromSecsSinceEpoch(system.time_since_epoch().count());
    return QStringLiteral("extern_user.txt 写于 %1").arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

}  // namespace

TdxFolderDialog::TdxFolderDialog(const WindowSettings& settings, Dialogs& dialogs, TdxSearchPlaces places,
                                 std::function<QString()> chooseFolder, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_dialogs(dialogs),
      m_places(std::move(places)),
      m_chooseFolder(std::move(chooseFolder)) {
    QVBoxLayout* layout = FrameDialog(*this, QStringLiteral("TdxFolderDialog"), QStringLiteral("通达信文件夹"), 520);
    m_inUse = new QLabel(this);
    m_inUse->setObjectName(QStringLiteral("TdxInUseLabel"));
    m_inUse->setWordWrap(true);
    m_inUse->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_inUse);
    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("TdxFoundLabel"));
    layout->addWidget(m_found);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("TdxCandidates"));
    m_list->setAccessibleName(QStringLiteral("找到的通达信文件夹"));
    layout->addWidget(m_list);

    auto* row = new QHBoxLayout;
    QPushButton* again = DialogButton(this, QStringLiteral("重新查找"), "SearchAgainButton");
    m_other = DialogButton(this, QStringLiteral("其他文件夹…"), "OtherFolderButton");
    m_use = DialogButton(this, QStringLiteral("使用所选"), "UseSelectedButton");
    QPushButton* close = DialogButton(this, QStringLiteral("关闭"), "CloseButton");
    row->addWidget(again);
    row->addWidget(m_other);
    row->addStretch();
    row->addWidget(m_use);
    row->addWidget(close);
    layout->addLayout(row);

    connect(again, &QPushButton::clicked, this, &TdxFolderDialog::search);
    connect(m_other, &QPushButton::clicked, this, [this] { chooseOther(); });
    connect(m_use, &QPushButton::clicked, this, [this] { useSelected(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { useSelected(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int current) { m_use->setEnabled(current >= 0); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    showInUse();
    search();
}

void TdxFolderDialog::showInUse() {
    const SettingsResult loaded = m_settings.load();
    QString text;
    if (!loaded) {
        text = QString::fromStdString(loaded.error().message);
    } else if (loaded->settings.tdxFolder.empty()) {
        text = QStringLiteral("正在使用：未设置（--tdx 与「完成后写入通达信」需要它）");
    } else {
        text = QStringLiteral("正在使用：%1").arg(QString::fromStdString(DisplayPathText(loaded->settings.tdxFolder)));
    }
    m_inUse->setText(text);
    m_inUse->setAccessibleName(text);
}

void TdxFolderDialog::search() {
    m_list->clear();
    const std::vector<TdxFolderCandidate> found = FindTdxFolders(m_places);
    for (const TdxFolderCandidate& candidate : found) {
        const QString path = QString::fromStdString(DisplayPathText(candidate.path));
        auto* item =
            new QListWidgetItem(QStringLiteral("%1    （%2）").arg(path, WrittenText(candidate.externUserWritten)));
        item->setData(Qt::UserRole, QString::fromStdString(candidate.path));
        item->setData(Qt::AccessibleTextRole, item->text());
        m_list->addItem(item);
    }
    const QString summary =
        found.empty() ? QStringLiteral("没有找到含有 T0002\\signals 的通达信文件夹；请用「其他文件夹…」选择。")
                      : QStringLiteral("找到 %1 个通达信文件夹（含有 T0002\\signals，最近写过外部数据的在前）：")
                            .arg(found.size());
    m_found->setText(summary);
    m_found->setAccessibleName(summary);
    if (!found.empty()) m_list->setCurrentRow(0);
    m_use->setEnabled(!found.empty());
}

bool TdxFolderDialog::useSelected() {
    const QListWidgetItem* item = m_list->currentItem();
    if (item == nullptr) return false;
    return take(item->data(Qt::UserRole).toString());
}

bool TdxFolderDialog::chooseOther() {
    const QString folder = m_chooseFolder ? m_chooseFolder() : QString();
    if (folder.isEmpty()) return false;
    if (const Expected<void> checked = CheckTdxFolder(folder.toStdString()); !checked) {
        m_dialogs.showMessage(this, QString::fromStdString(checked.error().message));
        return false;
    }
    return take(folder);
}

bool TdxFolderDialog::take(const QString& folder) {
    const Expected<void> written = m_settings.write({{"TdxFolder", folder.toStdString()}});
    if (!written) {
        m_dialogs.showMessage(this, QString::fromStdString(written.error().message));
        return false;
    }
    showInUse();
    return true;
}
