#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <array>

namespace vastrel::support {
class NumberFormat;
}
namespace vastrel::views {
class ComparisonTable;
class DirectoryTreeView;
} // namespace vastrel::views

namespace vastrel::app {

class DriveListWidget;
class ReadOnlyBoxFilter;
class StatusPanels;

// Every control of the main window, in its initial state, by the names the
// program knows them by (cmdGo, listDrives, treeFiles; the numbered labels,
// which are looked up by those names); the two frames of the options, the
// frame round the user name, the line and the legal notice are named by what
// they hold. The widgets belong to the
// window, and only the window writes them; this struct only points at them.
// Each QObject carries its name as objectName().
struct MainControls {
    QTabWidget *tabMain = nullptr;
    QPushButton *cmdGo = nullptr;
    QPushButton *cmdOk = nullptr;
    StatusPanels *statusBar = nullptr;
    QTimer *timUpdate = nullptr;

    // Tab 1, "&Drive Info".
    QLabel *Label1 = nullptr;
    DriveListWidget *listDrives = nullptr;
    QLabel *lblTotalSpace = nullptr;
    QLineEdit *txtTotalSpace = nullptr;
    QLabel *lblNumFiles = nullptr;
    QLineEdit *txtNumFiles = nullptr;
    QLabel *lblSpaceUsed = nullptr;
    QLineEdit *txtSize = nullptr; // Space used: the bytes the last run read, in MB
    QLabel *lbllistInfo = nullptr;
    views::ComparisonTable *listInfo = nullptr;

    // Tab 2, "Drive &Listing".
    QLabel *Label4 = nullptr;
    views::DirectoryTreeView *treeFiles = nullptr;

    // Tab 3, "&Options".
    QGroupBox *interruptFrame = nullptr;
    QGroupBox *treeFrame = nullptr;
    std::array<QLabel *, 2> Label3{};
    QCheckBox *chkInterrupt = nullptr;
    QCheckBox *chkMakeTree = nullptr;
    QCheckBox *chkAutoExpand = nullptr;

    // Tab 4, "A&bout".
    QLabel *imgAboutIcon = nullptr;
    QLabel *lblProductNameVersion = nullptr;
    QLabel *lblProductDescription = nullptr;
    QLabel *lblLegalCopyright = nullptr;
    QLabel *Label6 = nullptr;
    QFrame *userNameFrame = nullptr;
    QLabel *lblUserName = nullptr;
    QFrame *aboutLine = nullptr;
    QLabel *lblLegalNotice = nullptr;
};

// The client area of the main window in logical pixels.
inline constexpr int windowWidth = 503;
inline constexpr int windowHeight = 374;

// Creates every control inside `window` (its central widget and status bar)
// with its caption, settings and initial state, and lays them out. The
// read-only boxes get `readOnlyFilter` as their key filter. `format` must
// outlive the window (the comparison table formats its cells with it).
MainControls buildMainControls(QMainWindow &window, const support::NumberFormat &format,
                               ReadOnlyBoxFilter &readOnlyFilter);

// The captions of the comparison table and of the count and Space-used boxes,
// which a run rewrites.
enum class ResultCaptions {
    AtStart, // "Approximate Unused Cluster Space", "Number of files:", "Space used:"
    Running, // "Approximate Unused Cluster Space:", "Number of files:", "Space used:"
    Stopped, // "... for Tested Files:", "Number of files read:", "Space used for read files:"
};

// Sets the three captions of `captions` on lbllistInfo, lblNumFiles and lblSpaceUsed.
void showResultCaptions(const MainControls &controls, ResultCaptions captions);

// Sets the caption of cmdGo: "&Stop Analysis..." while a walk runs, else "&Analyze".
void showGoCaption(const MainControls &controls, bool running);

// The accessible name a caption gives the control it labels: the caption
// without its access-key marks ("&&" keeps one "&") and colons, blanks
// simplified. "&Total Disk Space:" gives "Total Disk Space".
QString nameFromCaption(const QString &caption);

// Gives each control that a label names (drive list, the three result boxes,
// comparison table, directory tree) that label's caption as its accessible
// name (nameFromCaption), so a screen reader reads each box with its label.
// The window calls it by itself: when it is built, and once the page of a
// changed caption has laid itself out again (in the next pass of the event
// loop). Unchanged names are left alone (no needless change events).
void nameControlsByLabels(const MainControls &controls);

} // namespace vastrel::app
