#include "tests/TempTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vastrel::tests {

namespace {
void check(int result, const std::string &what)
{
    if (result != 0)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}
} // namespace

TempTree::TempTree()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vastrel-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

TempTree::~TempTree()
{
    // Give back every permission a test took away, then remove all.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(m_path.c_str(), 0755);
    std::filesystem::remove_all(m_path, error);
}

void TempTree::dir(const std::string &relative, unsigned mode)
{
    check(::mkdir((*this / relative).c_str(), mode), "mkdir " + relative);
    check(::chmod((*this / relative).c_str(), mode), "chmod " + relative);
}

void TempTree::file(const std::string &relative, std::uint64_t size)
{
    const int fd =
        ::open((*this / relative).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        check(-1, "create " + relative);
    const int result = ::ftruncate(fd, off_t(size));
    ::close(fd);
    check(result, "truncate " + relative);
}

void TempTree::symlink(const std::string &target, const std::string &relative)
{
    check(::symlink(target.c_str(), (*this / relative).c_str()), "symlink " + relative);
}

void TempTree::hardlink(const std::string &existing, const std::string &relative)
{
    check(::link((*this / existing).c_str(), (*this / relative).c_str()), "link " + relative);
}

void TempTree::remove(const std::string &relative)
{
    check(::remove((*this / relative).c_str()), "remove " + relative);
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace vastrel::tests
