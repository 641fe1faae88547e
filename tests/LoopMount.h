#pragma once

#include <cstdlib>
#include <string>

namespace vastrel::tests {

// Runs a shell command with the system folders on the path; true on success.
inline bool runCommand(const std::string &command)
{
    return std::system(("PATH=\"$PATH:/usr/sbin:/sbin\"; " + command).c_str()) == 0;
}

// A mount on a folder made by `mount ARGUMENTS FOLDER` while the object
// lives, or until unmount() (root only; mounted() is false where the kernel
// cannot do it). tmpfs() gives a small tmpfs, bind() a bind mount of `source`.
class FolderMount {
public:
    // Mounts at once unless `now` is false (then mounted() stays false).
    FolderMount(const std::string &arguments, const std::string &folder, bool now = true)
        : m_folder(folder)
    {
        if (now)
            m_mounted = runCommand("mount " + arguments + " '" + folder + "' 2>/dev/null");
    }
    static std::string tmpfs() { return "-t tmpfs -o size=16m vastrel-test"; }
    static std::string bind(const std::string &source) { return "--bind '" + source + "'"; }
    ~FolderMount() { unmount(); }
    FolderMount(const FolderMount &) = delete;
    FolderMount &operator=(const FolderMount &) = delete;
    bool mounted() const { return m_mounted; }
    // Unmounts it now; true when it was mounted and is gone.
    bool unmount()
    {
        if (!m_mounted)
            return false;
        m_mounted = !runCommand("umount '" + m_folder + "'");
        return !m_mounted;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// A disk image mounted on a folder through a loop device while the object
// lives, or until unmount(), read-write unless `readOnly` (root only;
// mounted() is false where the kernel cannot do it).
class LoopMount : public FolderMount {
public:
    LoopMount(const std::string &image, const std::string &folder, bool readOnly = false)
        : FolderMount(std::string("-o ") + (readOnly ? "loop,ro" : "loop") + " '" + image + "'",
                      folder)
    {
    }
};

} // namespace vastrel::tests
