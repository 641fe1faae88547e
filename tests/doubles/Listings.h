#pragma once

// The two ways the Linux listing runs, so that a test over a real tree runs
// once on each and expects the same of both: on the walk's own thread, and
// reading ahead on worker threads.

#include "platform/ThreadedDirectoryListing.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vastrel::tests {

// SingleThreaded: no worker, the walk reads on its own thread.
enum class ListingKind { SingleThreaded, Threaded };

// Whether a child process a test forks may start reader threads:
// ThreadSanitizer lets no thread start in a child of a process that has
// threads (it ends the child).
#if defined(__SANITIZE_THREAD__)
#define VASTREL_TESTS_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VASTREL_TESTS_UNDER_TSAN 1
#endif
#endif
#ifdef VASTREL_TESTS_UNDER_TSAN
inline constexpr bool ChildMayStartThreads = false;
#else
inline constexpr bool ChildMayStartThreads = true;
#endif

// Descriptors enough for any walk of a test.
inline constexpr int PlentyOfDescriptors = 64;

// The options of a listing without workers, holding at most `descriptors`.
inline platform::ThreadedDirectoryListing::Options
singleThreaded(int descriptors = PlentyOfDescriptors, bool openat2 = true)
{
    platform::ThreadedDirectoryListing::Options options;
    options.threads = 0;
    options.descriptors = descriptors;
    options.openat2 = openat2;
    return options;
}

// A listing of `kind`; `descriptors` is the most it holds (without workers)
// or its workers hold together (the threaded one, which needs a few per
// worker). The threaded one calls `beforeRead` on a worker before it reads
// each folder (see its options).
inline std::unique_ptr<platform::ThreadedDirectoryListing>
makeListing(ListingKind kind, int descriptors = PlentyOfDescriptors,
            std::function<void(const std::string &)> beforeRead = {})
{
    if (kind == ListingKind::SingleThreaded)
        return std::make_unique<platform::ThreadedDirectoryListing>(singleThreaded(descriptors));
    platform::ThreadedDirectoryListing::Options options;
    options.descriptors = descriptors;
    options.beforeRead = std::move(beforeRead);
    return std::make_unique<platform::ThreadedDirectoryListing>(options);
}

// One of the two listings, chosen when it is made, answering as that one
// does: what ScanWalk<ListingOfKind> walks with.
class ListingOfKind final : public platform::DirectoryListing {
public:
    explicit ListingOfKind(ListingKind kind, int descriptors = PlentyOfDescriptors,
                           std::function<void(const std::string &)> beforeRead = {})
        : m_inner(makeListing(kind, descriptors, std::move(beforeRead)))
    {
    }
    void beginWalk(const std::string &rootPath) override { m_inner->beginWalk(rootPath); }
    bool ready(platform::DirHandle parent, std::string_view name, std::int64_t waitNs) override
    {
        return m_inner->ready(parent, name, waitNs);
    }
    void endWalk() override { m_inner->endWalk(); }
    platform::OpenResult openRoot(const std::string &path) override
    {
        return m_inner->openRoot(path);
    }
    platform::OpenResult open(platform::DirHandle parent, std::string_view name) override
    {
        return m_inner->open(parent, name);
    }
    platform::ReadStatus read(platform::DirHandle dir, platform::DirEntry &entry,
                              std::string &error) override
    {
        return m_inner->read(dir, entry, error);
    }
    bool readable(platform::DirHandle dir, std::int64_t waitNs) override
    {
        return m_inner->readable(dir, waitNs);
    }
    bool close(platform::DirHandle dir, std::string &error) override
    {
        return m_inner->close(dir, error);
    }
    // The most directory descriptors it held at once in its last walk.
    int mostDescriptorsHeld() const { return m_inner->figures().mostDescriptors; }

    // The most bytes of listings read and not yet taken in its last walk:
    // without workers, the chunk the walk waits for.
    std::size_t mostBytesAhead() const { return m_inner->figures().mostBytesAhead; }

private:
    std::unique_ptr<platform::ThreadedDirectoryListing> m_inner;
};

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
