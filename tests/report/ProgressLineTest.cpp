// The progress line on a real terminal (a pseudo-terminal the test opens):
// cut to its width, narrowed while it runs, below the error lines, and
// removed when the program is ended by a signal.

#include "report/ProgressLine.h"

#include <QLocale>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vastrel::report {
namespace {

// A pseudo-terminal of `columns` columns that passes bytes through as they
// are written; stream() is its terminal side.
class Terminal {
public:
    explicit Terminal(int columns)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal; on any
        // failure m_stream stays null and each test stops at its ASSERT_NE.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const int slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0)
            return;
        // Raw mode stops the line discipline from rewriting output, such as a newline into
        // carriage return and newline, so read() returns the bytes exactly as written and the
        // exact comparisons hold.
        termios mode{};
        ::tcgetattr(slave, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave, TCSANOW, &mode);
        // m_stream is not open yet, so the slave descriptor is passed directly.
        resize(columns, slave);
        // The FILE takes over the slave descriptor; fclose in the destructor closes it.
        m_stream = ::fdopen(slave, "w");
    }
    ~Terminal()
    {
        if (m_stream)
            std::fclose(m_stream);
        if (m_master >= 0)
            ::close(m_master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    std::FILE *stream() const { return m_stream; }
    // Sets the window size on the terminal side; the column count is cut to unsigned short.
    void resize(int columns, int fd = -1)
    {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = (unsigned short)columns;
        ::ioctl(fd >= 0 ? fd : ::fileno(m_stream), TIOCSWINSZ, &size);
    }
    // What was written so far.
    std::string read()
    {
        std::string text;
        pollfd fd{m_master, POLLIN, 0};
        // Keeps reading until 200 ms pass with nothing to read, so a whole burst of output is
        // collected; with nothing written it returns empty.
        while (::poll(&fd, 1, 200) > 0 && (fd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            // Stops on end of file or a read error.
            if (got <= 0)
                break;
            text.append(buffer, std::size_t(got));
        }
        return text;
    }

private:
    int m_master = -1;
    std::FILE *m_stream = nullptr;
};

// The text after the last clearing of the line.
std::string lastLine(const std::string &text)
{
    // Each draw begins with a carriage return and erase-to-end-of-line; the 4 skips those four
    // bytes.
    const std::size_t at = text.rfind("\r\033[K");
    return at == std::string::npos ? text : text.substr(at + 4);
}

void waitForRedraw()
{
    // A full Interval plus a margin, so that the following update falls after the interval has
    // passed.
    std::this_thread::sleep_for(ProgressLine::Interval + std::chrono::milliseconds(20));
}

struct WidthCase {
    int columns;
    const char *folder;
};

void PrintTo(const WidthCase &c, std::ostream *out)
{
    *out << c.columns << " columns, " << c.folder;
}

class Widths : public ::testing::TestWithParam<WidthCase> {};

// Whatever the width and the folder, the line takes less than the whole
// width, so that no terminal wraps it.
TEST_P(Widths, NeverFillTheTerminalsWidth)
{
    QLocale::setDefault(QLocale::c());
    const WidthCase &c = GetParam();
    const std::string line =
        ProgressLine::text(1234567, std::chrono::seconds(3599), c.folder, c.columns);
    // The bound is at least 2 so that 0- and 1-column terminals still allow a one-column line,
    // which must not be empty.
    EXPECT_LT(columnCount(line), std::size_t(std::max(c.columns, 2))) << line;
    EXPECT_FALSE(line.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Widths,
    ::testing::Values(WidthCase{80, "/data/photos"}, WidthCase{14, "/data/photos"},
                      WidthCase{1, "/data"}, WidthCase{0, "/data"}, WidthCase{31, "/data/x/y"},
                      // Wide characters take two columns each.
                      WidthCase{40, "/\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x95\xe3\x82\xa9\xe3\x83"
                                    "\xab\xe3\x83\x80/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
                      WidthCase{37, "/\xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac\xe6\x97"
                                    "\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac"}));

TEST(ProgressLine, ReadsTheWidthAgainWhenTheTerminalChanges)
{
    QLocale::setDefault(QLocale::c());
    Terminal terminal(80);
    ASSERT_NE(terminal.stream(), nullptr);
    ProgressLine line(terminal.stream(), 80);
    const std::string folder = "/data/" + std::string(60, 'x');
    waitForRedraw();
    line.update(5, folder);
    // 79 columns: one short of the 80, with the long folder cut to fit.
    EXPECT_EQ(columnCount(lastLine(terminal.read())), 79u);

    // resize changes the size, and raising SIGWINCH in this process tells ProgressLine to read it
    // again; without the signal it would keep 80.
    terminal.resize(20);
    std::raise(SIGWINCH);
    waitForRedraw();
    line.update(6, folder);
    const std::string narrow = lastLine(terminal.read());
    // "6 entries" is 9 columns, then two spaces, "0:00", two spaces, the ellipsis and one x: 19
    // columns on a 20-column terminal.
    EXPECT_EQ(narrow, "6 entries  0:00  \u2026x") << narrow;
}

TEST(ProgressLine, IsClearedBeforeEachErrorLineAndDrawnAgainBelow)
{
    QLocale::setDefault(QLocale::c());
    Terminal terminal(80);
    ASSERT_NE(terminal.stream(), nullptr);
    ProgressLine line(terminal.stream(), 80);
    waitForRedraw();
    line.update(5, "/data/slow");
    // Error lines go through lines(), so that the progress line is cleared before them.
    ASSERT_NE(line.lines(), nullptr);
    std::fprintf(line.lines(), "vastrel: cannot read folder /data/slow/x: Permission denied\n");
    std::fflush(line.lines());
    waitForRedraw();
    line.update(9, "/data/slow");
    // In order: the first draw, a clearing before the error line, the error line, and the next
    // update drawn below it.
    EXPECT_EQ(terminal.read(), "\r\033[K5 entries  0:00  /data/slow"
                               "\r\033[Kvastrel: cannot read folder /data/slow/x: Permission "
                               "denied\n"
                               "\r\033[K9 entries  0:00  /data/slow");
}

class EndingSignal : public ::testing::TestWithParam<int> {};

// SIGTERM and SIGHUP end the program as they would have, after clearing the line.
TEST_P(EndingSignal, ClearsTheLineBeforeTheProgramEnds)
{
    QLocale::setDefault(QLocale::c());
    Terminal terminal(80);
    ASSERT_NE(terminal.stream(), nullptr);
    // The signal must end a whole process, so a child draws and raises it while the parent watches
    // its end.
    const pid_t child = ::fork();
    if (child == 0) {
        ProgressLine line(terminal.stream(), 80);
        std::this_thread::sleep_for(ProgressLine::Interval + std::chrono::milliseconds(20));
        line.update(5, "/data/m4/a");
        // If the signal did not end the child, _exit(0) would follow and the WIFSIGNALED check in
        // the parent would fail.
        std::raise(GetParam());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    // The final clearing, with nothing after it, was written before the child ended.
    EXPECT_EQ(terminal.read(), "\r\033[K5 entries  0:00  /data/m4/a\r\033[K");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto &info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Hup");
                         });

} // namespace
} // namespace vastrel::report
