// Walks a directory with the engine the window uses (the real Linux listing,
// the real event pump, the tree model as the sink, the run state and totals)
// and prints one JSON line of figures. With --tree it builds the tree, shown
// in a real tree view (offscreen when no display is set); --auto-expand also
// turns "Automatically Expand Disk Tree" on, so the view follows every node.
// --no-interrupt turns "Interruptible Search" off: the event loop then runs at
// least every 50 ms instead of every 10 ms.
#include "analysis/DirectoryScan.h"
#include "platform/LinuxDirectoryListing.h"
#include "platform/QtEventPump.h"
#include "views/DirectoryTreeView.h"
#include "views/model/DirectoryTreeModel.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace vastrel;

namespace {

// Failure boxes of the walk go to standard error; a benchmark has no one to click.
class PrintingDialogs : public platform::Dialogs {
public:
    void critical(const QString &text, const QString &title) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    platform::Answer question(const QString &, const QString &) override
    {
        return platform::Answer::No;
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

} // namespace

int main(int argc, char **argv)
{
    bool tree = false;
    bool autoExpand = false;
    bool interruptible = true;
    const char *top = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tree") == 0)
            tree = true;
        else if (std::strcmp(argv[i], "--auto-expand") == 0)
            tree = autoExpand = true;
        else if (std::strcmp(argv[i], "--no-interrupt") == 0)
            interruptible = false;
        else
            top = argv[i];
    }
    if (!top) {
        std::fprintf(stderr, "usage: scanbench [--tree] [--auto-expand] [--no-interrupt] DIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    platform::LinuxDirectoryListing linux;
    CountingListing listing(linux);
    platform::QtEventPump pump;
    pump.setInterruptible(interruptible);
    PrintingDialogs dialogs;
    BenchControls controls(interruptible);
    views::DirectoryTreeModel model;
    analysis::RunState state;
    state.unused().create(1);
    state.setMakeTree(tree);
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

    analysis::DirectoryScan scan(listing, pump, dialogs, controls, model, state);
    pump.restartMeasure();
    const auto start = std::chrono::steady_clock::now();
    scan.run(top, root, 1);
    model.publish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"entries\": %lld, \"directories\": %lld, \"total_bytes\": %s, "
                "\"unused_bytes\": [",
                (long long)state.fileCount(), listing.directories,
                support::decimalDigits(state.totalBytes()).c_str());
    for (int i = 1; i <= analysis::ClusterSizes::count; ++i)
        std::printf("%s%s", i > 1 ? ", " : "",
                    support::decimalDigits(state.unused().value(1, i)).c_str());
    std::printf("], \"unreadable_dirs\": %lld, \"seconds\": %.4f, \"peak_rss_bytes\": %lld, "
                "\"max_event_gap_ms\": %.2f, \"event_passes\": %lld, \"interruptible\": %s",
                (long long)state.unreadableDirs(), seconds, (long long)usage.ru_maxrss * 1024,
                double(pump.maxGapNs()) / 1e6, (long long)pump.passes(),
                interruptible ? "true" : "false");
    if (tree)
        std::printf(", \"tree_nodes\": %u, \"tree_bytes_per_node\": %.1f", model.nodeCount(),
                    double(model.memoryBytes()) / double(model.nodeCount()));
    std::printf("}\n");
    return 0;
}
