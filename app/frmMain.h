#pragma once

#include "analysis/AnalysisRun.h"
#include "analysis/ProgressIndicator.h"
#include "analysis/RunState.h"
#include "app/AppIcons.h"
#include "app/MainControls.h"
#include "app/ReadOnlyBoxFilter.h"
#include "app/RunWindow.h"
#include "app/SessionEndWatcher.h"
#include "drives/DriveCatalogue.h"
#include "platform/Dialogs.h"
#include "platform/DirectoryListing.h"
#include "platform/Environment.h"
#include "platform/EventPump.h"
#include "platform/Volumes.h"
#include "support/NumberFormat.h"
#include "views/ComparisonTable.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

namespace vastrel::views {
class DirectoryTreeModel;
class frmInfo;
} // namespace vastrel::views

namespace vastrel::app {

class RunControl;

// Why the window is asked to close; the numbers are the close reasons the
// exit confirmation tells apart.
enum class CloseReason {
    User = 0,        // the close box or the window menu
    Code = 1,        // the program's own request: "E&xit", or no fixed disk at start-up
    SessionEnd = 2,  // the session ends or the user logs off
    TaskManager = 3, // the process is being terminated
    Parent = 4,      // a containing window closes
};

// Ends the process with status `code` at once, from wherever it is called,
// running no further handler and joining no thread: a reader stuck in the
// kernel ends with the process when the kernel lets it go. It flushes no
// stream: the window writes nothing through the C library's buffers (Qt's
// messages go to the unbuffered standard error), and a flush would wait, for
// as long as the reader pleases, on a terminal or pipe that takes no more
// output, or on a stream another thread holds while it waits so.
[[noreturn]] void exitAtOnce(int code);

// What the main window works with, handed in by whoever creates it (main()
// builds the real ones, tests their doubles). All must outlive the window.
struct frmMainServices {
    platform::Dialogs &dialogs;          // every message box
    platform::VolumeSource &volumes;     // the machine's volumes, labels and geometry
    platform::DirectoryListing &listing; // the walk's directory listing
    platform::EventPump &pump;           // the walk's yield
    platform::Environment &environment;  // user name, program folder, file removal
    // Ends the process (exitAtOnce). Tests replace it with a recorder that returns.
    std::function<void(int)> exitProcess = exitAtOnce;
};

// frmMain: the program's one window. It owns every control (MainControls),
// the run state, the drive list's catalogue and the directory tree model, and
// handles the window's events: start-up (Form_Load), drive selection
// (listDrives_Click), sorting the comparison table (listInfo_ColumnClick), the
// create-tree option (chkMakeTree_Click), the progress tick (progressTick(),
// on the timer, on resizing and on minimising) and closing (cmdOk_Click,
// QueryUnload). A run ("&Analyze", RunControl) shows itself through the
// window's RunWindow side, so this class alone writes the controls. Each
// handler runs the steps that can fail under its own views::ErrorHandler.
class frmMain : public QMainWindow, private RunWindow {
    Q_OBJECT
public:
    // The window in its initial state, not yet loaded and not shown.
    explicit frmMain(frmMainServices services, QWidget *parent = nullptr);
    ~frmMain() override;

    // The start-up sequence: centres the window, builds the comparison
    // table's rows, fills the drive list (stopping with a message when no
    // fixed disk is listed), selects the first drive and reports "Ready.".
    // Call once, before the window is shown.
    void Form_Load();

    // Drive selection: ignored while a run is in progress (the highlight
    // returns to the drive being analysed); otherwise records the selected
    // drive's 1-based position, and for a fixed disk reads its geometry, shows
    // its capacity and fills the table, for any other drive marks everything
    // "n/a" and disables "&Analyze"; with no item selected nothing changes.
    // The list calls it for every way its selection can change, so the
    // highlighted drive is always the one whose figures show and that
    // "&Analyze" walks.
    void listDrives_Click();
    // A click on the 1-based column header `column` of the comparison table.
    void listInfo_ColumnClick(int column);
    // The create-tree option was clicked: switches "Automatically &Expand
    // Disk Tree" off (remembering its state) or back on.
    void chkMakeTree_Click();
    // "&Analyze" / "&Stop Analysis...": starts a run, or asks whether to stop it.
    void cmdGo_Click();
    // The result of the last run on the drive at 1-based `drive`, or null
    // when it was never analysed.
    const analysis::RunResult *lastResult(int drive) const;
    // The Analyze button's run control.
    RunControl &runControl() { return *m_run; }
    // A double-click in the tree: the File Info window shows the selected node.
    void treeFiles_DblClick();
    // The File Info window, or nullptr before the first double-click.
    views::frmInfo *fileInfo() const { return m_fileInfo; }
    // "E&xit": the program's own close request.
    void cmdOk_Click();
    // Any request to close. For the user's, the program's own and a parent's
    // request it asks "Are you sure you want to exit?" and ends the process on
    // Yes; a session end or a termination ends it without asking. Every window
    // is hidden before the process ends. Returns true when the process was
    // ended (only observable with a replaced exitProcess), false when the
    // window stays open, with nothing changed.
    bool QueryUnload(CloseReason reason);
    // The progress tick: the file count (in the box, or in the caption while
    // minimised during a run) and the About animation frame.
    void progressTick();

    const MainControls &controls() const { return m_controls; }
    // The run state: the run control writes the run's flags and count, the
    // window the selected drive's geometry.
    const analysis::RunState &runState() const { return m_state; }
    analysis::RunState &runState() { return m_state; }
    const drives::DriveCatalogue &catalogue() const { return m_catalogue; }
    // The geometry of the last fixed disk selected; zeros before any.
    const platform::Geometry &driveGeometry() const { return m_state.driveGeometry(); }
    const AppIcons &icons() const { return m_icons; }
    views::DirectoryTreeModel &treeModel() { return *m_treeModel; }

    // The selected drive's 1-based position in the drive list; 0 before any selection.
    int selectedDrive() const override { return m_selectedDrive; }
    // Shows `totalBytes` in the Space-used box ("#,##0.0 MB") and records the
    // exact figure as that of drive `driveIndex`.
    void showSpaceUsed(support::UInt128 totalBytes, int driveIndex) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // RunWindow: what a run reads from the window and shows on it.
    bool interruptible() const override;
    QString rootPathOf(int drive) const override;
    bool makeTreeChecked() const override;
    void showBusy(bool busy) override;
    void showRunStarting(views::ErrorHandler &handler) override;
    void showTreeRoot(analysis::NodeId root) override;
    void closeFileInfo() override;
    void showWalking() override;
    void showStopConfirmed() override;
    void showWalkEnded() override;
    void showTableAtRunEnd(int drive, views::ErrorHandler &handler) override;
    void showIdle(const QString &problem, const QString &note) override;

    // Says in the tooltip and accessible description of the count and
    // Space-used boxes which drive's run they show, when it is not the
    // selected drive; with the run's `note` (plain text) on the Space-used box.
    void showBoxesOrigin();
    // The figures of drive `driveIndex` for a fill of the comparison table.
    views::TableFigures tableFigures(int driveIndex) const;

    void connectEvents();
    void centreOnScreen();
    void fillDriveList(views::ErrorHandler &startup);
    void showDriveSelection(int position, views::ErrorHandler &handler);
    void endProcess();

    frmMainServices m_services;
    support::NumberFormat m_format;
    AppIcons m_icons;
    ReadOnlyBoxFilter m_readOnlyFilter;
    analysis::RunState m_state;
    analysis::ProgressIndicator m_progress;
    drives::DriveCatalogue m_catalogue;
    std::unique_ptr<views::DirectoryTreeModel> m_treeModel;
    MainControls m_controls;
    SessionEndWatcher m_sessionEnd;
    std::unique_ptr<RunControl> m_run;
    views::frmInfo *m_fileInfo = nullptr; // a child window, made at the first double-click

    int m_selectedDrive = 0;  // the drive list's tag: the selected drive's position
    int m_spaceUsedDrive = 0; // the drive the count and Space-used figures belong to; 0 for none
    QString m_runNote;        // what the last run's end said of folders it could not read
    std::optional<bool> m_rememberedAutoExpand; // auto-expand's state while create-tree is off
    bool m_goHadFocus = false;                  // "&Analyze" had the focus when the walk ended
    bool m_ended = false;                       // exitProcess was called (and returned, in tests)
};

} // namespace vastrel::app
