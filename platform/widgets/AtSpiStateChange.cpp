#include "platform/widgets/AtSpiStateChange.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace vastrel::platform {

namespace {

// An object on the bus: the connection's unique name and the object's path
// (D-Bus signature "(so)"), as AT-SPI events carry it.
struct BusObject {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const BusObject &object)
{
    argument.beginStructure();
    argument << object.service << object.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, BusObject &object)
{
    argument.beginStructure();
    argument >> object.service >> object.path;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace vastrel::platform

Q_DECLARE_METATYPE(vastrel::platform::BusObject)

namespace vastrel::platform {

bool tellAtSpiStateChange(QAccessibleInterface *object, const QString &state, bool on)
{
    if (!object || !QAccessible::isActive())
        return false;
    // The connection Qt's bridge opened to the accessibility bus, by its name.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return false;
    static const QMetaType registered = qDBusRegisterMetaType<BusObject>();
    (void)registered;
    // How Qt's bridge names objects and the application on the bus.
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") +
                         QString::number(QAccessible::uniqueId(object));
    const BusObject source{bus.baseService(), QDBusObjectPath(path)};
    const BusObject application{bus.baseService(),
                                QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    QDBusMessage event = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    event << state << int(on ? 1 : 0) << 0
          << QVariant::fromValue(QDBusVariant(QVariant::fromValue(source)))
          << QVariant::fromValue(application);
    return bus.send(event);
}

} // namespace vastrel::platform
