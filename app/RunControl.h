#pragma once

#include "analysis/AnalysisRun.h"
#include "analysis/RunState.h"
#include "platform/Dialogs.h"
#include "platform/DirectoryListing.h"
#include "platform/EventPump.h"

#include <QString>
#include <cstdint>
#include <map>

namespace vastrel::drives {
class DriveCatalogue;
}
namespace vastrel::views {
class DirectoryTreeModel;
}

namespace vastrel::app {

class RunWindow;

// The Analyze/Stop button (cmdGo_Click). Idle, a click runs the analysis of
// the selected drive: the window switches to running, the table's values and
// the tree are cleared, the run walks with the window kept alive through its
// yields, and at its end the Space-used box and the table are filled from
// its result, which is kept as the drive's, and the window returns to idle.
// The first folders that fail raise a box each (FailureBoxes); those after
// the third are summed up at the end in the status panel and the Space-used
// box's tooltip. A drive whose volume is no longer mounted where it was
// listed is not walked: that run counts nothing and the status panel says
// why. Running, a click asks whether to stop and on Yes raises the flag the
// walk tests at its next counted entry.
//
// The run writes no control itself: it tells the window what to show through
// RunWindow. A step that calls the platform or a model and fails shows a box
// titled "cmdGo_Click" and the run goes on with its next step, so a failing
// step never leaves the window half switched.
class RunControl {
public:
    // The services of a walk. All must outlive the run control.
    struct Services {
        platform::DirectoryListing &listing;
        platform::EventPump &pump;
        platform::Dialogs &dialogs;
    };

    // `state` is the window's run state, `catalogue` its drives and `tree`
    // the model of its directory tree; all must outlive the run control.
    RunControl(RunWindow &window, analysis::RunState &state,
               const drives::DriveCatalogue &catalogue, views::DirectoryTreeModel &tree,
               Services services);

    void cmdGo_Click();

    // The result of the last run on the drive at 1-based `drive` in the
    // list, or null when it was never analysed.
    const analysis::RunResult *lastResult(int drive) const;
    // Keeps `result` as the last of `drive`, as a run does when it ends.
    void keepResult(int drive, analysis::RunResult result);

    // What the status panel's tooltip says after a run that met directories it
    // could not read; empty when there were none.
    static QString unreadableNote(std::uint64_t directories);
    // What the status panel says after a run on the drive at `rootPath`
    // ("D:\") when its volume was no longer mounted where it was listed:
    // "Drive D: is no longer available."
    static QString unavailableNote(const QString &rootPath);

private:
    void stopFace();
    void startFace();

    RunWindow &m_window;
    analysis::RunState &m_state;
    const drives::DriveCatalogue &m_catalogue;
    views::DirectoryTreeModel &m_tree;
    Services m_services;
    analysis::AnalysisRun m_run;
    std::map<int, analysis::RunResult> m_results; // by drive
};

} // namespace vastrel::app
