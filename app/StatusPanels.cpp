/*
 * Builds a status bar from a stretching status label, a permanent clock label and a pair of hidden
 * SpokenNotice widgets used in turn for announcements. A 500 ms QTimer calls showTime, which
 * rewrites the clock only when the formatted short time changes. announce and announced share the
 * index of the notice used last.
 */
#include "app/StatusPanels.h"

#include "app/SpokenNotice.h"
#include "platform/widgets/PlainToolTip.h"

#include <QLocale>
#include <QTime>

namespace vastrel::app {

StatusPanels::StatusPanels(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(false);

    m_status = new QLabel(tr("Initializing..."), this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setIndent(2);
    // A screen reader reads the panel's text as its name; this says what it is.
    m_status->setAccessibleDescription(tr("Status"));
    // Stretch 1 gives the status panel all the width the permanent time panel leaves.
    addWidget(m_status, 1);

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

    for (SpokenNotice *&notice : m_notices)
        notice = new SpokenNotice(this);

    // Checking twice a second keeps the minute change on time without a drift.
    m_clock.setInterval(500);
    connect(&m_clock, &QTimer::timeout, this, &StatusPanels::showTime);
    m_clock.start();
}

void StatusPanels::setStatusToolTip(const QString &text)
{
    m_status->setToolTip(platform::plainToolTip(text));
}

void StatusPanels::announce(const QString &text)
{
    // The index moves on before the notice speaks, so it always names the one just used: starting
    // from 0, the first announcement goes to notice 1 and the next to notice 0.
    m_lastNotice = (m_lastNotice + 1) % int(m_notices.size());
    m_notices[m_lastNotice]->say(text);
}

QString StatusPanels::announced() const
{
    return m_notices[m_lastNotice]->text();
}

void StatusPanels::showTime()
{
    const QString now = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    // Comparing first keeps the label from being reset every half second while the minute stays
    // the same.
    if (now != m_time->text())
        m_time->setText(now);
}

} // namespace vastrel::app
