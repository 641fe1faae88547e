#pragma once

// Stand-ins for the window's services: message boxes that answer from a
// script and record what they showed, a volume source fed with a canned
// machine, and an exit that records instead of ending the test.

#include "platform/Dialogs.h"
#include "platform/Volumes.h"

#include <QString>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vastrel::tests {

class ScriptedDialogs final : public platform::Dialogs {
public:
    struct Box {
        bool question = false;
        QString text;
        QString title;
    };

    std::vector<Box> shown;
    std::deque<platform::Answer> answers; // questions take these in turn; Cancel when empty

    void critical(const QString &text, const QString &title) override
    {
        shown.push_back({false, text, title});
    }
    platform::Answer question(const QString &text, const QString &title) override
    {
        shown.push_back({true, text, title});
        if (answers.empty())
            return platform::Answer::Cancel;
        const platform::Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The titles of every box shown so far, in order.
    std::vector<QString> titles() const
    {
        std::vector<QString> result;
        for (const Box &box : shown)
            result.push_back(box.title);
        return result;
    }
};

// A machine described by its mount table: each volume's removable flag,
// label (nullopt: unreadable), geometry, and whether it is still mounted
// where the table says. A source under "/dev/" is a block device.
class FakeVolumes final : public platform::VolumeSource {
public:
    struct Volume {
        platform::MountEntry mount;
        bool removable = false;
        std::optional<std::string> label;
        platform::Geometry geometry;
        bool present = true; // false: unmounted or hidden since the table was read
    };

    std::vector<Volume> volumes;

    // Adds a volume; devices count up from 1 unless `device` is given.
    Volume &add(std::string source, std::string mountPoint, std::string fsType,
                std::optional<std::string> label = std::nullopt, std::uint64_t device = 0)
    {
        Volume volume;
        volume.mount.source = std::move(source);
        volume.mount.mountPoint = std::move(mountPoint);
        volume.mount.fsType = std::move(fsType);
        volume.mount.root = "/";
        volume.mount.device = device ? device : volumes.size() + 1;
        volume.label = std::move(label);
        volumes.push_back(volume);
        return volumes.back();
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
        return mount.source.rfind("/dev/", 0) == 0;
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
    const Volume *find(const platform::MountEntry &mount) const
    {
        for (const Volume &volume : volumes) {
            if (volume.mount.mountPoint == mount.mountPoint)
                return &volume;
        }
        return nullptr;
    }
};

// Records the exit codes the window ends the process with.
struct ExitRecorder {
    std::vector<int> codes;
    auto function()
    {
        return [this](int code) { codes.push_back(code); };
    }
};

} // namespace vastrel::tests
