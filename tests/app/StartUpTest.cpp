// Start-up: the About tab and the removal of a leftover Log.txt.

#include "RunFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vastrel::tests {
namespace {

// One row of the About-tab table; `name` becomes the test's name suffix through the lambda at the
// end of the instantiation.
struct UserCase {
    const char *name;
    const char *user;  // what the system reports
    const char *shown; // what the About tab shows
};

class AboutTab : public RunFixture, public ::testing::WithParamInterface<UserCase> {};

TEST_P(AboutTab, ShowsTheProgramItsVersionAndTheUserAsPlainText)
{
    typicalMachine();
    testEnvironment.user = QString::fromUtf8(GetParam().user);
    load();

    // The label holds the product name and the version on two lines, and the version part keeps
    // its leading blank after the split.
    EXPECT_EQ(c().lblProductNameVersion->text().split('\n'),
              (QStringList{"Vastrel", " Version 1.0.1"}));
    EXPECT_EQ(c().lblProductDescription->text(),
              "32-bit Tool for Examining Hard Disk Cluster Effectiveness");
    const QString copyright = c().lblLegalCopyright->text();
    EXPECT_TRUE(copyright.startsWith("Copyright \u00a9 ")) << copyright.toStdString();
    EXPECT_FALSE(copyright.contains('\n'));
    EXPECT_EQ(c().lblUserName->text(), QString::fromUtf8(GetParam().shown));
    // Plain text on every label is what makes the markup-like user appear literally, tags and
    // entity included, instead of being rendered.
    for (const QLabel *label : {c().lblProductNameVersion, c().lblProductDescription,
                                c().lblLegalCopyright, c().lblUserName})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_FALSE(c().imgAboutIcon->pixmap().isNull());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(status(), "Ready.");
}

// Blanks around the user's name are trimmed ("  bob " becomes "bob"), markup is shown as given,
// and an empty user leaves the label empty.
INSTANTIATE_TEST_SUITE_P(Users, AboutTab,
                         ::testing::Values(UserCase{"Plain", "ann", "ann"},
                                           UserCase{"Blanks", "  bob ", "bob"},
                                           UserCase{"LooksLikeMarkup",
                                                    "<b>root</b> &amp; <i>co</i>",
                                                    "<b>root</b> &amp; <i>co</i>"},
                                           UserCase{"Unknown", "", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// What sits at program/Log.txt before start-up.
enum class LeftOver { File, LinkToAFile, Nothing, Folder };

struct LogCase {
    const char *name;
    LeftOver leftOver;
    bool gone; // no Log.txt of any kind left in the program folder
};

class LogFile : public RunFixture, public ::testing::WithParamInterface<LogCase> {};

// A file that cannot be opened yields an empty string, so the comparison with the expected text
// then fails.
std::string contentOf(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(LogFile, IsRemovedFromTheProgramFolderWithoutFollowingALinkOrSayingAWord)
{
    namespace fs = std::filesystem;
    typicalMachine();
    tree.dir("program");
    tree.dir("elsewhere");
    // Decoys that must keep their content: a file beyond the link, a log.txt differing only in
    // case, and the program itself.
    std::ofstream(tree / "elsewhere/target.txt") << "keep me";
    std::ofstream(tree / "program/log.txt") << "another name";
    std::ofstream(tree / "program/vastrel") << "the program";
    const std::string log = tree / "program/Log.txt";
    switch (GetParam().leftOver) {
    case LeftOver::File:
        std::ofstream(log) << "old log";
        break;
    case LeftOver::LinkToAFile:
        // The link is relative to the program folder, so removing Log.txt must delete the link and
        // leave elsewhere/target.txt intact.
        tree.symlink("../elsewhere/target.txt", "program/Log.txt");
        break;
    case LeftOver::Nothing:
        break;
    case LeftOver::Folder:
        // A folder under the name is expected to stay, as its case marks `gone` false.
        tree.dir("program/Log.txt");
        break;
    }
    testEnvironment.folder = tree / "program";
    load();

    // symlink_status looks at the link itself, so a link still standing counts as left over even
    // though its target exists elsewhere.
    EXPECT_EQ(!fs::exists(fs::symlink_status(log)), GetParam().gone);
    EXPECT_EQ(contentOf(tree / "elsewhere/target.txt"), "keep me");
    EXPECT_EQ(contentOf(tree / "program/log.txt"), "another name");
    EXPECT_EQ(contentOf(tree / "program/vastrel"), "the program");
    // Start-up stays silent in every case, including the folder it leaves alone.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(status(), "Ready.");
}

INSTANTIATE_TEST_SUITE_P(LeftOvers, LogFile,
                         ::testing::Values(LogCase{"File", LeftOver::File, true},
                                           LogCase{"LinkToAFile", LeftOver::LinkToAFile, true},
                                           LogCase{"Nothing", LeftOver::Nothing, true},
                                           LogCase{"FolderIsLeftAlone", LeftOver::Folder, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vastrel::tests
