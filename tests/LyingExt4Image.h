#pragma once

#include "tests/LoopMount.h"
#include "tests/TempTree.h"

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vastrel::tests {

// An ext4 image whose folder "dir" holds "big" (50,000,000 bytes, sparse),
// "small" (3 bytes) and "empty" (0 bytes), where the directory entry of "big"
// says "directory" though its inode is a file: the type byte every entry
// carries beside its name (ext4's filetype feature), changed in the raw
// block of the folder. Mounted read-only on a folder of `tree` while the
// object lives (root only; usable() is false, with why(), where the image
// cannot be made, changed or mounted here).
class LyingExt4Image {
public:
    static constexpr std::uint64_t BigBytes = 50000000;
    static constexpr std::uint64_t SmallBytes = 3;

    explicit LyingExt4Image(TempTree &tree)
    {
        if (!runningAsRoot()) {
            m_why = "mounting needs root";
            return;
        }
        tree.dir("lying-content");
        tree.dir("lying-content/dir");
        tree.file("lying-content/dir/big", BigBytes);
        tree.file("lying-content/dir/small", SmallBytes);
        tree.file("lying-content/dir/empty", 0);
        const std::string image = tree / "lying.img";
        tree.file("lying.img", 8 << 20);
        // 1 KB blocks, so the folder's entries lie in one block; no checksums
        // of metadata, so the changed block is read as it is; the folder is
        // far too small to be indexed by hashes.
        if (!runCommand("mkfs.ext4 -q -F -b 1024 -O filetype,^metadata_csum -d '" +
                        (tree / "lying-content") + "' '" + image + "' >/dev/null 2>&1")) {
            m_why = "cannot make an ext4 image with mkfs.ext4 -d";
            return;
        }
        const std::string blocks = tree / "lying-blocks";
        if (!runCommand("debugfs -R 'blocks /dir' '" + image + "' >'" + blocks + "' 2>/dev/null")) {
            m_why = "cannot find the folder's block with debugfs";
            return;
        }
        std::uint64_t block = 0;
        if (!(std::ifstream(blocks) >> block) || block == 0) {
            m_why = "debugfs names no block of the folder";
            return;
        }
        if (!setEntryType(image, block * 1024, "big", FileType, DirectoryType)) {
            m_why = "no entry \"big\" listed as a file in the folder's block";
            return;
        }
        tree.dir("lying");
        m_top = tree / "lying";
        m_mount = std::make_unique<LoopMount>(image, m_top, true);
        if (!m_mount->mounted()) {
            m_why = "this kernel cannot loop-mount ext4";
            return;
        }
        m_usable = true;
    }
    LyingExt4Image(const LyingExt4Image &) = delete;
    LyingExt4Image &operator=(const LyingExt4Image &) = delete;

    bool usable() const { return m_usable; }
    const std::string &why() const { return m_why; }
    // The mounted top of the image; the folder is top() + "/dir".
    const std::string &top() const { return m_top; }

private:
    static constexpr unsigned char FileType = 1;
    static constexpr unsigned char DirectoryType = 2;

    // Sets the type byte of the entry `name` in the 1 KB folder block at
    // `offset` of `image` from `from` to `to`; false when no entry of that
    // name and type is there. An entry is its inode (4 bytes), the length of
    // its record (2), of its name (1), its type (1), then the name.
    static bool setEntryType(const std::string &image, std::uint64_t offset,
                             const std::string &name, unsigned char from, unsigned char to)
    {
        const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::vector<unsigned char> block(1024);
        bool changed = false;
        if (::pread(fd, block.data(), block.size(), off_t(offset)) == ssize_t(block.size())) {
            std::size_t at = 0;
            while (!changed && at + 8 <= block.size()) {
                const std::size_t record = block[at + 4] | std::size_t(block[at + 5]) << 8;
                const std::size_t length = block[at + 6];
                if (record < 8 || at + 8 + length > block.size())
                    break;
                if (length == name.size() && block[at + 7] == from &&
                    std::string(block.begin() + long(at) + 8,
                                block.begin() + long(at + 8 + length)) == name) {
                    block[at + 7] = to;
                    changed = ::pwrite(fd, block.data(), block.size(), off_t(offset)) ==
                              ssize_t(block.size());
                }
                at += record;
            }
        }
        ::close(fd);
        return changed;
    }

    std::string m_top;
    std::string m_why;
    std::unique_ptr<LoopMount> m_mount;
    bool m_usable = false;
};

} // namespace vastrel::tests
