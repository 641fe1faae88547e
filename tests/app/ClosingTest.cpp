#include "WindowFixture.h"
#include "platform/widgets/QtDialogs.h"

#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vastrel::tests {
namespace {

enum class Trigger {
    ExitButton,
    CloseBox,
    ParentClosing,
    SessionEnd,
    TerminateSignal,
    InterruptSignal,
    HangUpSignal
};

struct CloseCase {
    const char *name;
    Trigger trigger;
    platform::Answer answer; // the answer to the question, when one is asked
    bool asks;
    bool ends;
};

class Closing : public WindowFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, AsksTheUserAndEndsOnlyOnYesWhileTheSystemEndsWithoutAsking)
{
    const CloseCase &param = GetParam();
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(c().listDrives->viewport(), Qt::LeftButton, {},
                      c().listDrives->visualItemRect(c().listDrives->item(1)).center());
    const QStringList tableBefore = tableColumn(1);
    dialogs.answers = {param.answer};

    switch (param.trigger) {
    case Trigger::ExitButton:
        QTest::mouseClick(c().cmdOk, Qt::LeftButton);
        break;
    case Trigger::CloseBox:
        w.close();
        break;
    case Trigger::ParentClosing:
        EXPECT_EQ(w.QueryUnload(app::CloseReason::Parent), param.ends);
        break;
    case Trigger::SessionEnd:
        w.QueryUnload(app::CloseReason::SessionEnd);
        break;
    case Trigger::TerminateSignal:
    case Trigger::InterruptSignal:
    case Trigger::HangUpSignal:
        std::raise(param.trigger == Trigger::TerminateSignal   ? SIGTERM
                   : param.trigger == Trigger::InterruptSignal ? SIGINT
                                                               : SIGHUP);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !exits.codes.empty(); }));
        break;
    }

    ASSERT_EQ(dialogs.shown.size(), param.asks ? 1u : 0u);
    if (param.asks) {
        EXPECT_TRUE(dialogs.shown[0].question);
        EXPECT_EQ(dialogs.shown[0].text, "Are you sure you want to exit?");
        EXPECT_EQ(dialogs.shown[0].title, "Vastrel");
    }
    if (param.ends) {
        EXPECT_EQ(exits.codes, std::vector<int>{0});
        EXPECT_EQ(exits.shownAtExit, QStringList()) << "every window goes before the process";
        return;
    }
    // Kept open: nothing changed.
    EXPECT_TRUE(exits.codes.empty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.selectedDrive(), 2);
    EXPECT_EQ(tableColumn(1), tableBefore);
    EXPECT_EQ(c().txtTotalSpace->text(), "2,080 MB");
}

using platform::Answer;
INSTANTIATE_TEST_SUITE_P(
    Cases, Closing,
    ::testing::Values(CloseCase{"ExitYes", Trigger::ExitButton, Answer::Yes, true, true},
                      CloseCase{"ExitNo", Trigger::ExitButton, Answer::No, true, false},
                      CloseCase{"ExitCancel", Trigger::ExitButton, Answer::Cancel, true, false},
                      CloseCase{"CloseBoxYes", Trigger::CloseBox, Answer::Yes, true, true},
                      CloseCase{"CloseBoxCancel", Trigger::CloseBox, Answer::Cancel, true, false},
                      CloseCase{"ParentYes", Trigger::ParentClosing, Answer::Yes, true, true},
                      CloseCase{"ParentNo", Trigger::ParentClosing, Answer::No, true, false},
                      CloseCase{"SessionEnd", Trigger::SessionEnd, Answer::No, false, true},
                      CloseCase{"Terminated", Trigger::TerminateSignal, Answer::No, false, true},
                      CloseCase{"Interrupted", Trigger::InterruptSignal, Answer::No, false, true},
                      CloseCase{"HungUp", Trigger::HangUpSignal, Answer::No, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Ctrl+C meant for a shell's foreground job is not meant for a window that a
// script started in the background, with SIGINT ignored: it stays ignored,
// and the window stays open.
TEST_F(WindowFixture, AnInterruptStartedIgnoredStaysIgnored)
{
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &before), 0);
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    std::raise(SIGINT);
    QTest::qWait(50);
    EXPECT_TRUE(exits.codes.empty());
    EXPECT_TRUE(w.isVisible());
    testers.clear();
    window.reset(); // gives back the signals it took, before the old action returns
    ::sigaction(SIGINT, &before, nullptr);
}

// The system ends the program while the real exit question is open: the box
// goes with the window, before the process ends.
TEST_F(WindowFixture, TerminatedWhileAskingHidesTheBoxAndTheWindow)
{
    platform::QtDialogs realBoxes;
    boxes = &realBoxes;
    typicalMachine();
    app::frmMain &w = load();
    realBoxes.setParentWindow(&w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    QStringList shownWhenTerminated;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        if (shownWhenTerminated.isEmpty()) {
            for (const QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    shownWhenTerminated << QString::fromLatin1(window->metaObject()->className());
            std::raise(SIGTERM);
        } else if (!exits.codes.empty()) {
            box->close(); // left open by the exit: closed here, so that the test can fail
        }
    });
    user.start(10);
    QTest::mouseClick(c().cmdOk, Qt::LeftButton); // returns once the box is gone

    EXPECT_TRUE(shownWhenTerminated.contains("QMessageBox"))
        << shownWhenTerminated.join(' ').toStdString();
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_EQ(exits.shownAtExit, QStringList());
}

// Whether process `pid` waits in the kernel to write to its descriptor `fd`,
// as /proc tells its current system call; nullopt when /proc does not tell.
std::optional<bool> waitsToWrite(pid_t pid, int fd)
{
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, first;
    if (!(call >> number))
        return std::nullopt;
    call >> first;
    return number == std::to_string(SYS_write) && first == "0x" + std::to_string(fd);
}

// The window's real exit, in a child process whose standard output is a pipe
// that is full and that nobody reads (a terminal the user paused, a log
// reader that stopped): the process ends at once, leaving what it had not
// written unwritten, rather than wait for a reader that may never come.
TEST(RealExit, EndsAtOnceWhileStandardOutputTakesNoMore)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    while (::write(ends[1], "x", 1) == 1) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        std::fputs("a line that stays in the buffer", stdout);
        app::exitAtOnce(7);
    }
    ::close(ends[1]);

    // Until the child ends, or waits to write, or /proc does not tell.
    int status = 0;
    std::optional<bool> writing = false;
    while (::waitpid(child, &status, WNOHANG) != child) {
        writing = waitsToWrite(child, STDOUT_FILENO);
        if (writing != false) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(ends[0]);
    if (!writing.has_value() && WIFSIGNALED(status))
        GTEST_SKIP() << "/proc does not tell the child's system call";
    EXPECT_NE(writing, true) << "the exit waits to write to a pipe that nobody reads";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "status " << status;
}

} // namespace
} // namespace vastrel::tests
