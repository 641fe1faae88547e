#pragma once

#include "tests/LoopMount.h"
#include "tests/TempTree.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mount.h>

namespace vastrel::tests {

// The kinds of filesystem a listing test runs on: the temporary folder's own,
// and, as root, a tmpfs, an ext4 image with 1 KB blocks (directory positions
// are hashes), an overlayfs (its top merges two layers: its positions count
// its entries in the order of the layer below, anew at each open), an XFS
// image (positions are places in the directory's blocks) and a btrfs image
// (positions are an index that only grows; new names go last).
enum class VolumeKind { TemporaryFolder, Tmpfs, Ext4Image, Overlay, XfsImage, BtrfsImage };

inline const char *nameOf(VolumeKind kind)
{
    switch (kind) {
    case VolumeKind::TemporaryFolder:
        return "TemporaryFolder";
    case VolumeKind::Tmpfs:
        return "Tmpfs";
    case VolumeKind::Ext4Image:
        return "Ext4Image";
    case VolumeKind::Overlay:
        return "Overlay";
    case VolumeKind::XfsImage:
        return "XfsImage";
    case VolumeKind::BtrfsImage:
        return "BtrfsImage";
    }
    return "";
}

// Instantiates the parametrised test suite `suite` over every kind of volume.
#define VASTREL_ON_EVERY_VOLUME(suite)                                                             \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Filesystems, suite,                                                                        \
        testing::Values(                                                                           \
            ::vastrel::tests::VolumeKind::TemporaryFolder, ::vastrel::tests::VolumeKind::Tmpfs,    \
            ::vastrel::tests::VolumeKind::Ext4Image, ::vastrel::tests::VolumeKind::Overlay,        \
            ::vastrel::tests::VolumeKind::XfsImage, ::vastrel::tests::VolumeKind::BtrfsImage),     \
        [](const testing::TestParamInfo<::vastrel::tests::VolumeKind> &info) {                     \
            return std::string(::vastrel::tests::nameOf(info.param));                              \
        })

// A folder of one kind of filesystem below `tree`, filled by `fill(folder)`
// before it is used; mounts go when the object does. usable() is false (with
// why()) where this process cannot make it. Several can share a tree: each
// takes a folder of its own ("vol", then "vol-2", ...), so a test can fall
// back on another kind in the same tree after one it could not make.
class ScratchVolume {
public:
    ScratchVolume(VolumeKind kind, TempTree &tree,
                  const std::function<void(const std::string &)> &fill)
    {
        namespace fs = std::filesystem;
        std::string name = "vol";
        for (int n = 2; fs::exists(tree / name); ++n)
            name = "vol-" + std::to_string(n);
        tree.dir(name);
        m_top = fs::canonical(tree / name).string();
        if (kind == VolumeKind::TemporaryFolder) {
            fill(m_top);
            m_usable = true;
            return;
        }
        if (!runningAsRoot()) {
            m_why = "mounting needs root";
            return;
        }
        if (kind == VolumeKind::Tmpfs) {
            if (::mount("vastrel-test", m_top.c_str(), "tmpfs", 0, "size=64m") != 0) {
                m_why = "cannot mount a tmpfs here";
                return;
            }
            m_mounted = true;
            fill(m_top);
        } else if (const Image *image = imageOf(kind)) {
            // Sparse: only what the filesystem writes takes room.
            const std::string disk = name + ".img";
            tree.file(disk, image->bytes);
            if (!runCommand(std::string(image->makeCommand) + " '" + (tree / disk) +
                            "' >/dev/null 2>&1")) {
                m_why = std::string("cannot make the image: ") + image->makeCommand;
                return;
            }
            m_loop = std::make_unique<LoopMount>(tree / disk, m_top);
            if (!m_loop->mounted()) {
                m_why = std::string("this kernel cannot loop-mount ") + nameOf(kind);
                return;
            }
            fill(m_top);
        } else {
            for (const char *layer : {"-lower", "-upper", "-work"})
                tree.dir(name + layer);
            const std::string options = "lowerdir=" + (tree / (name + "-lower")) +
                                        ",upperdir=" + (tree / (name + "-upper")) +
                                        ",workdir=" + (tree / (name + "-work"));
            if (::mount("overlay", m_top.c_str(), "overlay", 0, options.c_str()) != 0) {
                m_why = "cannot mount an overlayfs here";
                return;
            }
            m_mounted = true;
            fill(m_top);
        }
        m_usable = true;
    }
    ~ScratchVolume()
    {
        if (m_mounted)
            ::umount2(m_top.c_str(), MNT_DETACH);
    }
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;

    bool usable() const { return m_usable; }
    const std::string &why() const { return m_why; }
    // The folder to walk, absolute and without links.
    const std::string &top() const { return m_top; }

private:
    struct Image {
        const char *makeCommand; // followed by the image file
        long bytes;
    };
    // How an image of `kind` is made; nullptr for a kind that is no image.
    static const Image *imageOf(VolumeKind kind)
    {
        // mkfs.xfs makes nothing under 300 MB, mkfs.btrfs nothing under about 110 MB.
        static const Image ext4{"mkfs.ext4 -q -F -b 1024", 64L << 20};
        static const Image xfs{"mkfs.xfs -q -f", 320L << 20};
        static const Image btrfs{"mkfs.btrfs -q -f", 128L << 20};
        switch (kind) {
        case VolumeKind::Ext4Image:
            return &ext4;
        case VolumeKind::XfsImage:
            return &xfs;
        case VolumeKind::BtrfsImage:
            return &btrfs;
        default:
            return nullptr;
        }
    }

    std::string m_top;
    std::string m_why;
    std::unique_ptr<LoopMount> m_loop;
    bool m_mounted = false;
    bool m_usable = false;
};

} // namespace vastrel::tests
