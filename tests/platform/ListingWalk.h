#pragma once

// A walk through a directory listing that writes down everything it answers,
// for comparing one listing with another.

#include "platform/DirectoryListing.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace vastrel::tests {

// Walks `top` depth first in listing order, as the scan does, asking ready()
// first when `ask` (so the walk never blocks on a worker), and writes one
// line for everything the listing answers: every entry ("." and ".."
// included) with its status, type, size, inode and links, every open with
// its status and text, every ending. Reads the entries of a directory that
// did not open as nothing.
inline std::vector<std::string> walkAnswers(platform::DirectoryListing &listing,
                                            const std::string &top, bool ask)
{
    struct Open {
        platform::DirHandle dir;
        std::string path;
    };
    std::vector<std::string> seen;
    const auto opened = [&](const std::string &path, const platform::OpenResult &result) {
        seen.push_back("open " + path + " " + std::to_string(int(result.status)) + " " +
                       result.error);
        return result.status == platform::OpenStatus::Opened;
    };
    const auto await = [&](platform::DirHandle parent, std::string_view name) {
        while (ask && !listing.ready(parent, name, 1'000'000)) {
        }
    };
    listing.beginWalk(top);
    await({}, {});
    const platform::OpenResult root = listing.openRoot(top);
    std::vector<Open> stack;
    if (opened("", root))
        stack.push_back({root.handle, ""});
    platform::DirEntry entry;
    std::string error;
    while (!stack.empty()) {
        error.clear();
        const platform::ReadStatus status = listing.read(stack.back().dir, entry, error);
        if (status == platform::ReadStatus::Pending) {
            while (!listing.readable(stack.back().dir, 1'000'000)) {
            }
            continue;
        }
        if (status == platform::ReadStatus::End) {
            EXPECT_TRUE(listing.close(stack.back().dir, error)) << error;
            stack.pop_back();
            continue;
        }
        // Only an entry comes with a name: otherwise `entry` is left as it
        // was, its name perhaps in a chunk already let go (the error names
        // what failed).
        if (status != platform::ReadStatus::Entry) {
            seen.push_back(stack.back().path + " status " + std::to_string(int(status)) + " " +
                           error);
            continue;
        }
        const std::string name(entry.name);
        const std::string path = stack.back().path + "/" + name;
        seen.push_back(path + (entry.isDirectory ? " dir " : " file ") +
                       std::to_string(entry.size) + " " + std::to_string(entry.inode) + " " +
                       std::to_string(entry.links) + " " + std::to_string(entry.device) + " " +
                       std::to_string(entry.allocated));
        if (!entry.isDirectory || name == "." || name == "..")
            continue;
        await(stack.back().dir, entry.name);
        const platform::OpenResult sub = listing.open(stack.back().dir, entry.name);
        if (opened(path, sub))
            stack.push_back({sub.handle, path});
    }
    listing.endWalk();
    return seen;
}

// Reads the entries of `dir` up to the one named `name`, and opens it once
// the listing has it ready; the open's result, or a failed one when the
// entries ended first.
inline platform::OpenResult openEntry(platform::DirectoryListing &listing, platform::DirHandle dir,
                                      const std::string &name)
{
    platform::DirEntry entry;
    std::string error;
    for (;;) {
        const platform::ReadStatus status = listing.read(dir, entry, error);
        if (status == platform::ReadStatus::Pending) {
            while (!listing.readable(dir, 1'000'000)) {
            }
            continue;
        }
        if (status != platform::ReadStatus::Entry)
            return {platform::OpenStatus::Failed, {}, name + " not listed: " + error};
        if (std::string_view(entry.name) == name)
            break;
    }
    while (!listing.ready(dir, name, 1'000'000)) {
    }
    return listing.open(dir, name);
}

} // namespace vastrel::tests
