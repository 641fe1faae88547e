#include "app/SpokenNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vastrel::app {

namespace {

QAccessibleInterface *noticeFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String(SpokenNotice::staticMetaObject.className())) {
        if (auto *notice = qobject_cast<SpokenNotice *>(object))
            return new QAccessibleWidget(notice, QAccessible::Notification);
    }
    return nullptr;
}

} // namespace

SpokenNotice::SpokenNotice(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("notice"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    hide();
}

void SpokenNotice::say(const QString &text)
{
    // A notification is spoken when it appears: it goes first, so that the
    // same text twice is spoken twice.
    hide();
    setAccessibleName(text);
    if (!text.isEmpty())
        show();
}

} // namespace vastrel::app
