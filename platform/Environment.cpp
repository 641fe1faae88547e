/*
 * Answers the start-up questions on Linux: the effective user's login name from the password
 * database, the program's folder from the /proc/self/exe link, and removal of a single file
 * directly inside a folder through a descriptor of that folder.
 */
#include "platform/Environment.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vastrel::platform {

QString LinuxEnvironment::userName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no fixed limit; 16384 bytes is then used.
    std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name).trimmed();
}

std::string LinuxEnvironment::programFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // A length equal to the buffer size may mean the path was cut short, so the buffer doubles
        // and readlink runs again.
        if (std::size_t(length) < buffer.size()) {
            std::string path(buffer.data(), std::size_t(length));
            const auto slash = path.rfind('/');
            // A program at the top of the tree, such as "/prog", gives a slash at 0 and so "/"
            // rather than an empty folder.
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool LinuxEnvironment::deleteFile(const std::string &folder, const std::string &name)
{
    // A name with a slash, or "." or "..", would reach past `folder` or name the folder itself, so
    // nothing is removed.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    // unlinkat without AT_REMOVEDIR removes a file or a link, never a directory,
    // and never what a link points to.
    const bool removed = ::unlinkat(dir, name.c_str(), 0) == 0;
    ::close(dir);
    return removed;
}

} // namespace vastrel::platform
