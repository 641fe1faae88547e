#pragma once

// The two Linux listings the walk runs on, so that a test over a real tree
// runs once on each and expects the same of both: the single-threaded one,
// and the one that reads ahead on worker threads.

#include "platform/LinuxDirectoryListing.h"
#include "platform/ThreadedDirectoryListing.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vastrel::tests {

enum class ListingKind { SingleThreaded, Threaded };

// A listing of `kind`; `descriptors` is the most it holds (the single-threaded
// one) or its workers hold together (the threaded one, which needs a few per
// worker). The threaded one calls `beforeRead` on a worker before it reads
// each folder (see its options).
inline std::unique_ptr<platform::DirectoryListing>
makeListing(ListingKind kind, int descriptors = platform::LinuxDirectoryListing::DefaultDescriptors,
            std::function<void(const std::string &)> beforeRead = {})
{
    if (kind == ListingKind::SingleThreaded)
        return std::make_unique<platform::LinuxDirectoryListing>(descriptors);
    platform::ThreadedDirectoryListing::Options options;
    options.descriptors = descriptors;
    options.beforeRead = std::move(beforeRead);
    return std::make_unique<platform::ThreadedDirectoryListing>(options);
}

// The most directory descriptors `listing` (one of the two) held at once in
// its last walk.
inline int mostDescriptorsHeld(platform::DirectoryListing &listing)
{
    if (auto *single = dynamic_cast<platform::LinuxDirectoryListing *>(&listing))
        return single->mostDescriptorsHeld();
    return dynamic_cast<platform::ThreadedDirectoryListing &>(listing).figures().mostDescriptors;
}

inline std::string listingName(const testing::TestParamInfo<ListingKind> &info)
{
    return info.param == ListingKind::SingleThreaded ? "SingleThreaded" : "Threaded";
}

// Instantiates the parametrised test suite `suite` over both listings.
#define VASTREL_ON_BOTH_LISTINGS(suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(Listings, suite,                                                      \
                             testing::Values(ListingKind::SingleThreaded, ListingKind::Threaded),  \
                             listingName)

} // namespace vastrel::tests
