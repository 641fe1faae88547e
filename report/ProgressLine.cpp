#include "report/ProgressLine.h"

#include "report/PlainText.h"
#include "support/NumberFormat.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vastrel::report {

namespace {

// What the signal handlers know of the line: its terminal, whether something
// is drawn on it, and whether the terminal's width changed.
volatile std::sig_atomic_t lineFd = -1;
volatile std::sig_atomic_t lineDrawn = 0;
volatile std::sig_atomic_t widthChanged = 0;

constexpr char ClearSequence[] = "\r\033[K";

extern "C" void onWindowChange(int)
{
    widthChanged = 1;
}

// SIGTERM, SIGHUP: clear the line, then end as the signal would have.
extern "C" void onEnd(int signal)
{
    const int saved = errno;
    if (lineDrawn && lineFd >= 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(lineFd, ClearSequence, sizeof ClearSequence - 1);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved;
}

// Installs `handler` for `signal`, unless the signal is ignored (nohup).
void install(int signal, void (*handler)(int), struct sigaction &previous)
{
    ::sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, &previous);
}

// The columns one code point takes.
int columnsOf(char32_t c)
{
    if ((c >= 0x0300 && c <= 0x036f) || (c >= 0x200b && c <= 0x200f) || c == 0xfeff)
        return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0x303e) ||
                      (c >= 0x3041 && c <= 0x33ff) || (c >= 0x3400 && c <= 0x4dbf) ||
                      (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xa000 && c <= 0xa4cf) ||
                      (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) ||
                      (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
                      (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f) ||
                      (c >= 0x1f900 && c <= 0x1f9ff) || (c >= 0x20000 && c <= 0x3fffd);
    return wide ? 2 : 1;
}

// The code point at `at` of valid UTF-8 (terminalText's output), and how many
// bytes it takes.
char32_t decode(std::string_view utf8, std::size_t at, std::size_t &length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[at + i]); };
    const unsigned char first = byte(0);
    length = first < 0x80 ? 1 : first < 0xe0 ? 2 : first < 0xf0 ? 3 : 4;
    if (at + length > utf8.size()) {
        length = 1;
        return first;
    }
    switch (length) {
    case 1:
        return first;
    case 2:
        return char32_t(first & 0x1f) << 6 | (byte(1) & 0x3f);
    case 3:
        return char32_t(first & 0x0f) << 12 | char32_t(byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
    default:
        return char32_t(first & 0x07) << 18 | char32_t(byte(1) & 0x3f) << 12 |
               char32_t(byte(2) & 0x3f) << 6 | (byte(3) & 0x3f);
    }
}

// The longest start of `text` that takes at most `room` columns.
std::string_view fitStart(std::string_view text, std::size_t room)
{
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        const int columns = columnsOf(decode(text, at, length));
        if (used + std::size_t(columns) > room)
            break;
        used += std::size_t(columns);
        at += length;
    }
    return text.substr(0, at);
}

// The longest end of `text` that takes at most `room` columns.
std::string_view fitEnd(std::string_view text, std::size_t room)
{
    std::size_t start = text.size();
    std::size_t used = 0;
    // Walk back over whole characters (a continuation byte starts none).
    while (start > 0) {
        std::size_t begin = start - 1;
        while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xc0) == 0x80)
            --begin;
        std::size_t length = 0;
        const int columns = columnsOf(decode(text, begin, length));
        if (used + std::size_t(columns) > room)
            break;
        used += std::size_t(columns);
        start = begin;
    }
    return text.substr(start);
}

} // namespace

std::size_t columnCount(std::string_view utf8)
{
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 0;
        columns += std::size_t(columnsOf(decode(utf8, at, length)));
        at += length;
    }
    return columns;
}

ProgressLine::ProgressLine(std::FILE *stream, int columns)
    : m_stream(stream), m_columns(columns), m_start(Clock::now()), m_shown(m_start)
{
    lineFd = ::fileno(stream);
    lineDrawn = 0;
    widthChanged = 0;
    install(SIGWINCH, onWindowChange, m_previousWinch);
    install(SIGTERM, onEnd, m_previousTerm);
    install(SIGHUP, onEnd, m_previousHup);
    static const cookie_io_functions_t functions{nullptr, &ProgressLine::writeLines, nullptr,
                                                 nullptr};
    m_lines = ::fopencookie(this, "w", functions);
    if (m_lines)
        std::setvbuf(m_lines, nullptr, _IOLBF, 0);
}

ProgressLine::~ProgressLine()
{
    if (m_lines)
        std::fclose(m_lines);
    clear();
    ::sigaction(SIGHUP, &m_previousHup, nullptr);
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGWINCH, &m_previousWinch, nullptr);
    lineFd = -1;
}

ssize_t ProgressLine::writeLines(void *cookie, const char *data, std::size_t size)
{
    auto *line = static_cast<ProgressLine *>(cookie);
    line->clear();
    const std::size_t written = std::fwrite(data, 1, size, line->m_stream);
    std::fflush(line->m_stream);
    return written == 0 && size > 0 ? -1 : ssize_t(written);
}

std::string ProgressLine::text(std::uint64_t entries, std::chrono::seconds elapsed,
                               std::string_view folder, int columns)
{
    const support::NumberFormat format;
    const long seconds = long(elapsed.count());
    char clock[32];
    std::snprintf(clock, sizeof clock, "%ld:%02ld", seconds / 60, seconds % 60);
    std::string line = format.format(entries, u"#,##0").toStdString() + " entries  " + clock;

    // Less than the width: a line that fills the last column makes some
    // terminals wrap.
    const std::size_t room = columns > 1 ? std::size_t(columns) - 1 : 1;
    if (columnCount(line) + 3 >= room)
        return std::string(fitStart(line, room));

    // The folder's end says most: a long path loses its start.
    const std::string shown = terminalText(folder);
    const std::size_t left = room - columnCount(line) - 2;
    if (columnCount(shown) <= left)
        return line + "  " + shown;
    return line + "  \u2026" + std::string(fitEnd(shown, left - 1));
}

void ProgressLine::draw(Clock::time_point now, std::uint64_t entries, std::string_view folder)
{
    m_shown = now;
    if (widthChanged) {
        widthChanged = 0;
        m_columns = terminalColumns(::fileno(m_stream));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_start);
    const std::string line = text(entries, elapsed, folder, m_columns);
    // Back to the line's start, erase it, write the new text.
    std::fprintf(m_stream, "%s%s", ClearSequence, line.c_str());
    std::fflush(m_stream);
    lineDrawn = 1;
}

void ProgressLine::clear()
{
    if (!lineDrawn)
        return;
    std::fputs(ClearSequence, m_stream);
    std::fflush(m_stream);
    lineDrawn = 0;
}

int terminalColumns(int fd)
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace vastrel::report
