#include "app/StatusPanels.h"

#include "platform/widgets/PlainToolTip.h"
#include "support/Failure.h"

#include <QLocale>
#include <QTime>

namespace vastrel::app {

StatusPanels::StatusPanels(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(false);

    auto *status = new QLabel(tr("Initializing..."), this);
    status->setObjectName(QStringLiteral("Status"));
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);
    status->setIndent(2);
    // A screen reader reads the panel's text as its name; this says what it is.
    status->setAccessibleDescription(tr("Status"));
    addWidget(status, 1);
    m_panels.insert(QStringLiteral("Status"), status);

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("Time"));
    m_time->setTextFormat(Qt::PlainText);
    m_time->setAlignment(Qt::AlignCenter);
    m_time->setFrameShape(QFrame::Panel);
    m_time->setFrameShadow(QFrame::Sunken);
    m_time->setMargin(1);
    m_time->setAccessibleDescription(tr("Time of day"));
    addPermanentWidget(m_time);
    showTime();

    // Checking twice a second keeps the minute change on time without a drift.
    m_clock.setInterval(500);
    connect(&m_clock, &QTimer::timeout, this, &StatusPanels::showTime);
    m_clock.start();
}

QLabel *StatusPanels::panel(const QString &key) const
{
    QLabel *found = m_panels.value(key);
    if (!found)
        throw support::Failure("No status bar panel has the key \"" + key.toStdString() + "\"");
    return found;
}

void StatusPanels::setPanelText(const QString &key, const QString &text)
{
    panel(key)->setText(text);
}

void StatusPanels::setPanelToolTip(const QString &key, const QString &text)
{
    panel(key)->setToolTip(platform::plainToolTip(text));
}

QString StatusPanels::panelText(const QString &key) const
{
    return panel(key)->text();
}

void StatusPanels::showTime()
{
    const QString now = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    if (now != m_time->text())
        m_time->setText(now);
}

} // namespace vastrel::app
