#include "app/frmMain.h"

#include "app/ApplicationInfo.h"
#include "app/DriveListWidget.h"
#include "app/RunControl.h"
#include "app/StatusPanels.h"
#include "platform/widgets/LineEditAccessible.h"
#include "platform/widgets/PlainToolTip.h"
#include "support/DisplayName.h"
#include "support/Failure.h"
#include "views/DirectoryTreeAccessible.h"
#include "views/DirectoryTreeView.h"
#include "views/ErrorHandler.h"
#include "views/frmInfo.h"
#include "views/model/DirectoryTreeModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <cstdlib>

namespace vastrel::app {

namespace {

// Why a drive of `type` cannot be analysed, for screen readers (sighted users
// see it drawn faded); empty for a fixed disk.
QString whyNotAnalysed(drives::DriveType type)
{
    QString kind;
    switch (type) {
    case drives::DriveType::Fixed:
        return {};
    case drives::DriveType::Removable:
        kind = QObject::tr("removable disk");
        break;
    case drives::DriveType::Remote:
        kind = QObject::tr("network share");
        break;
    case drives::DriveType::CdRom:
        kind = QObject::tr("optical disc");
        break;
    case drives::DriveType::RamDisk:
        kind = QObject::tr("RAM disk");
        break;
    default:
        kind = QObject::tr("volume of unknown type");
        break;
    }
    return kind + QObject::tr(": only fixed disks can be analysed");
}

QString copyrightNotice()
{
    return QStringLiteral("Copyright \u00a9 2026 the %1 developers").arg(productName());
}

// The name on the first line, " Version 1.0.1" on the second.
QString versionText()
{
    return productName() + QStringLiteral("\n Version ") + productVersion();
}

} // namespace

void exitAtOnce(int code)
{
    std::_Exit(code);
}

frmMain::frmMain(frmMainServices services, QWidget *parent)
    : QMainWindow(parent), m_services(std::move(services)), m_progress(m_format, productName()),
      m_catalogue(m_services.volumes)
{
    // The directory tree's own accessible interface, before the tree exists,
    // and the boxes', which screen readers read whole.
    views::installTreeAccessibility();
    platform::installLineEditAccessibility();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(productName());
    setWindowIcon(m_icons.windowIcon());
    // A fixed border with minimise and close boxes, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // The window has a fixed size: its texts use the desktop's font, at most
    // 8 points, so that every caption fits in its place.
    QFont text = font();
    if (text.pointSizeF() > 8)
        text.setPointSizeF(8);
    setFont(text);

    m_controls = buildMainControls(*this, m_format, m_readOnlyFilter);
    setFixedSize(windowWidth, windowHeight);

    m_treeModel = std::make_unique<views::DirectoryTreeModel>(m_format, m_icons.pictures());
    m_controls.treeFiles->setTreeModel(m_treeModel.get());

    RunWindow &runSide = *this;
    m_run = std::make_unique<RunControl>(
        runSide, m_state, m_catalogue, *m_treeModel,
        RunControl::Services{m_services.listing, m_services.pump, m_services.dialogs});

    connectEvents();
    m_controls.timUpdate->start();
}

frmMain::~frmMain()
{
    // The tree view must let go of the model before the model goes.
    m_controls.treeFiles->setTreeModel(nullptr);
}

void frmMain::connectEvents()
{
    const MainControls &c = m_controls;
    connect(c.listDrives, &DriveListWidget::listClicked, this, &frmMain::listDrives_Click);
    connect(c.listInfo, &views::ComparisonTable::headerClicked, this,
            &frmMain::listInfo_ColumnClick);
    // On every change of the box, not only a click: a screen reader's
    // "Toggle" changes it without one.
    connect(c.chkMakeTree, &QCheckBox::toggled, this, &frmMain::chkMakeTree_Click);
    connect(c.cmdOk, &QPushButton::clicked, this, &frmMain::cmdOk_Click);
    connect(c.cmdGo, &QPushButton::clicked, this, &frmMain::cmdGo_Click);
    connect(c.treeFiles, &views::DirectoryTreeView::treeDoubleClicked, this,
            &frmMain::treeFiles_DblClick);
    connect(c.timUpdate, &QTimer::timeout, this, &frmMain::progressTick);
    // The pump follows "&Interruptible Search" from the start, also during a walk.
    platform::EventPump *pump = &m_services.pump;
    pump->setInterruptible(c.chkInterrupt->isChecked());
    connect(c.chkInterrupt, &QCheckBox::toggled, this,
            [pump](bool on) { pump->setInterruptible(on); });
    // The tree makes what it adds visible while the option is on, also when
    // it is switched during a walk.
    m_treeModel->setAutoExpand(c.chkAutoExpand->isChecked());
    connect(c.chkAutoExpand, &QCheckBox::toggled, m_treeModel.get(),
            &views::DirectoryTreeModel::setAutoExpand);
    connect(&m_sessionEnd, &SessionEndWatcher::ending, this, [this](SessionEndWatcher::Kind kind) {
        QueryUnload(kind == SessionEndWatcher::Kind::Termination ? CloseReason::TaskManager
                                                                 : CloseReason::SessionEnd);
    });
}

void frmMain::Form_Load()
{
    const MainControls &c = m_controls;
    views::ErrorHandler handler(m_services.dialogs, QStringLiteral("Form_Load"));
    handler.step([&] { centreOnScreen(); });
    c.imgAboutIcon->setPixmap(m_icons.aniFrame(1, devicePixelRatioF()));
    c.lblProductNameVersion->setText(versionText());
    c.lblProductDescription->setText(productDescription());
    c.lblLegalCopyright->setText(copyrightNotice());
    // An unknown user leaves the name empty, without a message.
    handler.step([&] { c.lblUserName->setText(m_services.environment.userName().trimmed()); });
    const QIcon disk = m_icons.picture(QStringLiteral("Hard Disk"));
    for (int i = 1; i <= analysis::ClusterSizes::count; ++i)
        handler.step([&] { c.listInfo->appendRow(i, disk); });
    c.statusBar->setStatusText(tr("Reading drive information..."));
    fillDriveList(handler);
    // "Log.txt" in the program folder is deleted at every start; a missing
    // file or a folder that cannot be written is passed over.
    views::ErrorHandler::silent().step([&] {
        platform::Environment &environment = m_services.environment;
        environment.deleteFile(environment.programFolder(), "Log.txt");
    });
    // An empty list has no first item: that failure shows in start-up's box.
    handler.step([&] { c.listDrives->selectPosition(1); });
    listDrives_Click();
    m_state.setAnalyzing(false);
    c.statusBar->setStatusText(tr("Ready."));
}

void frmMain::centreOnScreen()
{
    const QScreen *display = screen();
    if (!display)
        throw support::Failure("The screen's size is not known");
    const QRect area = display->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void frmMain::fillDriveList(views::ErrorHandler &startup)
{
    // A failure to read the volumes is passed over silently: the list stays empty.
    views::ErrorHandler::silent().step([&] { m_catalogue.read(); });
    DriveListWidget *list = m_controls.listDrives;
    for (const drives::Drive &drive : m_catalogue.drives()) {
        const QString key = drives::pictureKey(drive.typeName);
        const QIcon picture = key.isEmpty() ? QIcon() : m_icons.picture(key);
        // The whole label (the list may cut it), then where it is mounted.
        const QString about = drive.text + QLatin1Char('\n') +
                              support::shownName(drive.mount.mountPoint) + QStringLiteral(" (") +
                              support::shownName(drive.mount.fsType) + QStringLiteral(")");
        const QString why = whyNotAnalysed(drive.type);
        list->appendItem(drive.rootPath, drive.text, picture, about,
                         why.isEmpty() ? about : about + QLatin1Char('\n') + why);
        list->setDimmed(list->count(), drive.dimmed());
    }
    startup.step([&] {
        if (m_catalogue.hasFixedDisk())
            return;
        m_services.dialogs.critical(QString::fromLatin1(drives::noFixedDiskMessage),
                                    QString::fromLatin1(drives::noFixedDiskTitle));
        QueryUnload(CloseReason::Code);
    });
}

void frmMain::listDrives_Click()
{
    DriveListWidget *list = m_controls.listDrives;
    // Clicks are ignored for the whole run, also between a confirmed stop and
    // its end, so the table always belongs to the drive being analysed.
    if (m_state.analyzing()) {
        // The click moved the highlight; it goes back to the drive being analysed.
        if (m_selectedDrive > 0)
            list->selectPosition(m_selectedDrive);
        return;
    }
    views::ErrorHandler handler(m_services.dialogs, QStringLiteral("listDrives_Click"));
    for (int position = 1; position <= list->count(); ++position) {
        if (list->item(position - 1)->isSelected())
            showDriveSelection(position, handler);
    }
}

void frmMain::showDriveSelection(int position, views::ErrorHandler &handler)
{
    const MainControls &c = m_controls;
    m_selectedDrive = position;
    const QString rootPath = c.listDrives->keyAt(position);
    c.listInfo->setCopyHeading(c.listDrives->item(position - 1)->text());
    if (m_catalogue.driveType(rootPath) != drives::DriveType::Fixed) {
        c.cmdGo->setEnabled(false);
        c.txtTotalSpace->setText(QStringLiteral("n/a"));
        c.listInfo->markNotApplicable(handler);
        showBoxesOrigin();
        return;
    }
    c.cmdGo->setEnabled(true);
    handler.step([&] { m_state.setDriveGeometry(m_catalogue.geometry(rootPath)); });
    handler.step(
        [&] { c.txtTotalSpace->setText(m_format.format(m_state.driveTotalMB(), u"#,##0 MB")); });
    views::TableFigures figures;
    if (handler.step([&] { figures = tableFigures(position); }))
        c.listInfo->fillAfterSelection(figures, handler);
    showBoxesOrigin();
    // One pass of the event loop: the new figures are painted before the
    // handler returns, even while a held arrow key selects drive after drive.
    QCoreApplication::processEvents();
}

views::TableFigures frmMain::tableFigures(int driveIndex) const
{
    views::TableFigures figures;
    figures.totalMB = m_state.driveTotalMB();
    figures.clusterKB = m_state.driveClusterKB();
    // A drive never analysed has nothing unused yet, and nothing used.
    if (const analysis::RunResult *result = m_run->lastResult(driveIndex)) {
        for (int i = 1; i <= analysis::ClusterSizes::count; ++i)
            figures.unused[i - 1] = result->figures.unused.unused(std::size_t(i - 1));
        figures.usedBytes = result->figures.usedBytes;
    }
    return figures;
}

void frmMain::showSpaceUsed(support::UInt128 totalBytes, int driveIndex)
{
    m_controls.txtSize->setText(m_format.format(analysis::megabytes(totalBytes), u"#,##0.0 MB"));
    m_spaceUsedDrive = driveIndex;
}

void frmMain::showBoxesOrigin()
{
    const MainControls &c = m_controls;
    QString origin;
    if (m_spaceUsedDrive > 0 && m_spaceUsedDrive != m_selectedDrive &&
        m_spaceUsedDrive <= c.listDrives->count())
        origin = tr("From the run of %1").arg(c.listDrives->item(m_spaceUsedDrive - 1)->text());
    c.txtNumFiles->setToolTip(platform::plainToolTip(origin));
    c.txtNumFiles->setAccessibleDescription(origin);
    QStringList sizeLines;
    for (const QString &line : {origin, m_runNote})
        if (!line.isEmpty())
            sizeLines << line;
    c.txtSize->setToolTip(platform::plainToolTip(sizeLines.join(QLatin1Char('\n'))));
    c.txtSize->setAccessibleDescription(sizeLines.join(QStringLiteral(". ")));
}

void frmMain::listInfo_ColumnClick(int column)
{
    m_controls.listInfo->columnClick(column);
}

void frmMain::chkMakeTree_Click()
{
    QCheckBox *autoExpand = m_controls.chkAutoExpand;
    if (m_controls.chkMakeTree->isChecked()) {
        // With nothing remembered the auto-expand box keeps its state.
        if (m_rememberedAutoExpand)
            autoExpand->setChecked(*m_rememberedAutoExpand);
        autoExpand->setEnabled(true);
    } else {
        m_rememberedAutoExpand = autoExpand->isChecked();
        autoExpand->setChecked(false);
        autoExpand->setEnabled(false);
    }
}

void frmMain::cmdGo_Click()
{
    m_run->cmdGo_Click();
}

const analysis::RunResult *frmMain::lastResult(int drive) const
{
    return m_run->lastResult(drive);
}

void frmMain::treeFiles_DblClick()
{
    if (m_treeModel->tree().nodeCount() == 0)
        return;
    if (!m_fileInfo)
        m_fileInfo = new views::frmInfo(this);
    // The selected node, not the current one: a click beside the nodes can
    // leave a current node that is not selected.
    const QModelIndex selected = m_treeModel->indexOf(m_controls.treeFiles->selectedNode());
    m_fileInfo->showNode(*m_treeModel, selected, m_state.driveClusterBytes(), m_services.dialogs);
}

bool frmMain::interruptible() const
{
    return m_controls.chkInterrupt->isChecked();
}

QString frmMain::rootPathOf(int drive) const
{
    return m_controls.listDrives->keyAt(drive);
}

bool frmMain::makeTreeChecked() const
{
    return m_controls.chkMakeTree->isChecked();
}

// The pointer of the whole application. Only one override is ever in force.
void frmMain::showBusy(bool busy)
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

void frmMain::showRunStarting(views::ErrorHandler &handler)
{
    const MainControls &c = m_controls;
    c.statusBar->setStatusText(tr("Reading file information..."));
    c.statusBar->setStatusToolTip(QString());
    c.statusBar->announce(c.statusBar->statusText());
    showResultCaptions(c, ResultCaptions::Running);
    showGoCaption(c, true);
    c.txtSize->clear();
    // The boxes show this run's figures from now on.
    m_spaceUsedDrive = m_selectedDrive;
    m_runNote.clear();
    showBoxesOrigin();
    c.txtNumFiles->clear();
    c.listInfo->clearValues(handler);
}

void frmMain::showTreeRoot(analysis::NodeId root)
{
    m_controls.treeFiles->scrollTo(m_treeModel->indexOf(root));
    m_controls.txtNumFiles->setText(QString::number(m_treeModel->tree().nodeCount()));
}

void frmMain::closeFileInfo()
{
    if (m_fileInfo)
        m_fileInfo->close();
}

void frmMain::showWalking()
{
    m_controls.chkMakeTree->setEnabled(false);
    m_controls.timUpdate->start();
}

void frmMain::showStopConfirmed()
{
    showResultCaptions(m_controls, ResultCaptions::Stopped);
    showGoCaption(m_controls, false);
    m_controls.chkMakeTree->setEnabled(true);
}

void frmMain::showWalkEnded()
{
    m_controls.treeFiles->viewport()->update();
    // Disabling the button sends the focus on to "E&xit"; showIdle() brings it
    // back, so that a Space meant for "&Stop Analysis..." cannot reach Exit.
    m_goHadFocus = focusWidget() == m_controls.cmdGo;
    m_controls.cmdGo->setEnabled(false);
}

void frmMain::showTableAtRunEnd(int drive, views::ErrorHandler &handler)
{
    views::TableFigures figures;
    if (handler.step([&] { figures = tableFigures(drive); }))
        m_controls.listInfo->fillAtRunEnd(figures, handler);
}

void frmMain::showIdle(const QString &problem, const QString &note)
{
    const MainControls &c = m_controls;
    showGoCaption(c, false);
    c.cmdGo->setEnabled(true);
    if (m_goHadFocus)
        c.cmdGo->setFocus(Qt::OtherFocusReason);
    c.listDrives->setEnabled(true);
    c.chkMakeTree->setEnabled(true);
    c.timUpdate->stop();
    progressTick();
    setWindowTitle(productName());
    showBusy(false);
    m_runNote = note;
    showBoxesOrigin();
    c.statusBar->setStatusToolTip(note);
    c.statusBar->setStatusText(problem.isEmpty() ? tr("Ready.") : problem);
    // A screen reader hears the end of the run, as the status bar shows it,
    // with the figures, wherever the focus is.
    QString spoken = c.statusBar->statusText();
    if (!c.txtNumFiles->text().isEmpty() && !c.txtSize->text().isEmpty())
        spoken += QLatin1Char(' ') +
                  tr("%1 files, %2 used").arg(c.txtNumFiles->text(), c.txtSize->text());
    c.statusBar->announce(spoken);
}

void frmMain::cmdOk_Click()
{
    QueryUnload(CloseReason::Code);
}

bool frmMain::QueryUnload(CloseReason reason)
{
    if (m_ended)
        return true;
    switch (reason) {
    case CloseReason::User:
    case CloseReason::Code:
    case CloseReason::Parent: {
        // A box that cannot be shown counts as Cancel.
        platform::Answer answer = platform::Answer::Cancel;
        views::ErrorHandler::silent().step([&] {
            answer =
                m_services.dialogs.question(tr("Are you sure you want to exit?"), productName());
        });
        if (answer != platform::Answer::Yes)
            return false;
        endProcess();
        return true;
    }
    case CloseReason::SessionEnd:
    case CloseReason::TaskManager:
        break;
    }
    endProcess();
    return true;
}

void frmMain::endProcess()
{
    m_ended = true;
    // The real exit never returns. Should a stand-in return, a walk in
    // progress reads no further entry behind the closed window.
    m_state.setStopRequested(true);
    // A reader thread held in the kernel by a disk that stopped answering
    // keeps the process (and its connection to the display) alive until the
    // disk answers: every window, a box still open among them, goes now, and
    // the display server is told before the process ends, so that nothing
    // stays drawn and dead meanwhile.
    for (QWidget *shown : QApplication::topLevelWidgets())
        shown->hide();
    QGuiApplication::sync();
    m_services.exitProcess(0);
}

void frmMain::progressTick()
{
    analysis::ProgressTick tick;
    views::ErrorHandler::silent().step([&] { tick = m_progress.tick(m_state, isMinimized()); });
    if (tick.countText) {
        m_controls.txtNumFiles->setText(*tick.countText);
        m_controls.txtNumFiles->repaint();
    }
    m_controls.imgAboutIcon->setPixmap(m_icons.aniFrame(tick.frame, devicePixelRatioF()));
    setWindowTitle(tick.caption);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->setAccepted(QueryUnload(CloseReason::User));
}

void frmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        progressTick();
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    progressTick();
}

} // namespace vastrel::app
