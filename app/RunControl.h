#pragma once

#include "analysis/ScanSink.h"
#include "platform/DirectoryListing.h"
#include "platform/ErrorHandler.h"
#include "platform/EventPump.h"

#include <QMetaObject>
#include <QString>
#include <functional>

namespace vastrel::app {

class frmMain;

// The Analyze/Stop button (cmdGo_Click). Idle, a click walks the selected
// drive: the window switches to running, the table's values and the tree are
// cleared, the walk runs with the window kept alive through its yields, and at
// its end the Space-used box and the table are filled and the window returns
// to idle. A drive whose volume is no longer mounted where it was listed is
// not walked: that run counts nothing and the status panel says why. Running, a click asks whether
// to stop and on Yes raises the flag the walk tests at its next counted entry. Every step runs
// under the handler "cmdGo_Click", so a failing step never leaves the window half switched.
class RunControl : private analysis::ScanControls {
public:
    // `closeFileInfo` closes the File Info window when it is open. The pump
    // follows "&Interruptible Search" from here on, also during a walk.
    RunControl(frmMain &window, platform::DirectoryListing &listing, platform::EventPump &pump,
               platform::Dialogs &dialogs, std::function<void()> closeFileInfo);
    ~RunControl();
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    void cmdGo_Click();

    // What the status panel's tooltip says after a run that met directories it
    // could not read; empty when there were none.
    static QString unreadableNote(std::int64_t directories);
    // What the status panel says after a run on the drive at `rootPath`
    // ("D:\") when its volume was no longer mounted where it was listed:
    // "Drive D: is no longer available."
    static QString unavailableNote(const QString &rootPath);

private:
    void stopFace(platform::ErrorHandler &handler);
    void startFace(platform::ErrorHandler &handler);

    // ScanControls: read live from the window for every entry.
    int driveIndex() const override;
    bool autoExpand() const override;
    bool interruptible() const override;

    frmMain &m_window;
    platform::DirectoryListing &m_listing;
    platform::EventPump &m_pump;
    platform::Dialogs &m_dialogs;
    std::function<void()> m_closeFileInfo;
    QMetaObject::Connection m_interruptible;
};

} // namespace vastrel::app
