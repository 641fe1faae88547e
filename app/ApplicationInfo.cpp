/*
 * Hands Qt the program's name, the given version and the desktop entry ID.
 */
#include "app/ApplicationInfo.h"

#include <QGuiApplication>

namespace vastrel::app {

void describeApplication(const QString &version)
{
    QGuiApplication::setApplicationName(productName());
    QGuiApplication::setApplicationVersion(version);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
}

} // namespace vastrel::app
