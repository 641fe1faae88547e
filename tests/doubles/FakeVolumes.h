#pragma once

#include "platform/Volumes.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vastrel::tests {

// A machine described by its mount table: for each mounted filesystem, what
// the machine answers about it. A question about a mount that is not in the
// table gets the answer for nothing: no device, no label, zeros, not held.
class FakeVolumes final : public platform::VolumeSource {
public:
    struct Volume {
        platform::MountEntry mount;
        bool blockDevice = false; // on a block device of this machine; by default, a "/dev/" source
        bool removable = false;
        std::optional<std::string> label; // nullopt: it cannot be read
        platform::Geometry geometry;      // zeros: the request fails
        bool present = true;              // false: unmounted or hidden since the table was read
    };

    std::vector<Volume> volumes;

    // Adds a volume mounted from `source` at `mountPoint` with the whole
    // filesystem ("/") there; devices count up from 1 unless `device` is given.
    Volume &add(std::string source, std::string mountPoint, std::string fsType,
                std::optional<std::string> label = std::nullopt, std::uint64_t device = 0)
    {
        Volume volume;
        volume.blockDevice = source.rfind("/dev/", 0) == 0;
        volume.mount.source = std::move(source);
        volume.mount.mountPoint = std::move(mountPoint);
        volume.mount.fsType = std::move(fsType);
        volume.mount.root = "/";
        volume.mount.device = device ? device : volumes.size() + 1;
        volume.label = std::move(label);
        volumes.push_back(volume);
        return volumes.back();
    }
    // The volume mounted at `mountPoint` (the first one listed there).
    Volume &at(const std::string &mountPoint)
    {
        for (Volume &volume : volumes) {
            if (volume.mount.mountPoint == mountPoint)
                return volume;
        }
        throw std::out_of_range("no volume is mounted at " + mountPoint);
    }

    std::vector<platform::MountEntry> mounts() override
    {
        std::vector<platform::MountEntry> result;
        for (const Volume &volume : volumes)
            result.push_back(volume.mount);
        return result;
    }
    bool blockDevice(const platform::MountEntry &mount) override
    {
        const Volume *volume = find(mount);
        return volume && volume->blockDevice;
    }
    bool removable(const platform::MountEntry &mount) override
    {
        const Volume *volume = find(mount);
        return volume && volume->removable;
    }
    std::optional<std::string> label(const platform::MountEntry &mount) override
    {
        const Volume *volume = find(mount);
        return volume ? volume->label : std::nullopt;
    }
    bool holds(const platform::MountEntry &mount) override
    {
        const Volume *volume = find(mount);
        return volume && volume->present;
    }
    platform::Geometry geometry(const platform::MountEntry &mount) override
    {
        const Volume *volume = find(mount);
        return volume && volume->present ? volume->geometry : platform::Geometry{};
    }

private:
    // Two mounts on one folder are told apart by what was mounted there.
    const Volume *find(const platform::MountEntry &mount) const
    {
        for (const Volume &volume : volumes) {
            const platform::MountEntry &own = volume.mount;
            if (own.mountPoint == mount.mountPoint && own.source == mount.source &&
                own.device == mount.device && own.root == mount.root)
                return &volume;
        }
        return nullptr;
    }
};

} // namespace vastrel::tests
