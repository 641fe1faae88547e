#include "app/RunControl.h"

#include "analysis/DirectoryScan.h"
#include "app/DriveListWidget.h"
#include "app/StatusPanels.h"
#include "app/frmMain.h"
#include "platform/widgets/PlainToolTip.h"
#include "support/Failure.h"
#include "views/DirectoryTreeView.h"
#include "views/model/DirectoryTreeModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>

namespace vastrel::app {

namespace {

const QString tableCaption = QStringLiteral("Approximate Unused Cluster Space");
const QString countCaption = QStringLiteral("Number of files");
const QString usedCaption = QStringLiteral("Space used");

// The pointer of the whole application: the hourglass while the program is
// busy, the default otherwise. Only one override is ever in force.
void setHourglass(bool busy)
{
    if (busy) {
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

RunControl::RunControl(frmMain &window, platform::DirectoryListing &listing,
                       platform::EventPump &pump, platform::Dialogs &dialogs,
                       std::function<void()> closeFileInfo)
    : m_window(window), m_listing(listing), m_pump(pump), m_dialogs(dialogs),
      m_closeFileInfo(std::move(closeFileInfo))
{
    QCheckBox *option = m_window.controls().chkInterrupt;
    m_pump.setInterruptible(option->isChecked());
    m_interruptible = QObject::connect(option, &QCheckBox::toggled, option,
                                       [this](bool on) { m_pump.setInterruptible(on); });
}

RunControl::~RunControl()
{
    QObject::disconnect(m_interruptible);
}

void RunControl::cmdGo_Click()
{
    platform::ErrorHandler handler(m_dialogs, QStringLiteral("cmdGo_Click"));
    handler.step([] { setHourglass(true); });
    if (m_window.runState().Analyzing)
        stopFace(handler);
    else
        startFace(handler);
}

void RunControl::stopFace(platform::ErrorHandler &handler)
{
    const MainControls &c = m_window.controls();
    handler.step([] { setHourglass(false); });
    platform::Answer answer = platform::Answer::Cancel;
    handler.step([&] {
        answer = m_dialogs.question(
            QStringLiteral("If you interrupt, only the current files will be used for analysis!"
                           "\r\nAre you sure you want to do this?"),
            QStringLiteral("Pausewell"));
    });
    if (answer != platform::Answer::Yes) {
        handler.step([] { setHourglass(true); });
        return;
    }
    handler.step(
        [&] { c.lbllistInfo->setText(tableCaption + QStringLiteral(" for Tested Files:")); });
    handler.step([&] { c.lblNumFiles->setText(countCaption + QStringLiteral(" read:")); });
    handler.step(
        [&] { c.lblSpaceUsed->setText(usedCaption + QStringLiteral(" for read files:")); });
    handler.step([&] { c.cmdGo->setText(QStringLiteral("&Analyze")); });
    handler.step([&] { c.chkMakeTree->setEnabled(true); });
    handler.step([&] { m_window.runState().StopRequested = true; });
}

void RunControl::startFace(platform::ErrorHandler &handler)
{
    const MainControls &c = m_window.controls();
    analysis::RunState &state = m_window.runState();
    views::DirectoryTreeModel &tree = m_window.treeModel();

    handler.step([&] {
        c.statusBar->setPanelText(QStringLiteral("Status"),
                                  QStringLiteral("Reading file information..."));
    });
    handler.step([&] { c.statusBar->setPanelToolTip(QStringLiteral("Status"), QString()); });
    handler.step([&] { state.Analyzing = true; });
    handler.step([&] {
        c.lbllistInfo->setText(tableCaption + QLatin1Char(':'));
        c.lblNumFiles->setText(countCaption + QLatin1Char(':'));
        c.lblSpaceUsed->setText(usedCaption + QLatin1Char(':'));
    });
    handler.step([&] { c.cmdGo->setText(QStringLiteral("&Stop Analysis...")); });
    handler.step([&] {
        c.txtSize->clear();
        c.txtSize->setToolTip(QString());
        c.txtNumFiles->clear();
    });
    c.listInfo->clearValues(handler);

    const int drive = m_window.selectedDrive();
    QString rootPath;
    std::string mountPoint;
    handler.step([&] {
        rootPath = m_window.controls().listDrives->keyAt(drive);
        const drives::Drive *found = m_window.catalogue().find(rootPath);
        if (!found)
            throw support::Failure("No drive has the root path " + rootPath.toStdString());
        mountPoint = found->mount.mountPoint;
    });
    handler.step([&] { state.StopRequested = false; });
    handler.step([&] { state.MakeTree = c.chkMakeTree->isChecked(); });
    handler.step([&] { tree.clear(); });

    analysis::NodeId root = analysis::NoNode;
    if (state.MakeTree) {
        handler.step([&] {
            tree.setClusterBytes(state.DriveClusterBytes);
            root = tree.addRoot(rootPath);
        });
        handler.step([&] { c.treeFiles->scrollTo(tree.indexOf(root)); });
        handler.step([&] { c.txtNumFiles->setText(QString::number(tree.nodeCount())); });
    } else {
        handler.step([&] { m_closeFileInfo(); });
    }
    handler.step([&] { c.chkMakeTree->setEnabled(false); });
    handler.step([&] { c.timUpdate->start(); });
    handler.step([&] {
        state.TotalBytes = 0;
        state.FileCount = 0;
        state.UnreadableDirs = 0;
        state.Unused.clear(drive);
    });

    // A volume unmounted since start-up leaves its bare mount-point folder,
    // and one hidden by a later mount shows another filesystem there: neither
    // is this drive's data, so nothing is counted.
    bool available = false;
    handler.step([&] { available = m_window.catalogue().holds(rootPath); });
    if (available) {
        handler.step([&] {
            m_pump.setBeforePass([&tree] { tree.publish(); });
            analysis::DirectoryScan scan(m_listing, m_pump, m_dialogs, *this, tree, state);
            scan.run(mountPoint, root);
        });
        m_pump.setBeforePass({});
    }

    handler.step([] { setHourglass(false); });
    handler.step([&] {
        tree.publish();
        c.treeFiles->viewport()->update();
    });
    // Disabling the button sends the focus on to "E&xit"; it comes back at
    // the end, so that a Space meant for "&Stop Analysis..." cannot reach Exit.
    bool goHadFocus = false;
    handler.step([&] {
        goHadFocus = m_window.focusWidget() == c.cmdGo;
        c.cmdGo->setEnabled(false);
    });
    handler.step([&] { m_window.showSpaceUsed(state.TotalBytes, drive); });
    handler.step([&] { state.DriveIndex = drive; });
    views::TableFigures figures;
    if (handler.step([&] { figures = m_window.tableFigures(state.DriveIndex); }))
        c.listInfo->fillAtRunEnd(figures, handler);
    handler.step([&] {
        c.cmdGo->setText(QStringLiteral("&Analyze"));
        c.cmdGo->setEnabled(true);
        if (goHadFocus)
            c.cmdGo->setFocus(Qt::OtherFocusReason);
    });
    handler.step([&] {
        c.listDrives->setEnabled(true);
        c.chkMakeTree->setEnabled(true);
    });
    handler.step([&] { state.Analyzing = false; });
    handler.step([&] { c.timUpdate->stop(); });
    handler.step([&] { m_window.progressTick(); });
    handler.step([&] { m_window.setWindowTitle(QStringLiteral("Vastrel")); });
    handler.step([] { setHourglass(false); });
    handler.step([&] {
        const QString note = unreadableNote(state.UnreadableDirs);
        c.txtSize->setToolTip(platform::plainToolTip(note));
        c.statusBar->setPanelToolTip(QStringLiteral("Status"), note);
    });
    handler.step([&] {
        c.statusBar->setPanelText(QStringLiteral("Status"),
                                  available ? QStringLiteral("Ready.") : unavailableNote(rootPath));
    });
}

QString RunControl::unavailableNote(const QString &rootPath)
{
    return QStringLiteral("Drive %1 is no longer available.").arg(rootPath.left(2));
}

QString RunControl::unreadableNote(std::int64_t directories)
{
    if (directories <= 0)
        return {};
    if (directories == 1)
        return QStringLiteral("1 folder could not be read; what it holds is not counted.");
    return QStringLiteral("%1 folders could not be read; what they hold is not counted.")
        .arg(directories);
}

int RunControl::driveIndex() const
{
    return m_window.selectedDrive();
}

bool RunControl::autoExpand() const
{
    return m_window.controls().chkAutoExpand->isChecked();
}

bool RunControl::interruptible() const
{
    return m_window.controls().chkInterrupt->isChecked();
}

} // namespace vastrel::app
