#include "WindowFixture.h"

#include <QAccessible>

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
    volumes.add("tmpfs", "/run", "tmpfs");
    volumes.add("/dev/sda1", "/boot/efi", "vfat", "");
    volumes.add("/dev/sdb1", "/media/user/My Stick", "vfat", "MY STICK").removable = true;
    volumes.add("/dev/sr0", "/media/user/UBUNTU 22", "iso9660", "UBUNTU 22");
    volumes.add("server:/export", "/mnt/share", "nfs4");
    // A second mount of the root filesystem is not listed again.
    volumes.add("/dev/sda2", "/srv/data", "ext4", "WORK DISK", 0x802).mount.root = "/data";
    load();

    expectItems({
        {"Work Disk (C:)", "C:\\", "Hard Disk", false},
        {" (D:)", "D:\\", "Hard Disk", false},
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
// where the volume is mounted; a screen reader hears the same and, for a
// drive that cannot be analysed, why.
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

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(face);
    const auto description = [&](int row) {
        QAccessibleInterface *item = face->child(row);
        return item ? item->text(QAccessible::Description) : QString();
    };
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), wholeLabel);
    EXPECT_EQ(description(1), wholeLabel + "\n/media/data (ext4)");
    EXPECT_EQ(description(2), "Stick (E:)\n/media/stick (vfat)\n"
                              "removable disk: only fixed disks can be analysed");
    EXPECT_TRUE(
        description(3).endsWith("\nvolume of unknown type: only fixed disks can be analysed"));
}

TEST_F(DriveListMapping, AContainerWithAnOverlayRootHasItsRootAsFixedDisk)
{
    volumes.add("overlay", "/", "overlay");
    volumes.add("tmpfs", "/dev/shm", "tmpfs");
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
    EXPECT_EQ(window->runState().Unused.driveCount(), 24);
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
        EXPECT_EQ(window->runState().Unused.driveCount(), 0);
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
