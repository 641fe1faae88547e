#include "WindowFixture.h"

#include <QAccessible>
#include <QAccessibleInterface>

namespace vastrel::tests {
namespace {

// One drive item as the list shows it: text, key, picture key, faded or not.
struct Item {
    QString text;
    QString key;
    QString picture;
    bool dimmed;
};

class DriveListMapping : public WindowFixture {
protected:
    void expectItems(const std::vector<Item> &expected)
    {
        ASSERT_EQ(c().listDrives->count(), int(expected.size()))
            << driveTexts().join('|').toStdString();
        for (int i = 0; i < int(expected.size()); ++i) {
            const QListWidgetItem *item = c().listDrives->item(i);
            const Item &want = expected[i];
            EXPECT_EQ(item->text(), want.text) << i;
            EXPECT_EQ(c().listDrives->keyAt(i + 1), want.key) << i;
            EXPECT_EQ(c().listDrives->isDimmed(i + 1), want.dimmed) << i;
            const QImage shown = item->icon().pixmap(16).toImage();
            if (want.picture.isEmpty())
                EXPECT_TRUE(item->icon().isNull()) << i;
            else
                EXPECT_EQ(shown, window->icons().picture(want.picture).pixmap(16).toImage()) << i;
        }
    }
};

TEST_F(DriveListMapping, ADesktopMachineListsEveryKindOfVolumeInLetterOrder)
{
    volumes.add("proc", "/proc", "proc");
    volumes.add("/dev/sda2", "/", "ext4", "WORK DISK", 0x802);
    volumes.add("sysfs", "/sys", "sysfs");
    volumes.add("tmpfs", "/run", "tmpfs"); // the system's own: left out
    volumes.add("/dev/sda1", "/boot/efi", "vfat", "");
    volumes.add("/dev/sdb1", "/media/user/My Stick", "vfat", "MY STICK").removable = true;
    volumes.add("/dev/sr0", "/media/user/UBUNTU 22", "iso9660", "UBUNTU 22");
    volumes.add("server:/export", "/mnt/share", "nfs4");
    volumes.add("tmpfs", "/tmp", "tmpfs");
    // A second mount of the root filesystem is not listed again.
    volumes.add("/dev/sda2", "/srv/data", "ext4", "WORK DISK", 0x802).mount.root = "/data";
    load();

    expectItems({
        {"Work Disk (C:)", "C:\\", "Hard Disk", false},
        {"(D:)", "D:\\", "Hard Disk", false},
        {"My Stick (E:)", "E:\\", "Floppy", true},
        {"Ubuntu 22 (F:)", "F:\\", "CD-ROM", true},
        {"(G:)", "G:\\", "Net Drive", true},
        {"(H:)", "H:\\", "RAMDISK", true},
    });
    // The tooltip tells where the volume is mounted and its filesystem, as plain text.
    EXPECT_TRUE(c().listDrives->item(2)->toolTip().contains("/media/user/My Stick (vfat)"));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(window->selectedDrive(), 1);
}

// Every row keeps the height of a 16 by 16 picture though the last drive has
// none; the tooltip gives the whole label, which a narrow list may cut, then
// where the volume is mounted; a screen reader hears the same, once, in the
// item's name, and, for a drive that cannot be analysed, why.
TEST_F(DriveListMapping, ItemsKeepTheirPictureHeightAndTellTheirWholeLabelAndWhy)
{
    volumes.add("/dev/sda2", "/", "ext4", "SYSTEM");
    volumes.add("/dev/sdb1", "/media/data", "ext4", "DATA_VOL-TWO WITH A LONG LABEL");
    volumes.add("/dev/sdc1", "/media/stick", "vfat", "STICK").removable = true;
    volumes.add("overlay", "/var/lib/box", "overlay"); // no type, no picture
    app::frmMain &w = load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    app::DriveListWidget *list = c().listDrives;
    ASSERT_EQ(list->count(), 4);
    ASSERT_TRUE(list->item(3)->icon().isNull());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_GE(list->visualItemRect(list->item(i)).height(), 16) << i;

    const QString wholeLabel = QStringLiteral("Data_Vol-Two With A Long Label (D:)");
    ASSERT_EQ(list->item(1)->text(), wholeLabel);
    EXPECT_LT(list->viewport()->width(), list->fontMetrics().horizontalAdvance(wholeLabel));
    EXPECT_EQ(list->item(1)->toolTip(), wholeLabel + "\n/media/data (ext4)");

    // A screen reader hears it all once, in the item's name: no description
    // repeats it.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(face);
    const auto name = [&](int row) {
        QAccessibleInterface *item = face->child(row);
        return item ? item->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name(1), wholeLabel + ", /media/data (ext4)");
    EXPECT_EQ(name(2),
              "Stick (E:), /media/stick (vfat), removable disk: only fixed disks can be analysed");
    EXPECT_TRUE(name(3).endsWith(", volume of unknown type: only fixed disks can be analysed"));
    for (int row = 0; row < list->count(); ++row)
        EXPECT_EQ(face->child(row)->text(QAccessible::Description), QString()) << row;
}

TEST_F(DriveListMapping, AContainerWithAnOverlayRootHasItsRootAsFixedDisk)
{
    volumes.add("overlay", "/", "overlay");
    volumes.add("tmpfs", "/dev/shm", "tmpfs");
    volumes.add("tmpfs", "/tmp", "tmpfs");
    volumes.add("/dev/vda1", "/etc/hosts", "ext4").mount.directory = false;
    load();
    expectItems({{"(C:)", "C:\\", "Hard Disk", false}, {"(D:)", "D:\\", "RAMDISK", true}});
    EXPECT_TRUE(c().cmdGo->isEnabled());
}

TEST_F(DriveListMapping, LettersEndAtZ)
{
    volumes.add("/dev/sda1", "/", "ext4", "");
    for (int i = 0; i < 30; ++i)
        volumes.add("/dev/sd" + std::to_string(i) + "1", "/mnt/disk" + std::to_string(i), "ext4",
                    "");
    load();
    ASSERT_EQ(c().listDrives->count(), 24);
    EXPECT_EQ(c().listDrives->keyAt(24), "Z:\\");
}

// Every way of moving the drive list's highlight runs the selection: the
// highlighted drive is the one whose figures show and that Analyze walks.
enum class Way { RightClick, MiddleClick, Keyboard, ScreenReader };

class DriveChoice : public WindowFixture, public ::testing::WithParamInterface<Way> {
protected:
    // Moves the highlight to the item at 1-based `position` the way under test.
    void choose(int position)
    {
        app::DriveListWidget *list = c().listDrives;
        const QPoint centre = list->visualItemRect(list->item(position - 1)).center();
        switch (GetParam()) {
        case Way::RightClick:
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, centre);
            break;
        case Way::MiddleClick:
            QTest::mouseClick(list->viewport(), Qt::MiddleButton, {}, centre);
            break;
        case Way::Keyboard:
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Home);
            for (int i = 1; i < position; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            break;
        case Way::ScreenReader: {
            QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(list);
            ASSERT_TRUE(shown && shown->tableInterface());
            EXPECT_TRUE(shown->tableInterface()->selectRow(position - 1));
            break;
        }
        }
    }
    // The 1-based positions of the highlighted items.
    std::vector<int> highlighted() const
    {
        std::vector<int> positions;
        for (int i = 0; i < c().listDrives->count(); ++i)
            if (c().listDrives->item(i)->isSelected())
                positions.push_back(i + 1);
        return positions;
    }
};

TEST_P(DriveChoice, TheHighlightedDriveIsTheSelectedOne)
{
    typicalMachine();
    load();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(c().txtTotalSpace->text(), "10,000 MB");

    choose(2); // the 32 KB disk
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    // The cursor is there too: the keys move on from it, and a screen
    // reader entering the list names it.
    EXPECT_EQ(c().listDrives->currentRow(), 1);
    EXPECT_EQ(window->selectedDrive(), 2);
    EXPECT_EQ(c().txtTotalSpace->text(), "2,080 MB");
    EXPECT_EQ(window->runState().driveClusterKB(), 32);
    EXPECT_TRUE(c().cmdGo->isEnabled());

    choose(3); // the CD
    EXPECT_EQ(highlighted(), std::vector<int>{3});
    EXPECT_EQ(window->selectedDrive(), 3);
    EXPECT_EQ(c().txtTotalSpace->text(), "n/a");
    EXPECT_FALSE(c().cmdGo->isEnabled());

    choose(1);
    EXPECT_EQ(highlighted(), std::vector<int>{1});
    EXPECT_EQ(window->selectedDrive(), 1);
    EXPECT_EQ(c().txtTotalSpace->text(), "10,000 MB");

    // During a run the choice is refused and the highlight returns.
    window->runState().setAnalyzing(true);
    choose(2);
    EXPECT_EQ(highlighted(), std::vector<int>{1});
    EXPECT_EQ(window->selectedDrive(), 1);
    EXPECT_EQ(c().txtTotalSpace->text(), "10,000 MB");
    window->runState().setAnalyzing(false);
    EXPECT_TRUE(dialogs.shown.empty());
}

std::string wayName(const ::testing::TestParamInfo<Way> &info)
{
    const char *const names[] = {"RightClick", "MiddleClick", "Keyboard", "ScreenReader"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, DriveChoice,
                         ::testing::Values(Way::RightClick, Way::MiddleClick, Way::Keyboard,
                                           Way::ScreenReader),
                         wayName);

// Ctrl+click on the highlighted drive, or a click beside the drives, would
// leave no drive highlighted; the highlight stays, and so do the figures.
TEST_F(DriveListMapping, TheHighlightCannotBeClickedAway)
{
    typicalMachine();
    load();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    clickDrive(2);
    app::DriveListWidget *list = c().listDrives;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(list->item(1)->isSelected());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(list->item(1)->isSelected());
    // A click or a drag in the empty area under the drives keeps it too.
    const QPoint empty(4, list->viewport()->height() - 4);
    ASSERT_FALSE(list->indexAt(empty).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(list->item(1)->isSelected());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseMove(list->viewport(), empty - QPoint(0, 8));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, empty - QPoint(0, 8));
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_EQ(window->selectedDrive(), 2);
    EXPECT_EQ(c().txtTotalSpace->text(), "2,080 MB");
}

// A label or mount point holding a right-to-left override or a newline
// neither reverses nor hides the drive letter: it shows isolated, with its
// controls visible, in the item and its tooltip.
TEST_F(DriveListMapping, LabelsAndMountPointsShowIsolatedWithTheirControlsVisible)
{
    volumes.add("/dev/sda1", "/", "ext4", "SYSTEM");
    volumes.add("/dev/sdb1", "/mnt/new\nline", "ext4", "EVIL\xe2\x80\xae\nLIVE");
    load();
    const QChar fsi(0x2068), pdi(0x2069), newline(0x240A), override(0x202E);
    EXPECT_EQ(c().listDrives->item(1)->text(), fsi + QStringLiteral("Evil") + override + newline +
                                                   QStringLiteral("Live") + pdi +
                                                   QStringLiteral(" (D:)"));
    // The tooltip's own lines: the whole label, then where it is mounted; the
    // newlines of the label and the mount point stay visible inside their line.
    const QStringList lines = c().listDrives->item(1)->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], c().listDrives->item(1)->text());
    EXPECT_EQ(lines[1], QStringLiteral("/mnt/new") + newline + QStringLiteral("line (ext4)"));
    EXPECT_EQ(c().listDrives->item(0)->text(), "System (C:)");
}

struct NoFixedCase {
    const char *name;
    bool anyDrives;
    platform::Answer answer;
};

class NoFixedDisk : public WindowFixture, public ::testing::WithParamInterface<NoFixedCase> {};

TEST_P(NoFixedDisk, StopsWithAMessageThenAsksToExit)
{
    const NoFixedCase &param = GetParam();
    if (param.anyDrives) {
        volumes.add("/dev/sdb1", "/media/stick", "vfat", "STICK").removable = true;
        volumes.add("/dev/sr0", "/media/cd", "iso9660");
    }
    dialogs.answers = {param.answer};
    load();

    ASSERT_GE(dialogs.shown.size(), 2u);
    EXPECT_FALSE(dialogs.shown[0].question);
    EXPECT_EQ(dialogs.shown[0].title, "Pausewell");
    EXPECT_EQ(dialogs.shown[0].text, "There were no fixed disks in your system.\r\n"
                                     "There is no reason to continue.");
    EXPECT_TRUE(dialogs.shown[1].question);
    EXPECT_EQ(dialogs.shown[1].text, "Are you sure you want to exit?");
    EXPECT_EQ(dialogs.shown[1].title, "Vastrel");
    if (param.answer == platform::Answer::Yes) {
        EXPECT_EQ(exits.codes, std::vector<int>{0});
        return;
    }
    EXPECT_TRUE(exits.codes.empty());
    // Declined: start-up goes on and ends with "Ready.".
    EXPECT_EQ(status(), "Ready.");
    if (param.anyDrives) {
        EXPECT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(window->selectedDrive(), 1);
        EXPECT_FALSE(c().cmdGo->isEnabled());
        EXPECT_EQ(tableColumn(1), QStringList(6, QStringLiteral("n/a")));
    } else {
        // Selecting item 1 of an empty list fails in start-up's own box.
        ASSERT_EQ(dialogs.shown.size(), 3u);
        EXPECT_EQ(dialogs.shown[2].title, "Form_Load");
        EXPECT_EQ(window->selectedDrive(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoFixedDisk,
    ::testing::Values(NoFixedCase{"RemovableAndCdDeclined", true, platform::Answer::No},
                      NoFixedCase{"RemovableAndCdConfirmed", true, platform::Answer::Yes},
                      NoFixedCase{"EmptyTableCancelled", false, platform::Answer::Cancel}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vastrel::tests
