#include "report/ReportWalk.h"

#include "analysis/AnalysisRun.h"
#include "platform/EventPump.h"
#include "report/PlainText.h"
#include "report/ProgressLine.h"
#include "report/TopFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace vastrel::report {

namespace {

// The walk's yields: the place where Ctrl+C turns into the run's stop
// request and where the progress line is brought up to date.
class ReportPump final : public platform::EventPump {
public:
    ReportPump(bool &stop, const ReportSink &sink, const WalkServices &services)
        : m_stop(stop), m_sink(sink), m_interrupted(services.interrupted),
          m_progress(services.progress)
    {
    }
    // The run whose entries the progress line counts.
    void follow(const analysis::AnalysisRun &run) { m_run = &run; }
    void yield() override
    {
        if (m_interrupted)
            m_stop = true;
        const analysis::WalkFigures *live = m_run ? m_run->live() : nullptr;
        if (m_progress && live)
            m_progress->update(live->entries, m_sink.currentFolder());
    }
    // While the walk waits for a slow disk, Ctrl+C is answered and the
    // progress line kept up every 20 ms.
    std::int64_t nsUntilPass() const override { return 20'000'000; }
    void passWhileWaiting() override { yield(); }

private:
    bool &m_stop;
    const ReportSink &m_sink;
    const volatile std::sig_atomic_t &m_interrupted;
    ProgressLine *m_progress;
    const analysis::AnalysisRun *m_run = nullptr;
};

// A report walks as the window does with no tree and Interruptible Search
// off: Ctrl+C is seen at every entry anyway.
class ReportControls final : public analysis::ScanControls {
public:
    bool interruptible() const override { return false; }
};

// The system's words of a failure: its text up to the path the listing put
// after ": ", which the report names itself.
std::string systemText(std::string_view error)
{
    return std::string(error.substr(0, error.find(": ")));
}

std::string reasonOf(const analysis::WalkFailure &failure)
{
    switch (failure.why) {
    case analysis::NotEntered::Denied:
        return std::strerror(EACCES);
    case analysis::NotEntered::Vanished:
        return "removed during the walk";
    case analysis::NotEntered::ContainsItself:
        return "it contains itself";
    case analysis::NotEntered::Failed:
        if (!failure.error.empty())
            return systemText(failure.error);
        break;
    default:
        break;
    }
    return "could not be listed";
}

} // namespace

ReportSink::ReportSink(std::string top, std::FILE *errors, TopFolders *folders)
    : m_errors(errors), m_folders(folders), m_path(std::move(top))
{
}

void ReportSink::counted(const platform::DirEntry &entry, bool newData)
{
    if (!entry.isDirectory) {
        if (m_folders)
            m_folders->file(entry.size, newData);
    } else {
        if (m_folders)
            m_folders->enter();
        // The walk enters it next (or tells that it could not).
        m_lengths.push_back(m_path.size());
        if (m_path.empty() || m_path.back() != '/')
            m_path += '/';
        m_path += entry.name;
    }
}

void ReportSink::notEntered(analysis::NodeId, analysis::NotEntered)
{
    // A folder removed while it was read was entered: the walk leaves it
    // next, through directoryDone().
    if (std::exchange(m_vanishedWhileRead, false))
        return;
    leave();
}

void ReportSink::directoryDone(analysis::NodeId)
{
    leave();
}

void ReportSink::leave()
{
    if (m_folders)
        m_folders->leave(m_path);
    if (m_lengths.empty())
        return; // the report's own folder: nothing above it
    m_path.resize(m_lengths.back());
    m_lengths.pop_back();
}

void ReportSink::failed(const analysis::WalkFailure &failure)
{
    if (failure.lost == analysis::Lost::Entries && failure.why == analysis::NotEntered::Vanished)
        m_vanishedWhileRead = true;
    if (!failure.firstOfFolder)
        return; // its folder is named already, or it has none
    if (failure.lost == analysis::Lost::Nothing) {
        if (m_errors)
            std::fprintf(m_errors, "vastrel: %s: %s\n", terminalText(m_path).c_str(),
                         terminalText(systemText(failure.error)).c_str());
        return;
    }
    if (failure.lost == analysis::Lost::Folder && m_lengths.empty())
        m_topNotEntered = true;
    const std::string reason = reasonOf(failure);
    if (m_unreadable.size() < ReportFigures::MaxListed)
        m_unreadable.push_back({m_path, reason});
    if (m_errors)
        std::fprintf(m_errors, "vastrel: cannot read folder %s: %s\n", terminalText(m_path).c_str(),
                     terminalText(reason).c_str());
}

platform::Geometry volumeGeometry(platform::VolumeSource &volumes, const std::string &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return {};
    const std::string_view folder(resolved);
    // The mount with the longest mount point above the folder that still
    // shows at that point: the volume the walk starts on.
    std::optional<platform::MountEntry> best;
    for (platform::MountEntry &mount : volumes.mounts()) {
        if (!platform::within(folder, mount.mountPoint) || !mount.directory ||
            (best && best->mountPoint.size() > mount.mountPoint.size()))
            continue;
        if (volumes.holds(mount))
            best = std::move(mount);
    }
    return best ? volumes.geometry(*best) : platform::Geometry{};
}

WalkEnd walkFolder(const std::string &path, const std::vector<std::uint64_t> &clusterSizes,
                   WalkServices &services, ReportFigures &figures, std::size_t topCount)
{
    figures = ReportFigures();
    figures.path = path;
    // The volume's own cluster size is one more candidate of the run, last.
    std::vector<std::uint64_t> sizes = clusterSizes;
    const platform::Geometry geometry = volumeGeometry(services.volumes, path);
    const auto volumeCluster = std::uint64_t(std::max<std::int64_t>(geometry.clusterBytes(), 0));
    if (analysis::isCandidateSize(volumeCluster)) {
        figures.volumeClusterBytes = volumeCluster;
        figures.volumeTotalMB =
            analysis::driveTotalMB(geometry.clusterBytes(), geometry.totalClusters);
        sizes.push_back(volumeCluster);
    }

    bool stop = false;
    std::optional<TopFolders> folders;
    if (topCount > 0)
        folders.emplace(topCount, clusterSizes);
    ReportSink sink(path, services.errors, folders ? &*folders : nullptr);
    ReportPump pump(stop, sink, services);
    const ReportControls controls;
    analysis::AnalysisRun run(services.listing, pump, controls, stop);
    pump.follow(run);
    const analysis::RunResult result = run.run(path, sizes, nullptr, analysis::NoNode, {&sink});

    if (result.stopped)
        return WalkEnd::Interrupted;
    if (sink.topNotEntered())
        return WalkEnd::TopNotEntered;
    const analysis::WalkFigures &walked = result.figures;
    figures.entries = walked.entries;
    figures.usedBytes = walked.usedBytes;
    figures.allocatedBytes = walked.allocatedBytes;
    for (std::size_t i = 0; i < clusterSizes.size(); ++i) {
        const std::uint64_t size = walked.unused.clusterBytes(i);
        figures.candidates.push_back({size, analysis::equivalentDrives(figures.volumeTotalMB, size),
                                      walked.unused.unused(i)});
        if (folders)
            figures.topFolders.push_back(folders->largest(i));
    }
    if (figures.volumeClusterBytes > 0)
        figures.volumeUnusedBytes = walked.unused.unused(clusterSizes.size());
    figures.fileSizes = walked.fileSizes;
    figures.topCount = topCount;
    figures.unreadableCount = walked.unreadableFolders;
    figures.unreadable = std::move(sink.unreadable());
    figures.readErrors = walked.otherFailures;
    return WalkEnd::Done;
}

} // namespace vastrel::report
