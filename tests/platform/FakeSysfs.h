#pragma once

#include "tests/TempTree.h"

#include <fstream>
#include <string>

namespace vastrel::tests {

// The block-device part of sysfs, made inside a TempTree: disk folders with
// their partition folders inside, linked from dev/block/MAJ:MIN as the kernel
// links them.
class FakeSysfs {
public:
    explicit FakeSysfs(TempTree &tree) : m_tree(tree)
    {
        for (const char *folder : {"sys", "sys/dev", "sys/dev/block", "sys/devices"})
            m_tree.dir(folder);
    }

    // The folder to hand to the volume source as its sysfs root.
    std::string root() const { return m_tree / "sys"; }

    // Adds the whole disk `name` with its removable flag and logical block size.
    void disk(const std::string &name, unsigned major, unsigned minor, const std::string &removable,
              const std::string &sectorBytes = "512")
    {
        const std::string folder = "sys/devices/" + name;
        m_tree.dir(folder);
        m_tree.dir(folder + "/queue");
        write(folder + "/removable", removable + "\n");
        write(folder + "/queue/logical_block_size", sectorBytes + "\n");
        link(folder, major, minor);
    }

    // Adds partition `name` inside disk `disk`.
    void partition(const std::string &disk, const std::string &name, unsigned major, unsigned minor)
    {
        const std::string folder = "sys/devices/" + disk + "/" + name;
        m_tree.dir(folder);
        write(folder + "/partition", "1\n");
        link(folder, major, minor);
    }

private:
    void write(const std::string &relative, const std::string &text)
    {
        std::ofstream(m_tree / relative) << text;
    }
    void link(const std::string &folder, unsigned major, unsigned minor)
    {
        m_tree.symlink("../../" + folder.substr(4),
                       "sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    }

    TempTree &m_tree;
};

} // namespace vastrel::tests
