#pragma once

#include <string>
#include <sys/mount.h>
#include <vector>

namespace vastrel::tests {

// Mount points a test made, detached when the object goes, the last made
// first, so that a test that fails half-way leaves no mount behind.
class Mounts {
public:
    Mounts() = default;
    explicit Mounts(std::string path) { add(std::move(path)); }
    ~Mounts()
    {
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }
    Mounts(const Mounts &) = delete;
    Mounts &operator=(const Mounts &) = delete;

    // `path` is mounted on now: detach it with the others.
    void add(std::string path) { m_paths.push_back(std::move(path)); }

private:
    std::vector<std::string> m_paths;
};

} // namespace vastrel::tests
