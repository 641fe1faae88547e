// How the window follows the desktop: light and dark palettes (also switched
// while it is open), the user's locale, high-DPI scaling and accessible names.

#include "app/AppIcons.h"
#include "app/DarkPalette.h"
#include "app/MainControls.h"
#include "app/StatusPanels.h"
#include "tests/app/WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>

namespace vastrel::tests {
namespace {

// How far a colour's brightness lies from another's, 0 to 255.
int contrast(QColor a, QColor b)
{
    return std::abs(qGray(a.rgb()) - qGray(b.rgb()));
}

// The strongest contrast to `background` among the pixels of `area` in `image`.
int strongestInk(const QImage &image, const QRect &area, QColor background)
{
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
    return strongest;
}

// A widget as it is drawn now, in logical pixels.
QImage drawn(QWidget *widget)
{
    return widget->grab().toImage().scaled(widget->size());
}

// Sets the application palette for one test and puts the old one back.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette &palette) : m_previous(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_previous); }
    void set(const QPalette &palette) { QApplication::setPalette(palette); }

private:
    QPalette m_previous;
};

QPalette lightPalette()
{
    return QApplication::style()->standardPalette();
}

class DesktopTest : public WindowFixture {
protected:
    app::frmMain &showLoaded()
    {
        typicalMachine();
        app::frmMain &w = load();
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    // Checks that every box and list of the window paints its empty background
    // in the colours of `palette`: the lists and the tree in Base, the result
    // boxes in the button face.
    void expectBackgroundsOf(const QPalette &palette, const char *which)
    {
        c().tabMain->setCurrentIndex(1);
        QApplication::processEvents();
        const QImage tree = drawn(c().treeFiles->viewport());
        c().tabMain->setCurrentIndex(0);
        QApplication::processEvents();
        const QImage drives = drawn(c().listDrives->viewport());
        const QImage table = drawn(c().listInfo->viewport());
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        // Below the last item (the drives list four, the table six rows).
        EXPECT_EQ(drives.pixelColor(drives.width() / 2, drives.height() - 4), base) << which;
        EXPECT_EQ(table.pixelColor(table.width() / 2, table.height() - 4), base) << which;
        EXPECT_EQ(tree.pixelColor(tree.width() / 2, tree.height() - 4), base) << which;
        for (QLineEdit *box : {c().txtTotalSpace, c().txtNumFiles, c().txtSize}) {
            const QImage image = drawn(box);
            EXPECT_EQ(image.pixelColor(image.width() - 8, image.height() / 2),
                      palette.color(QPalette::Active, QPalette::Button))
                << which << " " << box->objectName().toStdString();
        }
    }
};

TEST_F(DesktopTest, BoxesAndListsTakeTheirColoursFromThePaletteAlsoWhenItChanges)
{
    PaletteScope scope(lightPalette());
    showLoaded();
    expectBackgroundsOf(lightPalette(), "light");
    scope.set(app::darkPalette());
    expectBackgroundsOf(app::darkPalette(), "switched to dark");
    scope.set(lightPalette());
    expectBackgroundsOf(lightPalette(), "back to light");
}

TEST_F(DesktopTest, DimmedRowsLookFadedButReadableInBothPalettes)
{
    for (const auto &[palette, which] :
         {std::pair{lightPalette(), "light"}, std::pair{app::darkPalette(), "dark"}}) {
        PaletteScope scope(palette);
        showLoaded(); // the 4 KB disk is selected: only the "04 KB" row stands out
        c().cmdOk->setFocus();
        QApplication::processEvents();
        const QImage table = drawn(c().listInfo->viewport());
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        const auto ink = [&](const QString &key, int column, bool picture) {
            const QModelIndex index = c().listInfo->indexFromItem(c().listInfo->row(key), column);
            QRect area = c().listInfo->visualRect(index);
            if (picture)
                area.setWidth(c().listInfo->iconSize().width() + 4);
            return strongestInk(table, area, base);
        };
        // Text in the figures column, and the row's picture.
        for (const bool picture : {false, true}) {
            const int normal = ink(QStringLiteral("04 KB"), picture ? 0 : 1, picture);
            const int dimmed = ink(QStringLiteral("08 KB"), picture ? 0 : 1, picture);
            EXPECT_LT(dimmed * 4, normal * 3) << which << (picture ? " picture" : " text");
            EXPECT_GT(dimmed, 40) << which << (picture ? " picture" : " text");
        }
        testers.clear();
        window.reset();
        volumes.volumes.clear();
    }
}

TEST_F(DesktopTest, TheDriveListKeepsItsSelectionWithoutFocusTheTableHidesIt)
{
    app::frmMain &w = showLoaded();
    (void)w;
    c().listInfo->setCurrentItem(c().listInfo->row(QStringLiteral("16 KB")));
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
    const auto rowColour = [](QAbstractItemView *view, const QModelIndex &index) {
        const QImage image = drawn(view->viewport());
        const QRect rect = view->visualRect(index);
        return image.pixelColor(rect.right() - 2, rect.center().y());
    };
    const QModelIndex drive = c().listDrives->model()->index(0, 0);
    const QModelIndex row = c().listInfo->indexFromItem(c().listInfo->row("16 KB"), 3);

    c().cmdOk->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(rowColour(c().listDrives, drive), highlight);
    EXPECT_EQ(rowColour(c().listInfo, row), base);

    c().listInfo->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(rowColour(c().listInfo, row), highlight);
    EXPECT_EQ(rowColour(c().listDrives, drive), highlight);
}

TEST_F(DesktopTest, EveryControlHasAnAccessibleNameAndEachBoxIsNamedByItsLabel)
{
    showLoaded();
    const auto name = [](QWidget *widget) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    };

    // Every control the user can reach: whatever takes the focus, and the
    // status panels.
    int checked = 0;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled())
            continue;
        EXPECT_FALSE(name(widget).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 12);
    for (const char *panel : {"Status", "Time"})
        EXPECT_FALSE(name(window->findChild<QLabel *>(panel)).isEmpty()) << panel;

    // A screen reader reads each box and list with the label above or beside it.
    const std::pair<QWidget *, const char *> named[] = {
        {c().listDrives, "Please select the drive to examine"},
        {c().txtTotalSpace, "Total Disk Space"},
        {c().txtNumFiles, "Number of files"},
        {c().txtSize, "Space used"},
        {c().listInfo, "Approximate Unused Cluster Space"},
        {c().treeFiles, "Directory Tree (file size/bytes wasted)"},
        {c().cmdGo, "Analyze"},
        {c().chkAutoExpand, "Automatically Expand Disk Tree"},
    };
    for (const auto &[widget, expected] : named)
        EXPECT_EQ(name(widget), QString::fromLatin1(expected)) << expected;

    // A caption written later, as a run does, names its box by itself soon after.
    c().lblNumFiles->setText(QStringLiteral("Number of files read:"));
    c().lbllistInfo->setText(QStringLiteral("Approximate Unused Cluster Space for Tested Files:"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return name(c().txtNumFiles) == "Number of files read"; }));
    EXPECT_EQ(name(c().listInfo), "Approximate Unused Cluster Space for Tested Files");
}

TEST(CaptionNames, DropAccessKeyMarksAndColons)
{
    const std::pair<const char *, const char *> cases[] = {
        {"&Total Disk Space:", "Total Disk Space"},
        {"E&xit", "Exit"},
        {"Directory Tree:  (file size/bytes wasted)", "Directory Tree (file size/bytes wasted)"},
        {"Save && Exit", "Save & Exit"},
        {"Approximate Unused Cluster Space", "Approximate Unused Cluster Space"},
        {"", ""},
    };
    for (const auto &[caption, name] : cases)
        EXPECT_EQ(app::nameFromCaption(QString::fromLatin1(caption)), QString::fromLatin1(name))
            << caption;
}

// Sets the default locale for one test and puts the old one back.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

TEST_F(DesktopTest, FiguresAndTheClockFollowTheUsersLocale)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    app::frmMain &w = showLoaded();
    w.showSpaceUsed(1234.5 * 1024000, 1);
    EXPECT_EQ(c().txtSize->text(), "1.234,5 MB");
    EXPECT_EQ(c().txtTotalSpace->text(), "10.000 MB");
}

TEST(StatusClock, ShowsTheTimeInTheLocalesShortFormat)
{
    const std::pair<QLocale, const char *> cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "^\\d\\d:\\d\\d$"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "^\\d{1,2}:\\d\\d\\s?(AM|PM)$"},
    };
    for (const auto &[locale, pattern] : cases) {
        LocaleScope scope(locale);
        app::StatusPanels panels;
        EXPECT_TRUE(
            QRegularExpression(QString::fromLatin1(pattern)).match(panels.timeText()).hasMatch())
            << locale.name().toStdString() << " " << panels.timeText().toStdString();
    }
}

TEST(Pictures, AreDrawnSharpAtEveryScale)
{
    // A picture for a screen of twice the density has its own detail: it is
    // not the single-density picture with every pixel doubled.
    const app::AppIcons icons;
    for (const QString &key : icons.pictures().keys()) {
        const QIcon picture = icons.picture(key);
        const QImage single = picture.pixmap(QSize(16, 16), 1.0).toImage();
        const QImage twice = picture.pixmap(QSize(16, 16), 2.0).toImage();
        ASSERT_EQ(twice.size(), QSize(32, 32)) << key.toStdString();
        EXPECT_NE(twice.convertToFormat(QImage::Format_ARGB32),
                  single.scaled(32, 32).convertToFormat(QImage::Format_ARGB32))
            << key.toStdString();
    }
    const QPixmap frame = icons.aniFrame(1, 2.0);
    EXPECT_EQ(frame.size(), QSize(64, 64));
    EXPECT_EQ(frame.deviceIndependentSize(), QSizeF(32, 32));
}

// Run a second time by CTest with QT_SCALE_FACTOR=2; skipped at scale 1.
TEST_F(DesktopTest, HighDpiScalesTheFixedWindowAndItsPictures)
{
    app::frmMain &w = showLoaded();
    if (w.devicePixelRatioF() < 2)
        GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
    EXPECT_EQ(w.size(), QSize(503, 374));
    EXPECT_EQ(w.grab().size(), QSize(1006, 748));
    EXPECT_EQ(c().imgAboutIcon->pixmap().size(), QSize(64, 64));
}

} // namespace
} // namespace vastrel::tests
