#include "report/CommandLine.h"

#include "report/PlainText.h"
#include "report/ProgressLine.h"
#include "report/ReportWalk.h"
#include "report/ReportWriter.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vastrel::report {

namespace {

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
        interruptRequested = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a listing call in progress returns, and the walk
        // sees the request at once.
        ::sigaction(SIGINT, &action, &m_previous);
    }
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
           "       vastrel --report PATH [--format text|csv|json] [--cluster-sizes LIST]\n"
           "       vastrel --help | --version\n"
           "\n"
           "Without options Vastrel opens its window. With --report it walks the folder\n"
           "PATH (a mount point or any folder, on one filesystem, links not followed)\n"
           "and prints, for each candidate cluster size, the equivalent drives of the\n"
           "volume holding PATH, the space the files leave unused in their last cluster\n"
           "and that space as a share of the space used.\n"
           "\n"
           "  --report PATH         the folder to walk\n"
           "  --format FORMAT       text (an aligned table, the default), csv or json\n"
           "  --cluster-sizes LIST  candidate sizes such as 4K,32K,128K,1M: powers of two\n"
           "                        from 512 to 32M (default 2K,4K,8K,16K,32K,64K)\n"
           "  --help                show this help and exit\n"
           "  --version             show the version and exit\n"
           "\n"
           "Exit status: 0 done; 1 done, but some folders or entries could not be read;\n"
           "2 bad arguments or PATH not readable; 130 stopped with Ctrl+C.\n";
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
    WalkServices services{listing, volumes, interruptRequested, line ? &*line : nullptr, err};
    ReportFigures figures;
    const WalkEnd end = walkFolder(options.path, options.clusterSizes, services, figures);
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
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    return figures.complete() ? ExitDone : ExitIncomplete;
}

std::optional<int> runCommandLine(int argc, char **argv, const std::string &version,
                                  platform::DirectoryListing &listing,
                                  platform::VolumeSource &volumes)
{
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const ReportOptions options = parseArguments(arguments);
    switch (options.mode) {
    case Mode::Window:
        return std::nullopt;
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
    return runReport(options, stdout, stderr, listing, volumes, ::isatty(STDERR_FILENO) == 1);
}

} // namespace vastrel::report
