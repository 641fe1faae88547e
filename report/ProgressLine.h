#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <time.h>

namespace vastrel::report {

// The one line of progress a report shows on a terminal's stderr: entries
// counted, the elapsed time and the folder being read, redrawn in place at
// most ten times a second and cut to the terminal's width.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on `stream` (a terminal) from now on; `columns` is its width.
    ProgressLine(std::FILE *stream, int columns);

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

    // The text of the line, without control sequences: "12,345 entries  0:07  /data/photos",
    // the folder shown plain (see terminalText) and cut at its start to fit `columns`.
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

    std::FILE *m_stream;
    int m_columns;
    Clock::time_point m_start;
    Clock::time_point m_shown;
    bool m_drawn = false;
};

// The width of the terminal on `fd`, or 80 when it does not say.
int terminalColumns(int fd);

} // namespace vastrel::report
