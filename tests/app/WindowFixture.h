#pragma once

#include "app/DriveListWidget.h"
#include "app/StatusPanels.h"
#include "app/frmMain.h"
#include "platform/Environment.h"
#include "platform/QtEventPump.h"
#include "platform/ThreadedDirectoryListing.h"
#include "tests/doubles/FakeVolumes.h"
#include "tests/doubles/ScriptedDialogs.h"
#include "views/ComparisonTable.h"
#include "views/DirectoryTreeView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vastrel::tests {

// Records the exit codes the window ends the process with, instead of ending
// it, and the windows (their class names) still shown at the last exit.
struct ExitRecorder {
    std::vector<int> codes;
    QStringList shownAtExit;
    auto function()
    {
        return [this](int code) {
            codes.push_back(code);
            shownAtExit.clear();
            for (const QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    shownAtExit << QString::fromLatin1(window->metaObject()->className());
        };
    }
};

// A fixed disk's geometry: `clusterBytes` in 512-byte sectors and `clusters` in all.
inline platform::Geometry diskGeometry(std::int64_t clusterBytes, std::int64_t clusters)
{
    platform::Geometry geometry;
    geometry.bytesPerSector = 512;
    geometry.sectorsPerCluster = clusterBytes / 512;
    geometry.totalClusters = clusters;
    geometry.freeClusters = clusters / 2;
    return geometry;
}

// The main window over a canned machine, with scripted boxes and a recorded exit.
class WindowFixture : public ::testing::Test {
protected:
    // Makes the window (not loaded) for the machine in `volumes`.
    app::frmMain &create()
    {
        window = std::make_unique<app::frmMain>(
            app::frmMainServices{boxes ? *boxes : dialogs, volumeSource ? *volumeSource : volumes,
                                 listing ? *listing : realListing, pump ? *pump : realPump,
                                 environment ? *environment : realEnvironment, exits.function()});
        for (QAbstractItemModel *model :
             {c().listDrives->model(), c().listInfo->model(), c().treeFiles->model()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        return *window;
    }
    // Makes the window and runs its start-up.
    app::frmMain &load()
    {
        create();
        window->Form_Load();
        return *window;
    }
    const app::MainControls &c() const { return window->controls(); }

    // The texts of the drive list, in order.
    QStringList driveTexts() const
    {
        QStringList texts;
        for (int i = 0; i < c().listDrives->count(); ++i)
            texts << c().listDrives->item(i)->text();
        return texts;
    }
    // Clicks the drive item at 1-based `position` with the mouse.
    void clickDrive(int position)
    {
        app::DriveListWidget *list = c().listDrives;
        const QRect rect = list->visualItemRect(list->item(position - 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList tableColumn(int column) const
    {
        QStringList texts;
        for (int i = 0; i < c().listInfo->topLevelItemCount(); ++i)
            texts << c().listInfo->topLevelItem(i)->text(column);
        return texts;
    }
    QString status() const { return c().statusBar->statusText(); }

    // A desktop machine: a fixed root disk with 4 KB clusters and a second one
    // with 32 KB clusters, a CD and a network share.
    void typicalMachine()
    {
        volumes.add("/dev/sda2", "/", "ext4", "WORK DISK").geometry =
            diskGeometry(4096, 2500000); // 10,240,000,000 bytes: 10,000 MB
        volumes.add("/dev/sdb1", "/data", "xfs", "").geometry = diskGeometry(32768, 65000);
        volumes.add("/dev/sr0", "/media/cdrom", "iso9660", "UBUNTU 22");
        volumes.add("server:/export", "/mnt/share", "nfs4");
    }

    ScriptedDialogs dialogs;
    platform::Dialogs *boxes = nullptr; // null: the scripted `dialogs`
    FakeVolumes volumes;
    platform::VolumeSource *volumeSource = nullptr; // null: the canned `volumes`
    ExitRecorder exits;
    platform::DirectoryListing *listing = nullptr; // null: the real Linux one
    platform::EventPump *pump = nullptr;           // null: Qt's event loop
    platform::Environment *environment = nullptr;  // null: the real Linux one
    platform::ThreadedDirectoryListing realListing;
    platform::QtEventPump realPump;
    platform::LinuxEnvironment realEnvironment;
    std::unique_ptr<app::frmMain> window;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

} // namespace vastrel::tests
