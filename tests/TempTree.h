#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vastrel::tests {

// A real directory tree made for one test under the system's temporary folder
// and removed with everything in it when the object goes. Paths are relative
// to the tree's top and may hold any bytes but NUL and "/".
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    // The tree's top directory, absolute.
    const std::string &path() const { return m_path; }
    // Absolute path of `relative`.
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

    // Makes a directory (its parent must exist).
    void dir(const std::string &relative, unsigned mode = 0755);
    // Makes a sparse file of `size` bytes (no data is written).
    void file(const std::string &relative, std::uint64_t size);
    // Makes a symbolic link at `relative` pointing at `target`.
    void symlink(const std::string &target, const std::string &relative);
    // Makes a second name `relative` for the existing file `existing`.
    void hardlink(const std::string &existing, const std::string &relative);
    // Removes one file, link or empty directory.
    void remove(const std::string &relative);
    // Makes `levels` directories named `name`, each inside the one before,
    // starting in the existing directory `relative` ("" for the top), relative
    // to descriptors (no path grows); returns the deepest one open, for the
    // caller to fill and close.
    int chain(const std::string &relative, const std::string &name, int levels);

private:
    std::string m_path;
};

// Makes a sparse file of `size` bytes at the absolute `path` (its folder must
// exist); throws when it cannot.
void makeFile(const std::string &path, std::uint64_t size);

// True when the process may mount filesystems (root).
bool runningAsRoot();

// Runs `check` in a child process that has given up root for the user nobody
// and returns its exit code: 0 when it passed, 77 when the switch or the tree
// was not possible, -1 when the child did not end normally. Opens the tree's
// top to other users first, and waits for threads that are ending.
int asNobody(const TempTree &tree, const std::function<int()> &check);

// A name of 100 bytes that starts with `i`: a few hundred of them fill more
// than one buffer of directory records.
std::string wideName(int i);

// Fills the existing folder `top` with 1,200 entries named wideName(i), wider
// than one buffer of directory records: a file of i * 37 bytes for each i but
// every hundredth from 50 on (50, 150, ... 1150), where `folder(path, i)` makes
// one of twelve folders at `path`.
void wideTop(const std::string &top, const std::function<void(const std::string &, int)> &folder);

} // namespace vastrel::tests
