#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <array>

namespace vastrel::app {

// The program's pictures, drawn as SVG and built into the program. The
// picture keys are those the lists and the tree use: "Floppy", "Hard Disk",
// "CD-ROM", "Net Drive", "RAMDISK" (drives), "Directory", "DirOpen", "File",
// "DirDenied" (tree nodes); five animation frames for the About tab; and the
// window icon.
class AppIcons {
public:
    AppIcons();

    // The picture with `key`, found without regard to case (so the type name
    // "RAMDisk" finds "RAMDISK"). Throws support::Failure for an unknown key.
    QIcon picture(const QString &key) const;
    // Every picture by its key, for the directory tree.
    const QHash<QString, QIcon> &pictures() const { return m_pictures; }
    // Animation frame `position` (1 to 5) as a 32 by 32 picture (device pixel
    // ratio `dpr`). Throws support::Failure for a position out of range.
    QPixmap aniFrame(int position, qreal dpr = 1.0) const;
    // The window icon.
    const QIcon &windowIcon() const { return m_windowIcon; }

private:
    QHash<QString, QIcon> m_pictures;
    std::array<QIcon, 5> m_frames;
    QIcon m_windowIcon;
};

} // namespace vastrel::app
