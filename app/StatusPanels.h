#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace vastrel::app {

// statusBar: a left-aligned text panel, "Status", that takes the free width,
// and a centred panel that keeps the time of day in the locale's short time
// format up to date by itself.
class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget *parent = nullptr);

    // The text of the "Status" panel.
    void setStatusText(const QString &text) { m_status->setText(text); }
    QString statusText() const { return m_status->text(); }
    // The tooltip of the "Status" panel (plain text; empty removes it).
    void setStatusToolTip(const QString &text);
    // The time panel's current text.
    QString timeText() const { return m_time->text(); }

private:
    void showTime();

    QLabel *m_status = nullptr;
    QLabel *m_time = nullptr;
    QTimer m_clock;
};

} // namespace vastrel::app
