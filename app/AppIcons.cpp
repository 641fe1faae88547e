/*
 * Loads the program's built-in SVG pictures, the five animation frames and the window icon once,
 * then serves pictures by key without regard to case.
 */
#include "app/AppIcons.h"

#include "support/Failure.h"

// The pictures live in a static library: register them before the first use.
static void registerIconResources()
{
    // Q_INIT_RESOURCE must be used outside any namespace, which is why this helper sits at global
    // scope.
    Q_INIT_RESOURCE(icons);
}

namespace vastrel::app {

AppIcons::AppIcons()
{
    registerIconResources();
    const std::pair<const char *, const char *> files[] = {
        {"Floppy", "Floppy"},      {"Hard Disk", "HardDisk"}, {"CD-ROM", "CdRom"},
        {"Net Drive", "NetDrive"}, {"RAMDISK", "RamDisk"},    {"Directory", "Directory"},
        {"DirOpen", "DirOpen"},    {"File", "File"},          {"DirDenied", "DirDenied"},
    };
    for (const auto &[key, file] : files)
        m_pictures.insert(QString::fromLatin1(key),
                          QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file))));
    for (int i = 0; i < 5; ++i)
        m_frames[i] = QIcon(QStringLiteral(":/icons/Ani%1.svg").arg(i + 1));
    m_windowIcon = QIcon(QStringLiteral(":/icons/Vastrel.svg"));
}

QIcon AppIcons::picture(const QString &key) const
{
    // A linear scan rather than a hash lookup, because QHash compares keys with case.
    for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    throw support::Failure("No picture has the key \"" + key.toStdString() + "\"");
}

QPixmap AppIcons::aniFrame(int position, qreal dpr) const
{
    if (position < 1 || position > 5)
        throw support::Failure("Animation frame " + std::to_string(position) + " is out of range");
    // Positions 1 to 5 map to m_frames[0] to [4]; at dpr 2 the 32 by 32 picture has 64 by 64
    // device pixels.
    QPixmap frame = m_frames[position - 1].pixmap(QSize(32, 32), dpr);
    return frame;
}

} // namespace vastrel::app
