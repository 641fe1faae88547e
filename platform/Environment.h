#pragma once

#include <QString>
#include <string>

namespace vastrel::platform {

// What the program asks of the system it runs on at start-up.
class Environment {
public:
    virtual ~Environment() = default;
    // The signed-in user's login name; empty when it cannot be found.
    virtual QString userName() = 0;
    // The folder that holds the program file, without a trailing slash.
    virtual std::string programFolder() = 0;
    // Removes the file `name` directly inside `folder`. A symbolic link is
    // removed itself, never followed; a directory is left alone. False when
    // nothing was removed.
    virtual bool deleteFile(const std::string &folder, const std::string &name) = 0;
};

// The Linux environment: the password database, /proc/self/exe, unlinkat.
class LinuxEnvironment : public Environment {
public:
    QString userName() override;
    std::string programFolder() override;
    bool deleteFile(const std::string &folder, const std::string &name) override;
};

} // namespace vastrel::platform
