#include "app/evening_task_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <utility>

#include "app/dialog_frame.h"
#include "app/widgets/dialogs.h"
#include "app/window_settings.h"
#include "platform/utf8_path.h"
#include "store/durable_store.h"
#include "store/status_report.h"
#include "store/store_path.h"

namespace {

const QString kWeekdayNames[] = {QStringLiteral("周日"), QStringLiteral("周一"), QStringLiteral("周二"),
                                 QStringLiteral("周三"), QStringLiteral("周四"), QStringLiteral("周五"),
                                 QStringLiteral("周六")};

QString TimeText(EveningTime time) {
    return QStringLiteral("%1:%2").arg(time.hour, 2, 10, QLatin1Char('0')).arg(time.minute, 2, 10, QLatin1Char('0'));
}

QString CliName() {
#ifdef _WIN32
    return QStringLiteral("haldrun-cli.exe");
#else
    return QStringLiteral("haldrun-cli");
#endif
}

// What `status` prints for the last run in the store; nothing is created for a store not yet made.
QString LastRunText(const WindowSettings& settings) {
    const SettingsResult loaded = settings.load();
    if (!loaded) return QString::fromStdString(loaded.error().message);
    const std::filesystem::path file = StoreFile(loaded->settings.storePath);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return QStringLiteral("数据库中还没有采集记录。");
    const Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(file);
    if (!store) return QString::fromStdString(store.error().message);
    return QString::fromStdString(StoreStatus(**store, 1)).trimmed();
}

}  // namespace

EveningTaskDialog::EveningTaskDialog(const WindowSettings& settings, Dialogs& dialogs, Scheduler scheduler,
                                     std::function<QDateTime()> now, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_dialogs(dialogs),
      m_scheduler(std::move(scheduler)),
      m_now(std::move(now)) {
    if (!m_now) m_now = [] { return QDateTime::currentDateTime(); };
    QVBoxLayout* layout = FrameDialog(*this, QStringLiteral("EveningTaskDialog"), QStringLiteral("每晚自动更新"), 560);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("EveningStateLabel"));
    m_nextRun = new QLabel(this);
    m_nextRun->setObjectName(QStringLiteral("EveningNextRunLabel"));
    layout->addWidget(m_state);
    layout->addWidget(m_nextRun);

    auto* form = new QFormLayout;
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("EveningTimeEdit"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    const QString timeCaption = QStringLiteral("运行时间（本机时间，周一至周五）");
    m_time->setAccessibleName(timeCaption);
    const QDateTime at = m_now();
    const EveningTime beijing = DefaultEveningTime(std::chrono::seconds(at.offsetFromUtc()));
    m_time->setTime(QTime(beijing.hour, beijing.minute));
    form->addRow(timeCaption, m_time);
    m_timeHint = new QLabel(QStringLiteral("默认为北京时间 19:00，即本机时间 %1。").arg(TimeText(beijing)), this);
    m_timeHint->setAccessibleName(m_timeHint->text());
    form->addRow(QString(), m_timeHint);
    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("EveningCommandField"));
    m_command->setReadOnly(true);
    m_command->setAccessibleName(QStringLiteral("运行的命令"));
    form->addRow(QStringLiteral("运行的命令"), m_command);
    layout->addLayout(form);
    m_commandNote = new QLabel(this);
    m_commandNote->setWordWrap(true);
    m_commandNote->setObjectName(QStringLiteral("EveningCommandNote"));
    layout->addWidget(m_commandNote);

    auto* lastCaption = new QLabel(QStringLiteral("上一次采集（与 haldrun-cli status 所示相同）："), this);
    layout->addWidget(lastCaption);
    m_lastRun = new QPlainTextEdit(this);
    m_lastRun->setObjectName(QStringLiteral("EveningLastRunText"));
    m_lastRun->setReadOnly(true);
    m_lastRun->setAccessibleName(QStringLiteral("上一次采集"));
    m_lastRun->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lastRun->setMinimumHeight(64);
    m_lastRun->setTabChangesFocus(true);  // a keyboard reaches the buttons
    layout->addWidget(m_lastRun);

    auto* row = new QHBoxLayout;
    m_create = DialogButton(this, QStringLiteral("建立"), "CreateTaskButton");
    m_remove = DialogButton(this, QStringLiteral("删除"), "RemoveTaskButton");
    QPushButton* close = DialogButton(this, QStringLiteral("关闭"), "CloseButton");
    row->addWidget(m_create);
    row->addWidget(m_remove);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    m_create->setDefault(true);  // Enter in the time field creates or updates the task
    connect(m_create, &QPushButton::clicked, this, [this] { create(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { remove(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { showCommand(); });
    refresh();
}

EveningCommand EveningTaskDialog::command() const {
    namespace fs = std::filesystem;
    const fs::path cli = PathFromUtf8(m_settings.programDir().toStdString()) / PathFromUtf8(CliName().toStdString());
    std::optional<std::string> settingsFile;
    if (m_settings.explicitPath()) {
        // Task Scheduler starts programs in System32: a relative --settings would point there.
        std::error_code ec;
        const fs::path absolute = fs::absolute(PathFromUtf8(*m_settings.explicitPath()), ec);
        settingsFile = Utf8FromPath(ec ? PathFromUtf8(*m_settings.explicitPath()) : absolute.lexically_normal());
    }
    return MakeEveningCommand(DisplayPath(cli), settingsFile);
}

EveningTime EveningTaskDialog::pickedTime() const {
    return EveningTime{m_time->time().hour(), m_time->time().minute()};
}

void EveningTaskDialog::showCommand() {
    const EveningCommand what = command();
#ifdef _WIN32
    const QString text =
        QString::fromStdString(QuoteWindowsArgument(what.program) + " " + WindowsArguments(what.arguments));
    m_commandNote->setText(
        QStringLiteral("计划任务「%1」属于当前用户，窗口开着与否都会运行；输出记入数据库旁的 haldrun-cli.log。")
            .arg(QString::fromStdString(EveningTaskName())));
#else
    const Expected<std::string> line = CrontabLine(what, pickedTime());
    const QString text = QString::fromStdString(line ? *line : line.error().message);
    m_commandNote->setText(
        m_schedulerFound
            ? QStringLiteral(
                  "写入当前用户 crontab 的一行（带标记 %1，只改动这一行）；输出记入数据库旁的 haldrun-cli.log。")
                  .arg(QString::fromUtf8(kEveningMark.data(), static_cast<int>(kEveningMark.size())))
            : QStringLiteral("找不到 crontab：请把上面这一行复制到系统的计划任务中。"));
#endif
    m_command->setText(text);
    m_command->setCursorPosition(0);
    m_commandNote->setAccessibleName(m_commandNote->text());
}

void EveningTaskDialog::refresh() {
    const EveningTaskState state = QueryEveningTask(m_scheduler);
    m_schedulerFound = state.schedulerFound;
    QString stateText;
    QString nextText;
    if (!state.schedulerFound) {
        stateText = QStringLiteral("状态：找不到 crontab，无法自动建立");
    } else if (!state.exists) {
        stateText = QStringLiteral("状态：未建立");
    } else if (state.time) {
        stateText = QStringLiteral("状态：已建立，每个工作日 %1（本机时间）").arg(TimeText(*state.time));
        m_time->setTime(QTime(state.time->hour, state.time->minute));
        const QDateTime now = m_now();
        const int days =
            DaysToNextEveningRun(now.date().dayOfWeek() % 7, now.time().hour() * 60 + now.time().minute(), *state.time);
        const QDate date = now.date().addDays(days);
        nextText = QStringLiteral("下次运行：%1（%2）%3")
                       .arg(date.toString(QStringLiteral("yyyy-MM-dd")), kWeekdayNames[date.dayOfWeek() % 7],
                            TimeText(*state.time));
    } else {
        stateText = QStringLiteral("状态：已建立");
    }
    if (nextText.isEmpty()) nextText = QStringLiteral("下次运行：—");
    m_state->setText(stateText);
    m_state->setAccessibleName(stateText);
    m_nextRun->setText(nextText);
    m_nextRun->setAccessibleName(nextText);
    m_create->setText(state.exists ? QStringLiteral("更新") : QStringLiteral("建立"));
    m_create->setAccessibleName(m_create->text());
    m_create->setEnabled(state.schedulerFound);
    m_remove->setEnabled(state.exists);
    showCommand();
    m_lastRun->setPlainText(LastRunText(m_settings));
}

bool EveningTaskDialog::create() {
    const EveningCommand what = command();
    std::error_code ec;
    if (!std::filesystem::exists(PathFromUtf8(what.program), ec)) {
        m_dialogs.showMessage(this, QStringLiteral("找不到 %1").arg(QString::fromStdString(what.program)));
        return false;
    }
    const QString today = m_now().date().toString(QStringLiteral("yyyy-MM-dd"));
    const Expected<void> created = CreateEveningTask(m_scheduler, what, pickedTime(), today.toStdString());
    if (!created) m_dialogs.showMessage(this, QString::fromStdString(created.error().message));
    refresh();
    return created.has_value();
}

bool EveningTaskDialog::remove() {
    const Expected<void> removed = RemoveEveningTask(m_scheduler);
    if (!removed) m_dialogs.showMessage(this, QString::fromStdString(removed.error().message));
    refresh();
    return removed.has_value();
}
