/*
 * Handles each click of the Analyze/Stop button: cmdGo_Click calls stopFace while the state says
 * analyzing and startFace otherwise. startFace walks the selected drive through the AnalysisRun
 * member and then passes every figure to RunWindow. Each platform or model call runs inside an
 * ErrorHandler step, so a thrown failure becomes a box and the sequence goes on. Results are kept
 * per drive in an ordered map, one per drive, and read back by lastResult. The two static helpers
 * only build status text.
 */
#include "app/RunControl.h"

#include "app/FailureBoxes.h"
#include "app/RunWindow.h"
#include "drives/DriveCatalogue.h"
#include "support/Failure.h"
#include "views/ErrorHandler.h"
#include "views/model/DirectoryTreeModel.h"

namespace vastrel::app {

RunControl::RunControl(RunWindow &window, analysis::RunState &state,
                       const drives::DriveCatalogue &catalogue, views::DirectoryTreeModel &tree,
                       Services services)
    : m_window(window), m_state(state), m_catalogue(catalogue), m_tree(tree), m_services(services),
      m_run(services.listing, services.pump, window, state.stopFlag())
{
}

void RunControl::keepResult(int drive, analysis::RunResult result)
{
    // insert_or_assign overwrites an earlier result for the same drive, so only the latest run of
    // each drive is kept.
    m_results.insert_or_assign(drive, std::move(result));
}

const analysis::RunResult *RunControl::lastResult(int drive) const
{
    const auto found = m_results.find(drive);
    // The pointer refers to the map's own entry; a later keepResult for the same drive assigns
    // over what it points to.
    return found == m_results.end() ? nullptr : &found->second;
}

void RunControl::cmdGo_Click()
{
    // The hourglass goes up first in both branches; stopFace takes it down while its question is
    // open and puts it back on any answer but Yes.
    m_window.showBusy(true);
    if (m_state.analyzing())
        stopFace();
    else
        startFace();
}

void RunControl::stopFace()
{
    views::ErrorHandler handler(m_services.dialogs, QStringLiteral("cmdGo_Click"));
    m_window.showBusy(false);
    // Cancel is the default, so a question step that fails counts as a refusal and the run goes
    // on.
    platform::Answer answer = platform::Answer::Cancel;
    handler.step([&] {
        answer = m_services.dialogs.question(
            QStringLiteral("If you interrupt, only the current files will be used for analysis!"
                           "\r\nAre you sure you want to do this?"),
            QStringLiteral("Pausewell"));
    });
    if (answer != platform::Answer::Yes) {
        m_window.showBusy(true);
        return;
    }
    m_window.showStopConfirmed();
    // This is the flag m_run was built with (stopFlag), so the walk in progress sees it; nothing
    // else here ends the run.
    m_state.setStopRequested(true);
}

void RunControl::startFace()
{
    views::ErrorHandler handler(m_services.dialogs, QStringLiteral("cmdGo_Click"));
    m_window.showRunStarting(handler);
    // Analyzing is set before any step can fail, so a click during the walk takes the stop branch.
    m_state.setAnalyzing(true);

    // With no drive selected the list has no item to give, and the run walks nothing.
    const int drive = m_window.selectedDrive();
    QString rootPath;
    std::string mountPoint;
    handler.step([&] {
        rootPath = m_window.rootPathOf(drive);
        const drives::Drive *found = m_catalogue.find(rootPath);
        if (!found)
            throw support::Failure("No drive has the root path " + rootPath.toStdString());
        mountPoint = found->mount.mountPoint;
    });
    // The flag is cleared only after the window shows the run starting, so a stop left over from
    // the previous run does not cut this one short.
    m_state.setStopRequested(false);
    const bool makeTree = m_window.makeTreeChecked();
    handler.step([&] { m_tree.clear(); });

    // NoNode remains the root when no tree is built or addRoot fails, and both showTreeRoot and
    // the walk receive it as it is.
    analysis::NodeId root = analysis::NoNode;
    if (makeTree) {
        handler.step([&] {
            m_tree.setClusterBytes(m_state.driveClusterBytes());
            root = m_tree.addRoot(rootPath);
        });
        m_window.showTreeRoot(root);
    } else {
        m_window.closeFileInfo();
    }
    m_window.showWalking();
    m_state.setFileCount(0);

    // A volume unmounted since start-up leaves its bare mount-point folder,
    // and one hidden by a later mount shows another filesystem there: neither
    // is this drive's data, so nothing is counted.
    bool available = false;
    handler.step([&] { available = m_catalogue.holds(rootPath); });
    // A run that walks nothing finds nothing, at every candidate.
    analysis::RunResult result;
    // Set before the walk so the kept result has its candidate totals even when the walk is
    // skipped or its step throws.
    result.figures.unused = analysis::CandidateTotals(analysis::windowCandidates());
    // boxes must outlive the walk, which reports folder failures to it, and is read again
    // afterwards for the folders that got no box.
    FailureBoxes boxes(m_services.dialogs);
    if (available) {
        platform::EventPump &pump = m_services.pump;
        handler.step([&] {
            // Before the event loop runs: new rows for the tree, the count
            // for the progress display.
            pump.setBeforePass([this] {
                m_tree.publish();
                // When live() gives no figures, the count keeps its last value.
                if (const analysis::WalkFigures *live = m_run.live())
                    m_state.setFileCount(std::int64_t(live->entries));
            });
            result = m_run.run(mountPoint, analysis::windowCandidates(),
                               makeTree ? &m_tree.tree() : nullptr, root, {&boxes});
        });
        // Removed after the step, which catches any throw, so the hook that captures this never
        // outlives the walk.
        pump.setBeforePass({});
    }
    // The final count from the result replaces the last live tick.
    m_state.setFileCount(std::int64_t(result.figures.entries));
    keepResult(drive, result);

    m_window.showBusy(false);
    handler.step([&] { m_tree.publish(); });
    m_window.showWalkEnded();
    handler.step([&] { m_window.showSpaceUsed(result.figures.usedBytes, drive); });
    m_state.setDriveIndex(drive);
    m_window.showTableAtRunEnd(drive, handler);
    m_state.setAnalyzing(false);
    // Example: three unreadable folders plus folders beyond their boxes give the tooltip the
    // unreadable line, a newline, then the extra-folders note; the status panel shows only that
    // note, or the unavailable text when the drive was not walked.
    const QString more = FailureBoxes::moreFoldersNote(boxes.foldersWithoutBox());
    QString note = unreadableNote(result.figures.unreadableFolders);
    if (!more.isEmpty())
        note += QLatin1Char('\n') + more;
    m_window.showIdle(available ? more : unavailableNote(rootPath), note);
}

QString RunControl::unavailableNote(const QString &rootPath)
{
    // left(2) keeps the drive letter and colon: "D:\" becomes "D:".
    return QStringLiteral("Drive %1 is no longer available.").arg(rootPath.left(2));
}

QString RunControl::unreadableNote(std::uint64_t directories)
{
    if (directories == 0)
        return {};
    // Singular and plural are separate texts: 1 gives this line, and 2 gives "2 folders could not
    // be read; what they hold is not counted."
    if (directories == 1)
        return QStringLiteral("1 folder could not be read; what it holds is not counted.");
    return QStringLiteral("%1 folders could not be read; what they hold is not counted.")
        .arg(directories);
}

} // namespace vastrel::app
