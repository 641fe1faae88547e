#pragma once

#include "analysis/ScanSink.h"
#include "support/WideInt.h"
#include "views/ErrorHandler.h"

#include <QString>

namespace vastrel::app {

// What a run of "&Analyze" reads from the main window and shows on it. The
// window implements it and is the only class that writes its controls; the
// run calls these in the order of its steps. As analysis::ScanControls it
// also hands the walk "&Interruptible Search", which it reads live.
class RunWindow : public analysis::ScanControls {
public:
    // The selected drive's 1-based position in the drive list; 0 for none.
    virtual int selectedDrive() const = 0;
    // The root path ("D:\") of the drive list's item at 1-based `drive`.
    // Throws support::Failure when the list has no such item.
    virtual QString rootPathOf(int drive) const = 0;
    // "&Create Directory Tree" is checked.
    virtual bool makeTreeChecked() const = 0;

    // The pointer of the whole application: the hourglass while `busy`, the
    // default pointer otherwise.
    virtual void showBusy(bool busy) = 0;
    // A run starts: "Reading file information..." with no note in the status
    // panel, the short captions, "&Stop Analysis...", the count and Space
    // used empty, the table's value cells empty (a failing cell is reported
    // under `handler`).
    virtual void showRunStarting(views::ErrorHandler &handler) = 0;
    // The run's tree has its root node `root` (NoNode when it could not be
    // added): it is scrolled into view, and the count box shows how many
    // nodes the tree holds.
    virtual void showTreeRoot(analysis::NodeId root) = 0;
    // The run builds no tree: the File Info window closes when it is open.
    virtual void closeFileInfo() = 0;
    // The walk is about to begin: "&Create Directory Tree" is locked and the
    // progress timer runs.
    virtual void showWalking() = 0;
    // The user confirmed a stop: the captions of an interrupted run,
    // "&Analyze", "&Create Directory Tree" free again.
    virtual void showStopConfirmed() = 0;
    // The walk has returned: the tree is repainted and "&Analyze" is disabled
    // while the figures are written (the focus comes back to it in showIdle()).
    virtual void showWalkEnded() = 0;
    // Shows `totalBytes` in the Space-used box ("#,##0.0 MB") and records the
    // exact figure as that of drive `drive`.
    virtual void showSpaceUsed(support::UInt128 totalBytes, int drive) = 0;
    // The run-end fill of the comparison table with the totals of `drive`. A
    // drive without totals, or a failing cell, is reported under `handler`.
    virtual void showTableAtRunEnd(int drive, views::ErrorHandler &handler) = 0;
    // The run is over: "&Analyze" enabled (with the focus it had), the drive
    // list and "&Create Directory Tree" free, the timer stopped, one last
    // progress tick, the window's own caption, the default pointer, `note` in
    // the tooltips of Space used and of the status panel, and there `problem`,
    // or "Ready." when it is empty.
    virtual void showIdle(const QString &problem, const QString &note) = 0;

protected:
    ~RunWindow() override = default;
};

} // namespace vastrel::app
