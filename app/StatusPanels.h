#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <array>

namespace vastrel::app {

class SpokenNotice;

// statusBar: a left-aligned text panel, "Status", that takes the free width,
// and a centred panel that keeps the time of day in the locale's short time
// format up to date by itself. It also speaks notices to screen readers
// (SpokenNotice), wherever the keyboard focus is.
class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget *parent = nullptr);

    // The text of the "Status" panel.
    void setStatusText(const QString &text) { m_status->setText(text); }
    QString statusText() const { return m_status->text(); }
    // The tooltip of the "Status" panel (plain text; empty removes it).
    void setStatusToolTip(const QString &text);
    // Has a screen reader speak `text` now, wherever the focus is.
    void announce(const QString &text);
    // The text last announced.
    QString announced() const;
    // The time panel's current text.
    QString timeText() const { return m_time->text(); }

private:
    void showTime();

    QLabel *m_status = nullptr;
    QLabel *m_time = nullptr;
    // Two notices, used in turn: a screen reader reads a notice's text when it
    // gets to the notice's event, which can be after the next announcement,
    // so each text stays until the one after next.
    std::array<SpokenNotice *, 2> m_notices{};
    int m_lastNotice = 0;
    QTimer m_clock;
};

} // namespace vastrel::app
