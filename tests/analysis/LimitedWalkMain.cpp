// The child of DirectoryScanMemoryLimitTest: walks a folder into the
// directory tree with the Linux listing, on the walk's thread (THREADS 0) or
// read ahead by THREADS readers, under whatever limits it was started with,
// and prints one line: entries, bytes, unreadable folders, failures, tree
// nodes and the most address space the process took (VmPeak, in KiB).

#include "analysis/DirectoryScan.h"
#include "analysis/WalkTally.h"
#include "platform/ThreadedDirectoryListing.h"
#include "support/WideInt.h"
#include "views/model/DirectoryTree.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vastrel;

namespace {

class NoEvents final : public platform::EventPump {
public:
    void yield() override {}
};

class Interruptible final : public analysis::ScanControls {
public:
    bool interruptible() const override { return true; }
};

// Counts every failure the walk tells, those it repeats too.
class FailureCount final : public analysis::ScanSink {
public:
    void failed(const analysis::WalkFailure &) override { ++count; }
    long count = 0;
};

// The line "VmPeak:" of /proc/self/status, in KiB; -1 when missing.
long addressSpacePeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmPeak:", 0) == 0)
            return std::atol(line.c_str() + 7);
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: limited_walk THREADS DIR\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const std::string top = argv[2];
    platform::ThreadedDirectoryListing::Options options;
    options.threads = threads;
    platform::ThreadedDirectoryListing listing(options);
    NoEvents pump;
    Interruptible controls;
    views::DirectoryTree tree;
    const analysis::NodeId root = tree.addRoot(top);
    analysis::WalkTally tally({4096});
    FailureCount failures;
    const bool stop = false;
    analysis::DirectoryScan scan(listing, pump, controls, &tree, {&tally, &failures}, stop);
    scan.run(top, root);
    const analysis::WalkFigures &figures = tally.figures();
    std::printf("%llu %s %llu %ld %u %ld\n", (unsigned long long)figures.entries,
                support::decimalDigits(figures.usedBytes).c_str(),
                (unsigned long long)figures.unreadableFolders, failures.count, tree.nodeCount(),
                addressSpacePeakKiB());
    return 0;
}
