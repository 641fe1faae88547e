#pragma once

#include <QLabel>
#include <QMap>
#include <QStatusBar>
#include <QTimer>

namespace vastrel::app {

// statusBar: a left-aligned text panel keyed "Status" that takes the free
// width, and a centred panel that keeps the time of day in the locale's short
// time format up to date by itself.
class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget *parent = nullptr);

    // Sets the text of the panel with `key`. Throws support::Failure for an unknown key.
    void setPanelText(const QString &key, const QString &text);
    // Sets the tooltip of the panel with `key` (plain text; empty removes it).
    // Throws for an unknown key.
    void setPanelToolTip(const QString &key, const QString &text);
    // The text of the panel with `key`. Throws for an unknown key.
    QString panelText(const QString &key) const;
    // The time panel's current text.
    QString timeText() const { return m_time->text(); }

private:
    QLabel *panel(const QString &key) const;
    void showTime();

    QMap<QString, QLabel *> m_panels;
    QLabel *m_time = nullptr;
    QTimer m_clock;
};

} // namespace vastrel::app
