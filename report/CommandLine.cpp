/*
 * Decides from the arguments between opening the window and one command-line task: help, version,
 * an argument error or a report. A report first checks that the folder can be opened. It then
 * installs a Ctrl+C handler whose flag the walk reads, optionally draws a progress line on the
 * error stream, and walks the folder into ReportFigures. Those figures are formatted as text, CSV,
 * JSON or HTML and written to standard output. Each outcome maps to an exit status, while
 * std::nullopt tells the caller to open the window.
 */
#include "report/CommandLine.h"

#include "report/HtmlReport.h"
#include "report/PlainText.h"
#include "report/ProgressLine.h"
#include "report/ReportWalk.h"
#include "report/ReportWriter.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vastrel::report {

namespace {

// Set by the handler and read by the walk through WalkServices; sig_atomic_t makes the handler's
// write a single access.
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void onInterrupt(int)
{
    interruptRequested = 1;
}

// Installs the Ctrl+C handler for the life of the object.
class InterruptHandler {
public:
    InterruptHandler()
    {
        // Cleared so that a Ctrl+C from an earlier report does not stop this one.
        interruptRequested = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a listing call in progress returns, and the walk
        // sees the request at once.
        ::sigaction(SIGINT, &action, &m_previous);
    }
    // Puts back the previous SIGINT action, so Ctrl+C after the report acts as it did before.
    ~InterruptHandler() { ::sigaction(SIGINT, &m_previous, nullptr); }
    InterruptHandler(const InterruptHandler &) = delete;
    InterruptHandler &operator=(const InterruptHandler &) = delete;

private:
    struct sigaction m_previous {};
};

void complain(std::FILE *err, const std::string &text)
{
    std::fprintf(err, "vastrel: %s\n", text.c_str());
}

// Whether `path` is a folder the report can list; false after telling why.
bool readableFolder(const std::string &path, std::FILE *err)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        complain(err, terminalText(path) + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        complain(err, terminalText(path) + " is not a folder");
        return false;
    }
    // stat() can succeed on a folder that cannot be listed; opening it with O_DIRECTORY checks
    // that too, and the descriptor is closed at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        complain(err, terminalText(path) + ": " + std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

std::string usage()
{
    return "Usage: vastrel\n"
           "       vastrel --report PATH [--format text|csv|json|html]\n"
           "                             [--cluster-sizes LIST] [--top N]\n"
           "       vastrel --help | --version\n"
           "\n"
           "Without options Vastrel opens its window (Qt's own options, such as\n"
           "-platform NAME or -style NAME, go to it). With --report it walks the folder\n"
           "PATH (a mount point or any folder, on one filesystem, links not followed)\n"
           "and prints, for each candidate cluster size, the equivalent drives of the\n"
           "volume holding PATH, the space the files leave unused in their last cluster\n"
           "and that space as a share of the space used.\n"
           "\n"
           "  --report PATH         the folder to walk\n"
           "  --format FORMAT       text (an aligned table, the default), csv, json or html\n"
           "                        (one page with charts, for a browser)\n"
           "  --cluster-sizes LIST  candidate sizes such as 4K,32K,128K,1M: powers of two\n"
           "                        from 512 to 32M (default 2K,4K,8K,16K,32K,64K; for html\n"
           "                        512 to 1M)\n"
           "  --top N               also list, for each size, the N folders whose own files\n"
           "                        (not their subfolders') leave the most unused space\n"
           "  --help                show this help and exit\n"
           "  --version             show the version and exit\n"
           "\n"
           "Exit status: 0 done; 1 done, but some folders or entries could not be read;\n"
           "2 bad arguments or PATH not readable; 3 the report could not be written;\n"
           "130 stopped with Ctrl+C.\n";
}

int runReport(const ReportOptions &options, std::FILE *out, std::FILE *err,
              platform::DirectoryListing &listing, platform::VolumeSource &volumes, bool progress)
{
    if (!readableFolder(options.path, err))
        return ExitBadUsage;

    const InterruptHandler handler;
    std::optional<ProgressLine> line;
    if (progress)
        line.emplace(err, terminalColumns(::fileno(err)));
    // Failures are told as they happen, on their own lines below the progress.
    std::FILE *errors = line && line->lines() ? line->lines() : err;
    WalkServices services{listing, volumes, interruptRequested, line ? &*line : nullptr, errors};
    ReportFigures figures;
    const WalkEnd end =
        walkFolder(options.path, options.clusterSizes, services, figures, options.top);
    // The progress line is cleared before any return, so later messages and the report do not run
    // into it.
    if (line)
        line->clear();
    if (end == WalkEnd::Interrupted)
        return ExitInterrupted;
    // Its name was told on the error stream: nothing was read to report.
    if (end == WalkEnd::TopNotEntered)
        return ExitBadUsage;

    std::string text;
    switch (options.format) {
    case Format::Text:
        text = textReport(figures, support::NumberFormat());
        break;
    case Format::Csv:
        text = csvReport(figures);
        break;
    case Format::Json:
        text = jsonReport(figures);
        break;
    case Format::Html:
        text = htmlReport(figures, support::NumberFormat());
        break;
    }
    // Cleared so that a stale errno is not blamed; a failure that sets none is told as EIO.
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    if (!written) {
        complain(err, std::string("cannot write the report: ") +
                          std::strerror(errno != 0 ? errno : EIO));
        return ExitNotWritten;
    }
    // Exit status 1 when some folders or entries could not be read, 0 otherwise.
    return figures.complete() ? ExitDone : ExitIncomplete;
}

std::string missingDisplay(const std::string &platform, const char *qpaPlatform,
                           const char *display, const char *waylandDisplay)
{
    // A variable set to an empty string counts as unset.
    const auto set = [](const char *variable) { return variable != nullptr && *variable != 0; };
    std::string chosen = platform;
    // The -platform argument wins over QT_QPA_PLATFORM.
    if (chosen.empty() && set(qpaPlatform))
        chosen = qpaPlatform;
    // QT_QPA_PLATFORM may list several to try in turn ("wayland;xcb"): only
    // when all of them show on X11 or Wayland is a display needed.
    std::string_view rest(chosen);
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view one = rest.substr(0, semicolon);
        // A name starting with "xcb" or "wayland" needs a display: "wayland;xcb" needs one, while
        // "offscreen" ends the check at once. An empty list needs one too.
        if (!one.empty() && one.rfind("xcb", 0) != 0 && one.rfind("wayland", 0) != 0)
            return "";
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    }
    if (set(display) || set(waylandDisplay))
        return "";
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

std::string noDisplayMessage(const std::string &why)
{
    return "vastrel: no display: " + terminalText(why) +
           ".\nThe window needs one; without a display, 'vastrel --report PATH' prints a "
           "folder's table.\nTry 'vastrel --help' for more information.\n";
}

std::optional<int> runCommandLine(int argc, char **argv, const std::string &version,
                                  platform::DirectoryListing &listing,
                                  platform::VolumeSource &volumes)
{
    // argv[0] is skipped, and argc 0 gives an empty list rather than a reversed range.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const ReportOptions options = parseArguments(arguments);
    switch (options.mode) {
    case Mode::Window: {
        const std::string why =
            missingDisplay(options.platform, std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                           std::getenv("WAYLAND_DISPLAY"));
        if (why.empty())
            return std::nullopt;
        std::fputs(noDisplayMessage(why).c_str(), stderr);
        return ExitBadUsage;
    }
    case Mode::Help:
        std::fputs(usage().c_str(), stdout);
        return ExitDone;
    case Mode::Version:
        std::printf("vastrel %s\n", version.c_str());
        return ExitDone;
    case Mode::Invalid:
        complain(stderr, options.error);
        std::fputs("Try 'vastrel --help' for more information.\n", stderr);
        return ExitBadUsage;
    case Mode::Report:
        break;
    }
    // The progress line is drawn only when standard error is a terminal.
    return runReport(options, stdout, stderr, listing, volumes, ::isatty(STDERR_FILENO) == 1);
}

} // namespace vastrel::report
