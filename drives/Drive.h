#pragma once

#include "platform/Volumes.h"

#include <QString>

namespace vastrel::drives {

// Drive type codes, as the drive list and the selection use them.
enum DriveType : int {
    TypeUnknown = 0,
    TypeNoRoot = 1,
    TypeRemovable = 2, // "Floppy"
    TypeFixed = 3,     // "Hard Disk"
    TypeRemote = 4,    // "Net Drive"
    TypeCdRom = 5,     // "CD-ROM"
    TypeRamDisk = 6,   // "RAMDisk"
};

// One volume mapped onto a drive letter.
struct Drive {
    QChar letter;           // 'C'
    QString rootPath;       // the item key: letter, colon, backslash ("C:\")
    QString text;           // "Work Disk (C:)", " (C:)" without label, "(C:)" when unreadable
    int type = TypeUnknown; // one of DriveType
    QString typeName;       // "Hard Disk", "Floppy", "CD-ROM", "Net Drive", "RAMDisk"
    // The mount-table entry the drive was listed from: where the volume is
    // mounted, its filesystem type (shown in the item's tooltip), its source,
    // and the mount ID and device that tell later whether it is still there.
    platform::MountEntry mount;

    // True for every drive that is not a fixed disk: its list item is drawn faded.
    bool dimmed() const { return type != TypeFixed; }
};

} // namespace vastrel::drives
