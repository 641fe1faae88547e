// Walks a directory with the engine the window uses (the real Linux listing,
// the real event pump, the directory tree as the sink, the run state and totals)
// and prints one JSON line of figures. With --tree it builds the tree, shown
// in a real tree view (offscreen when no display is set); --auto-expand also
// turns "Automatically Expand Disk Tree" on, so the view follows every node.
// --no-interrupt turns "Interruptible Search" off: the event loop then runs at
// least every 50 ms instead of every 10 ms. --threads N reads ahead on N
// worker threads (0: none, the listing reads on the walk's thread);
// --budget MIB sets how much memory their listings read ahead may take.
// --stop-after SECONDS asks the walk to stop that long after it starts, as
// the Stop button does, and reports how long the walk took to return.
#include "analysis/AnalysisRun.h"
#include "platform/QtEventPump.h"
#include "platform/ThreadedDirectoryListing.h"
#include "views/DirectoryTreeView.h"
#include "views/model/DirectoryTreeModel.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace vastrel;

namespace {

// The walk's failures go to standard error; a benchmark has no one to click.
class PrintingFailures : public analysis::ScanSink {
public:
    void failed(const analysis::WalkFailure &failure) override
    {
        if (!failure.expected() && !failure.repeated)
            std::fprintf(stderr, "subGetDir: %.*s\n", int(failure.error.size()),
                         failure.error.data());
    }
};

// Interruptible Search as the window starts (on) unless asked for otherwise.
class BenchControls : public analysis::ScanControls {
public:
    explicit BenchControls(bool interruptible) : m_interruptible(interruptible) {}
    bool interruptible() const override { return m_interruptible; }

private:
    bool m_interruptible;
};

// Counts the directories the walk tries to enter, one open() each.
class CountingListing : public platform::DirectoryListing {
public:
    explicit CountingListing(platform::DirectoryListing &inner) : m_inner(inner) {}
    void beginWalk(const std::string &rootPath) override { m_inner.beginWalk(rootPath); }
    bool ready(platform::DirHandle parent, std::string_view name, std::int64_t waitNs) override
    {
        return m_inner.ready(parent, name, waitNs);
    }
    bool readable(platform::DirHandle dir, std::int64_t waitNs) override
    {
        return m_inner.readable(dir, waitNs);
    }
    void endWalk() override { m_inner.endWalk(); }
    platform::OpenResult openRoot(const std::string &path) override
    {
        return m_inner.openRoot(path);
    }
    platform::OpenResult open(platform::DirHandle parent, std::string_view name) override
    {
        ++directories;
        return m_inner.open(parent, name);
    }
    platform::ReadStatus read(platform::DirHandle dir, platform::DirEntry &entry,
                              std::string &error) override
    {
        return m_inner.read(dir, entry, error);
    }
    bool close(platform::DirHandle dir, std::string &error) override
    {
        return m_inner.close(dir, error);
    }
    long long directories = 0;

private:
    platform::DirectoryListing &m_inner;
};

// The time the machine's processors were taken by its host (a virtual
// machine's "steal"), in milliseconds since boot, all processors together; -1
// where the kernel does not say. While the host holds them every thread
// stands still, so a walk can show a gap in the event loop that is not its own.
double hostStealMs()
{
    std::FILE *stat = std::fopen("/proc/stat", "r");
    if (!stat)
        return -1;
    unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
    const int read = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice,
                                 &system, &idle, &iowait, &irq, &softirq, &steal);
    std::fclose(stat);
    if (read != 8)
        return -1;
    return double(steal) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char **argv)
{
    bool tree = false;
    bool autoExpand = false;
    bool interruptible = true;
    int threads = platform::ThreadedDirectoryListing::DefaultThreads;
    double stopAfter = -1;
    double budgetMiB = -1;
    const char *top = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tree") == 0)
            tree = true;
        else if (std::strcmp(argv[i], "--auto-expand") == 0)
            tree = autoExpand = true;
        else if (std::strcmp(argv[i], "--no-interrupt") == 0)
            interruptible = false;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc)
            stopAfter = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--budget") == 0 && i + 1 < argc)
            budgetMiB = std::atof(argv[++i]);
        else
            top = argv[i];
    }
    if (!top) {
        std::fprintf(stderr, "usage: scanbench [--tree] [--auto-expand] [--no-interrupt] "
                             "[--threads N] [--budget MIB] [--stop-after SECONDS] DIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    platform::ThreadedDirectoryListing::Options options;
    options.threads = std::max(0, threads);
    if (budgetMiB >= 0)
        options.budgetBytes = std::size_t(budgetMiB * 1024 * 1024);
    platform::ThreadedDirectoryListing threaded(options);
    CountingListing listing(threaded);
    platform::QtEventPump pump;
    pump.setInterruptible(interruptible);
    PrintingFailures failures;
    BenchControls controls(interruptible);
    views::DirectoryTreeModel model;
    bool stopRequested = false;
    model.setClusterBytes(4096);
    model.setAutoExpand(autoExpand);

    views::DirectoryTreeView view;
    QTimer ticker; // the window's one-second timer
    ticker.start(1000);
    analysis::NodeId root = analysis::NoNode;
    if (tree) {
        view.setTreeModel(&model);
        view.resize(460, 250);
        view.show();
        root = model.addRoot(QStringLiteral("C:\\"));
        if (autoExpand)
            view.scrollTo(model.indexOf(root));
        pump.setBeforePass([&model] { model.publish(); });
    }
    app.processEvents();

    analysis::AnalysisRun run(listing, pump, controls, stopRequested);
    std::chrono::steady_clock::time_point stopAsked;
    QTimer stopper; // the Stop button, confirmed
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        stopAsked = std::chrono::steady_clock::now();
        stopRequested = true;
    });
    if (stopAfter >= 0)
        stopper.start(int(stopAfter * 1000));
    rusage before{}, walkBefore{};
    ::getrusage(RUSAGE_SELF, &before);
    ::getrusage(RUSAGE_THREAD, &walkBefore);
    const double stealBefore = hostStealMs();
    pump.restartMeasure();
    const auto start = std::chrono::steady_clock::now();
    const analysis::RunResult result = run.run(top, analysis::windowCandidates(),
                                               tree ? &model.tree() : nullptr, root, {&failures});
    const analysis::WalkFigures &walked = result.figures;
    const auto end = std::chrono::steady_clock::now();
    model.publish();
    const double seconds = std::chrono::duration<double>(end - start).count();

    rusage usage{}, walkUsage{};
    ::getrusage(RUSAGE_SELF, &usage);
    ::getrusage(RUSAGE_THREAD, &walkUsage);
    const auto cpu = [](const rusage &u) {
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    std::printf("{\"entries\": %lld, \"directories\": %lld, \"total_bytes\": %s, "
                "\"unused_bytes\": [",
                (long long)walked.entries, listing.directories,
                support::decimalDigits(walked.usedBytes).c_str());
    for (std::size_t i = 0; i < walked.unused.count(); ++i)
        std::printf("%s%s", i > 0 ? ", " : "",
                    support::decimalDigits(walked.unused.unused(i)).c_str());
    std::printf("], \"unreadable_dirs\": %lld, \"seconds\": %.4f, \"peak_rss_bytes\": %lld, "
                "\"max_event_gap_ms\": %.2f, \"event_passes\": %lld, \"interruptible\": %s",
                (long long)walked.unreadableFolders, seconds, (long long)usage.ru_maxrss * 1024,
                double(pump.maxGapNs()) / 1e6, (long long)pump.passes(),
                interruptible ? "true" : "false");
    // All threads' processor time, and that of the walk's thread alone.
    std::printf(", \"threads\": %d, \"cpu_seconds\": %.4f, \"walk_thread_cpu_seconds\": %.4f",
                std::max(0, threads), cpu(usage) - cpu(before), cpu(walkUsage) - cpu(walkBefore));
    if (stealBefore >= 0)
        std::printf(", \"host_steal_ms\": %.0f", hostStealMs() - stealBefore);
    if (threads > 0) {
        const auto figures = threaded.figures();
        std::printf(", \"waits\": %ld, \"most_bytes_ahead\": %zu, \"most_descriptors\": %d",
                    figures.waits, figures.mostBytesAhead, figures.mostDescriptors);
    }
    if (result.stopped)
        std::printf(", \"stop_ms\": %.2f",
                    std::chrono::duration<double, std::milli>(end - stopAsked).count());
    if (tree) {
        std::printf(", \"tree_nodes\": %u, \"tree_bytes_per_node\": %.1f", model.tree().nodeCount(),
                    double(model.memoryBytes()) / double(model.tree().nodeCount()));
        // The nodes in the order they were added, each by its parent, kind and
        // name: two walks that give the same figure built the same tree.
        std::uint64_t order = 0xcbf29ce484222325ull;
        const auto mix = [&order](const void *bytes, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i)
                order = (order ^ static_cast<const unsigned char *>(bytes)[i]) * 0x100000001b3ull;
        };
        for (analysis::NodeId node = 0; node < model.tree().nodeCount(); ++node) {
            const analysis::NodeId parent = model.tree().parentNode(node);
            const auto kind = model.tree().kind(node);
            const std::string_view name = model.tree().nameBytes(node);
            mix(&parent, sizeof parent);
            mix(&kind, sizeof kind);
            mix(name.data(), name.size());
        }
        std::printf(", \"node_order\": \"%016llx\"", (unsigned long long)order);
    }
    std::printf("}\n");
    return 0;
}
