#pragma once

// A walk of a real tree that shares no code with the program's listing: the
// C library's directory stream and statx on paths, with the listing's rules
// (no link followed, a mount point counted and not entered), for checking
// what a listing reports against.

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace vastrel::tests {

// One line per entry below `top` ("." and ".." left out), sorted: its path
// below the top with a leading "/", then " dir" for a folder, or for
// anything else " file", its size, inode, links, device and allocated bytes.
inline std::vector<std::string> independentWalk(const std::string &top)
{
    struct statx topInfo {};
    ::statx(AT_FDCWD, top.c_str(), 0, STATX_BASIC_STATS | STATX_MNT_ID, &topInfo);
    std::vector<std::string> lines;
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
        const std::string folder = folders.back();
        folders.pop_back();
        DIR *dir = ::opendir((top + folder).c_str());
        while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            struct statx info {};
            if (::statx(AT_FDCWD, (top + path).c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                        STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0)
                continue;
            const bool mounted =
                makedev(info.stx_dev_major, info.stx_dev_minor) !=
                    makedev(topInfo.stx_dev_major, topInfo.stx_dev_minor) ||
                ((info.stx_mask & STATX_MNT_ID) && info.stx_mnt_id != topInfo.stx_mnt_id);
            if (S_ISDIR(info.stx_mode)) {
                lines.push_back(path + " dir");
                if (!mounted)
                    folders.push_back(path);
                continue;
            }
            const bool data = !mounted;
            lines.push_back(path + " file " + std::to_string(data ? info.stx_size : 0) + " " +
                            std::to_string(info.stx_ino) + " " +
                            std::to_string(data ? info.stx_nlink : 1) + " " +
                            std::to_string(makedev(info.stx_dev_major, info.stx_dev_minor)) + " " +
                            std::to_string(data ? info.stx_blocks * 512 : 0));
        }
        if (dir)
            ::closedir(dir);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The entries of a walk written by walkAnswers() as independentWalk() writes
// them, sorted: what a listing reports, against what the tree holds.
inline std::vector<std::string> entriesOf(const std::vector<std::string> &answers)
{
    std::vector<std::string> lines;
    for (const std::string &line : answers) {
        const auto dir = line.find(" dir ");
        const auto file = line.find(" file ");
        if (line.rfind("open ", 0) == 0 || line.find(" status ") != std::string::npos)
            continue;
        if (dir != std::string::npos) {
            const std::string path = line.substr(0, dir);
            if (!path.ends_with("/.") && !path.ends_with("/.."))
                lines.push_back(path + " dir");
        } else if (file != std::string::npos) {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace vastrel::tests
