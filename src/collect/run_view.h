#pragma once

#include <string>

// Everything a run and an export need from the shell. Texts are UTF-8.
// Implemented by the window (GUI thread, reached by queued calls), the console and test recorders.
class RunView {
public:
    virtual ~RunView() = default;

    virtual void setStartCaption(const std::string& caption) = 0;
    // true: the progress bar and both progress labels shown, the note lines hidden; false: the reverse.
    virtual void setRunningDisplay(bool running) = 0;
    virtual void setProgressPosition(int position) = 0;  // 0 to 100
    virtual int progressPosition() = 0;                  // read back
    virtual void setCountLabel(const std::string& text) = 0;
    virtual void setPercentLabel(const std::string& text) = 0;
    virtual void showMessage(const std::string& text) = 0;  // information box "提示：", one button
    virtual void pump() = 0;                                // a yield point between stocks
    virtual int categoryItem() = 0;                         // 1-based, 0 when none
    virtual int dataNumberItem() = 0;                       // 1-based
    virtual void ensureRowVisible(int row) = 0;             // 1-based row of the result list
    virtual void refreshList() = 0;
    virtual std::string chooseFolder() = 0;  // "请选择保存目录"; empty when cancelled
    virtual void setOutputPath(const std::string& path) = 0;
};
