#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <time.h>

namespace vastrel::report {

// The one line of progress a report shows on a terminal's stderr: entries
// counted, the elapsed time and the folder being read, redrawn in place at
// most ten times a second and cut to the terminal's width, which is read
// again when the terminal says it changed (SIGWINCH). Other lines for the
// same terminal go through lines(), which clears the progress line before
// each. SIGTERM and SIGHUP clear it before they end the program. Only one
// may exist at a time: signal handlers belong to the whole process.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on `stream` (a terminal) from now on; `columns` is its width.
    // Installs the handlers of SIGWINCH, SIGTERM and SIGHUP.
    ProgressLine(std::FILE *stream, int columns);
    // Clears the line and restores the previous handlers.
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Redraws the line when a tenth of a second has passed since the last one.
    // Cheap enough for every entry: it reads the coarse clock of the kernel.
    void update(std::uint64_t entries, std::string_view folder)
    {
        const Clock::time_point now = coarseNow();
        if (now - m_shown >= Interval)
            draw(now, entries, folder);
    }
    // Removes the line, so that what follows starts on a clean line.
    void clear();
    // A stream onto the same terminal for whole lines of other text (errors):
    // each write removes the progress line first, and the next update draws
    // it again below them.
    std::FILE *lines() const { return m_lines; }

    // The text of the line, without control sequences: "12,345 entries  0:07  /data/photos",
    // the folder shown plain (see terminalText) and cut at its start so that
    // the whole line takes less than `columns` columns of the terminal.
    static std::string text(std::uint64_t entries, std::chrono::seconds elapsed,
                            std::string_view folder, int columns);

    static constexpr Clock::duration Interval = std::chrono::milliseconds(100);

private:
    // The steady clock to a few milliseconds, without its cost.
    static Clock::time_point coarseNow()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return Clock::time_point(std::chrono::seconds(now.tv_sec) +
                                 std::chrono::nanoseconds(now.tv_nsec));
    }
    void draw(Clock::time_point now, std::uint64_t entries, std::string_view folder);
    static ssize_t writeLines(void *cookie, const char *data, std::size_t size);

    std::FILE *m_stream;
    std::FILE *m_lines = nullptr;
    int m_columns;
    Clock::time_point m_start;
    Clock::time_point m_shown;
    struct sigaction m_previousWinch {};
    struct sigaction m_previousTerm {};
    struct sigaction m_previousHup {};
};

// The width of the terminal on `fd`, or 80 when it does not say.
int terminalColumns(int fd);

// How many columns of a terminal a UTF-8 text takes: East Asian wide and
// full-width characters two, combining marks none, every other character one.
std::size_t columnCount(std::string_view utf8);

} // namespace vastrel::report
