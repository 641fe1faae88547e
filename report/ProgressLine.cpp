#include "report/ProgressLine.h"

#include "report/PlainText.h"
#include "support/NumberFormat.h"

#include <sys/ioctl.h>

namespace vastrel::report {

ProgressLine::ProgressLine(std::FILE *stream, int columns)
    : m_stream(stream), m_columns(columns), m_start(Clock::now()), m_shown(m_start)
{
}

std::string ProgressLine::text(std::uint64_t entries, std::chrono::seconds elapsed,
                               std::string_view folder, int columns)
{
    const support::NumberFormat format;
    const long seconds = long(elapsed.count());
    char clock[32];
    std::snprintf(clock, sizeof clock, "%ld:%02ld", seconds / 60, seconds % 60);
    std::string line = format.format(entries, u"#,##0").toStdString() + " entries  " + clock;

    // The folder's end says most: a long path loses its start.
    std::string shown = terminalText(folder);
    const std::size_t room = columns > 0 ? std::size_t(columns) - 1 : 79;
    const std::size_t used = characterCount(line) + 2;
    if (used >= room)
        return line;
    std::size_t length = characterCount(shown);
    if (length > room - used) {
        std::size_t cut = 0;
        // Drop whole characters from the start, leaving room for "…".
        while (length > room - used - 1) {
            ++cut;
            while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xc0) == 0x80)
                ++cut;
            --length;
        }
        shown = "\u2026" + shown.substr(cut);
    }
    return line + "  " + shown;
}

void ProgressLine::draw(Clock::time_point now, std::uint64_t entries, std::string_view folder)
{
    m_shown = now;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_start);
    const std::string line = text(entries, elapsed, folder, m_columns);
    // Back to the line's start, erase it, write the new text.
    std::fprintf(m_stream, "\r\033[K%s", line.c_str());
    std::fflush(m_stream);
    m_drawn = true;
}

void ProgressLine::clear()
{
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", m_stream);
    std::fflush(m_stream);
    m_drawn = false;
}

int terminalColumns(int fd)
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace vastrel::report
