#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vastrel::report {

enum class Mode {
    Window,  // no option of ours: the window starts with Qt's own options, if any
    Help,    // --help: print the usage and exit 0
    Version, // --version: print the version and exit 0
    Report,  // --report PATH: walk PATH and print its table
    Invalid, // bad arguments: print `error` and exit 2
};

enum class Format { Text, Csv, Json, Html };

// The command line, read.
struct ReportOptions {
    Mode mode = Mode::Window;
    std::string path;                        // --report's folder, raw bytes as given
    Format format = Format::Text;            // --format
    std::vector<std::uint64_t> clusterSizes; // --cluster-sizes, ascending, no repeats
    std::size_t top = 0;                     // --top: folders listed per size; 0 without
    std::string error;                       // what is wrong when Invalid, arguments escaped
    std::string platform;                    // the window's -platform, when given
};

// The most folders --top lists per cluster size.
inline constexpr std::size_t MaxTop = 10000;

// The sizes of an HTML report when none are given: every power of two from
// 512 bytes to 1 MB, so that its chart shows the curve.
std::vector<std::uint64_t> htmlCandidates();

// Reads the arguments after the program name. --help and --version win over
// everything else; --format, --cluster-sizes and --top need --report; --top
// takes a whole number from 1 to MaxTop. Options take
// their value as the next argument or after "=", and each may be given once.
// Qt's own options for the window (-platform NAME, -style NAME, -reverse,
// ...; also with "--") are let through: alone they give Window. Any other
// argument is refused: "unknown option '-x'" or "unexpected argument 'x'".
// Arguments quoted in `error` are written as names from the disk are (see
// terminalText). Sizes default to the window's six, or for html to
// htmlCandidates().
ReportOptions parseArguments(const std::vector<std::string> &arguments);

// Reads a list such as "4K,32K,128K,1M": comma-separated sizes in bytes with
// an optional K (1024) or M (1,048,576) and an optional B, any case. Every
// size must be a power of two from 512 bytes to 32 MB. The result is sorted
// and without repeats; on an error it is empty and `error` says why.
std::vector<std::uint64_t> parseClusterSizes(const std::string &list, std::string &error);

} // namespace vastrel::report
