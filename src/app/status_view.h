#pragma once

#include <QDialog>

#include "app/store_reading.h"

class QPlainTextEdit;
class QPushButton;

// 「数据状况」: what `status` prints — the last runs, the failed stocks of the newest, and what the
// next run costs per value kind — read from the store afresh on every refresh.
class StatusView : public QDialog {
    Q_OBJECT

public:
    StatusView(StoreReading reading, QWidget* parent);

    void refresh();
    QString text() const;

private:
    StoreReading m_reading;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_refresh = nullptr;
};
