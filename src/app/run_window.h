#pragma once

#include <QString>

class QObject;

// What a run shown in a window needs of that window: the widget operations, each called on
// the window's own thread.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The object queued calls are delivered to; they are dropped when it is gone.
    virtual QObject* runContext() = 0;
    virtual void setStartCaption(const QString& caption) = 0;
    virtual void setRunningDisplay(bool running) = 0;
    virtual void setProgressValue(int position) = 0;
    virtual void setCountText(const QString& text) = 0;
    virtual void setPercentText(const QString& text) = 0;
    virtual void showMessage(const QString& text) = 0;
    virtual void ensureRowVisible(int row) = 0;
    virtual void refreshList() = 0;
    virtual QString chooseFolder() = 0;
    virtual void setOutputPath(const QString& path) = 0;
};
