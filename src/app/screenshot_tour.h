#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <QTimer>

class MainWindow;

// Walks the window through its states for the screenshots of the documentation: idle, a
// category-2 run in progress, the completion message, the evening's dialogs and, where a close
// request opens one, the exit confirmation. Each shot is the screen around the window, so dialogs show too.
class ScreenshotTour : public QObject {
    Q_OBJECT

public:
    ScreenshotTour(MainWindow& window, const QString& folder, QObject* parent = nullptr);

    void start();

signals:
    // The tour has ended; ok is false when a state never came.
    void finished(bool ok);

private:
    enum class Step { Idle, Running, Completed, AllRunning, AllSummary, Menu, Views, EveningDialogs, Confirm, Done };

    void tick();
    // The evening's dialogs, one after another: 「通达信文件夹…」, 「每晚自动更新…」, 「设置…」.
    bool eveningDialogsTick();
    bool save(const QString& name, QWidget* extra = nullptr);
    bool saveWidget(const QString& name, QWidget* widget);
    void finish(bool ok);

    MainWindow& m_window;
    QDir m_folder;
    QTimer m_timer;
    Step m_step = Step::Idle;
    int m_ticks = 0;
    int m_stepTicks = 0;
    int m_settleTicks = 0;
    int m_eveningDialog = 0;
};
