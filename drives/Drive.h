#pragma once

#include "platform/Volumes.h"

#include <QString>

namespace vastrel::drives {

// What kind of volume a drive is, as the drive list and the selection tell
// them apart, with the program's drive type codes as its values.
enum class DriveType {
    Unknown = 0,
    NoRoot = 1,    // no drive has the root asked for
    Removable = 2, // "Floppy"
    Fixed = 3,     // "Hard Disk"
    Remote = 4,    // "Net Drive"
    CdRom = 5,     // "CD-ROM"
    RamDisk = 6,   // "RAMDisk"
};

// One volume mapped onto a drive letter.
struct Drive {
    QChar letter;     // 'C'
    QString rootPath; // the item key: letter, colon, backslash ("C:\")
    QString text;     // "Work Disk (C:)", " (C:)" without label, "(C:)" when unreadable
    DriveType type = DriveType::Unknown;
    QString typeName; // "Hard Disk", "Floppy", "CD-ROM", "Net Drive", "RAMDisk"
    // The mount-table entry the drive was listed from: where the volume is
    // mounted, its filesystem type (shown in the item's tooltip), its source,
    // and the mount ID and device that tell later whether it is still there.
    platform::MountEntry mount;

    // True for every drive that is not a fixed disk: its list item is drawn faded.
    bool dimmed() const { return type != DriveType::Fixed; }
};

} // namespace vastrel::drives
