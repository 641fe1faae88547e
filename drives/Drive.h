#pragma once

#include <QString>
#include <string>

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
    std::string mountPoint; // where the volume is mounted ("/", "/media/stick")
    std::string fsType;     // shown in the item's tooltip
    std::string source;     // the mounted device or remote ("/dev/sdb1", "server:/export")

    // True for every drive that is not a fixed disk: its list item is drawn faded.
    bool dimmed() const { return type != TypeFixed; }
};

} // namespace vastrel::drives
