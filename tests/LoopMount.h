#pragma once

#include <cstdlib>
#include <string>

namespace vastrel::tests {

// Runs a shell command with the system folders on the path; true on success.
inline bool runCommand(const std::string &command)
{
    return std::system(("PATH=\"$PATH:/usr/sbin:/sbin\"; " + command).c_str()) == 0;
}

// A disk image mounted on a folder through a loop device while the object
// lives, read-write unless `readOnly` (root only; mounted() is false where the
// kernel cannot do it).
class LoopMount {
public:
    LoopMount(const std::string &image, const std::string &folder, bool readOnly = false)
        : m_folder(folder)
    {
        const std::string options = readOnly ? "loop,ro" : "loop";
        m_mounted =
            runCommand("mount -o " + options + " '" + image + "' '" + folder + "' 2>/dev/null");
    }
    ~LoopMount()
    {
        if (m_mounted)
            runCommand("umount '" + m_folder + "'");
    }
    LoopMount(const LoopMount &) = delete;
    LoopMount &operator=(const LoopMount &) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// A tmpfs mounted on a folder while the object lives, or until unmount()
// (root only; mounted() is false where the kernel cannot do it).
class TmpfsMount {
public:
    explicit TmpfsMount(const std::string &folder) : m_folder(folder)
    {
        m_mounted =
            runCommand("mount -t tmpfs -o size=16m vastrel-test '" + folder + "' 2>/dev/null");
    }
    ~TmpfsMount() { unmount(); }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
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

} // namespace vastrel::tests
