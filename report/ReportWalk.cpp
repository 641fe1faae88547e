#include "report/ReportWalk.h"

#include "analysis/DirectoryScan.h"
#include "analysis/RunState.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "report/PlainText.h"
#include "report/ProgressLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vastrel::report {

namespace {

// The walk's yields: the place where Ctrl+C turns into the engine's stop
// request and where the progress line is brought up to date.
class ReportPump final : public platform::EventPump {
public:
    ReportPump(analysis::RunState &state, const ReportTally &tally, const WalkServices &services)
        : m_state(state), m_tally(tally), m_interrupted(services.interrupted),
          m_progress(services.progress)
    {
    }
    void yield() override
    {
        if (m_interrupted)
            m_state.setStopRequested(true);
        if (m_progress)
            m_progress->update(std::uint64_t(m_state.fileCount()), m_tally.currentFolder());
    }
    // While the walk waits for a slow disk, Ctrl+C is answered and the
    // progress line kept up every 20 ms.
    std::int64_t nsUntilPass() const override { return 20'000'000; }
    void passWhileWaiting() override { yield(); }

private:
    analysis::RunState &m_state;
    const ReportTally &m_tally;
    const volatile std::sig_atomic_t &m_interrupted;
    ProgressLine *m_progress;
};

// The walk's failure boxes become lines on the error stream.
class ReportDialogs final : public platform::Dialogs {
public:
    explicit ReportDialogs(ReportTally &tally) : m_tally(tally) {}
    void critical(const QString &text, const QString &) override
    {
        m_tally.failure(text.toStdString());
    }
    platform::Answer question(const QString &, const QString &) override
    {
        return platform::Answer::Cancel;
    }

private:
    ReportTally &m_tally;
};

// A report walks as the window does with no tree and Interruptible Search
// off: Ctrl+C is seen at every entry anyway.
class ReportControls final : public analysis::ScanControls {
public:
    bool interruptible() const override { return false; }
};

} // namespace

ReportTally::ReportTally(ReportFigures &figures, const std::vector<std::uint64_t> &clusterSizes,
                         std::FILE *errors)
    : m_figures(figures), m_candidates(clusterSizes), m_errors(errors), m_path(figures.path)
{
}

void ReportTally::counted(const platform::DirEntry &entry, bool newData)
{
    m_lastFailure.clear();
    if (newData) {
        m_figures.usedBytes += entry.size;
        m_figures.allocatedBytes += entry.allocated;
        m_candidates.add(entry.size);
        if (m_figures.volumeClusterBytes > 0)
            m_figures.volumeUnusedBytes +=
                analysis::waste(entry.size, m_figures.volumeClusterBytes);
    }
    if (entry.isDirectory) {
        // The walk enters it next (or tells that it could not).
        m_lengths.push_back(m_path.size());
        if (m_path.empty() || m_path.back() != '/')
            m_path += '/';
        m_path += entry.name;
    }
}

void ReportTally::notEntered(analysis::NodeId, analysis::NotEntered why)
{
    if (why != analysis::NotEntered::OtherDevice) {
        std::string reason;
        bool told = false;
        switch (why) {
        case analysis::NotEntered::Denied:
            reason = std::strerror(EACCES);
            break;
        case analysis::NotEntered::Vanished:
            reason = "removed during the walk";
            break;
        case analysis::NotEntered::ContainsItself:
            reason = "it contains itself";
            break;
        default:
            // The walk has just told why, as a failure of this folder.
            told = !m_lastFailure.empty();
            reason = told ? m_lastFailure : "could not be listed";
            if (told && m_figures.readErrors > 0)
                --m_figures.readErrors;
            break;
        }
        if (m_figures.unreadable.size() < ReportFigures::MaxListed)
            m_figures.unreadable.push_back({m_path, reason});
        if (m_errors && !told)
            std::fprintf(m_errors, "vastrel: cannot read folder %s: %s\n",
                         terminalText(m_path).c_str(), terminalText(reason).c_str());
    }
    leave();
}

void ReportTally::directoryDone(analysis::NodeId)
{
    leave();
}

void ReportTally::leave()
{
    m_lastFailure.clear();
    if (m_lengths.empty())
        return; // the report's own folder: nothing above it
    m_path.resize(m_lengths.back());
    m_lengths.pop_back();
}

void ReportTally::failure(const std::string &text)
{
    ++m_figures.readErrors;
    m_lastFailure = text;
    if (m_errors)
        std::fprintf(m_errors, "vastrel: %s: %s\n", terminalText(m_path).c_str(),
                     terminalText(text).c_str());
}

void ReportTally::finish()
{
    m_figures.candidates.clear();
    for (std::size_t i = 0; i < m_candidates.count(); ++i) {
        const std::uint64_t size = m_candidates.clusterBytes(i);
        m_figures.candidates.push_back({size,
                                        analysis::equivalentDrivesAt(m_figures.volumeTotalMB, size),
                                        m_candidates.unused(i)});
    }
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
                   WalkServices &services, ReportFigures &figures)
{
    figures = ReportFigures();
    figures.path = path;
    const platform::Geometry geometry = volumeGeometry(services.volumes, path);
    if (geometry.clusterBytes() > 0) {
        figures.volumeClusterBytes = std::uint64_t(geometry.clusterBytes());
        figures.volumeTotalMB =
            analysis::driveTotalMB(geometry.clusterBytes(), geometry.totalClusters);
    }

    analysis::RunState state;
    state.setMakeTree(false);
    state.unused().create(1);
    ReportTally tally(figures, clusterSizes, services.errors);
    ReportPump pump(state, tally, services);
    ReportDialogs dialogs(tally);
    const ReportControls controls;
    analysis::DirectoryScan scan(services.listing, pump, dialogs, controls, tally, state);
    scan.run(path, analysis::NoNode, 1);

    if (state.stopRequested())
        return WalkEnd::Interrupted;
    figures.entries = std::uint64_t(state.fileCount());
    figures.unreadableCount = std::uint64_t(state.unreadableDirs());
    tally.finish();
    return WalkEnd::Done;
}

} // namespace vastrel::report
