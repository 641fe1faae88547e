/*
 * Turns the program's arguments into ReportOptions. parseArguments walks the arguments once,
 * noting which of its own options appear and their raw values, letting Qt's window options
 * through, and keeping only the first error. After the walk it checks combinations and then parses
 * format, top and sizes in that order, so the first failing check decides the message.
 * parseClusterSizes splits its list at commas and hands each token to parseSize, which checks
 * digits, unit, range, minimum and power of two. Every argument echoed in an error goes through
 * terminalText first.
 */
#include "report/ReportOptions.h"

#include "analysis/ClusterArithmetic.h"
#include "report/PlainText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace vastrel::report {

namespace {

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// One size of the list, or nullopt with `error` set.
std::optional<std::uint64_t> parseSize(std::string_view token, std::string &error)
{
    // Built once up front so that every message shows the token escaped the way names from the
    // disk are written.
    const std::string quoted = "\"" + terminalText(token) + "\"";
    std::uint64_t number = 0;
    const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), number);
    // from_chars reports out of range only past the largest uint64_t, which is also far above the
    // limit, hence the same message as the later range check.
    if (status == std::errc::result_out_of_range) {
        error = quoted + " is above 32M";
        return std::nullopt;
    }
    // A token with no leading digits is refused here, such as "K", "-1", or the empty token that
    // "4K,,8K" or a trailing comma produces.
    if (status != std::errc() || end == token.data()) {
        error = quoted + " is not a size";
        return std::nullopt;
    }
    // The unit is everything after the digits, lowercased, so "32KB", "32kb" and "32Kb" agree,
    // while "4 K" fails on its space.
    const std::string unit =
        lower(std::string_view(end, std::size_t(token.data() + token.size() - end)));
    int shift = 0;
    if (unit == "k" || unit == "kb")
        shift = 10;
    else if (unit == "m" || unit == "mb")
        shift = 20;
    else if (!unit.empty() && unit != "b") {
        error = quoted + " is not a size (use K or M for 1024 and 1048576 bytes)";
        return std::nullopt;
    }
    // Comparing against the limit shifted down keeps number << shift from overflowing, because
    // number is at most the limit divided by 2^shift.
    if (number > (analysis::MaxClusterBytes >> shift)) {
        error = quoted + " is above 32M";
        return std::nullopt;
    }
    // For example, "4K" gives number 4 and shift 10, so bytes is 4096.
    const std::uint64_t bytes = number << shift;
    // Checked before the power of two, so "256" is reported as too small rather than as a bad
    // size.
    if (bytes < analysis::MinClusterBytes) {
        error = quoted + " is below 512 bytes";
        return std::nullopt;
    }
    if (!analysis::isCandidateSize(bytes)) {
        error = quoted + " is not a power of two";
        return std::nullopt;
    }
    return bytes;
}

// How Qt's own option `name` (one dash, as Qt reads it; Qt takes "--" too)
// is followed: by a value, by nothing, or it is none of Qt's.
enum class QtOption { None, Flag, WithValue };

QtOption qtOption(std::string_view argument)
{
    // Dropping one dash makes "--platform" read as "-platform", so one table serves both
    // spellings.
    if (argument.rfind("--", 0) == 0)
        argument.remove_prefix(1);
    static constexpr std::string_view withValue[] = {"-platform",
                                                     "-platformpluginpath",
                                                     "-platformtheme",
                                                     "-plugin",
                                                     "-qwindowgeometry",
                                                     "-geometry",
                                                     "-qwindowtitle",
                                                     "-title",
                                                     "-qwindowicon",
                                                     "-icon",
                                                     "-session",
                                                     "-style",
                                                     "-stylesheet",
                                                     "-display",
                                                     "-name"};
    static constexpr std::string_view flags[] = {"-reverse", "-widgetcount", "-testability",
                                                 "-nograb",  "-dograb",      "-sync"};
    // These three also take their value after "=".
    static constexpr std::string_view joined[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};
    if (std::find(std::begin(withValue), std::end(withValue), argument) != std::end(withValue))
        return QtOption::WithValue;
    if (std::find(std::begin(flags), std::end(flags), argument) != std::end(flags))
        return QtOption::Flag;
    // The value sits inside the argument itself, so these count as Flag and the next argument is
    // not consumed.
    for (const std::string_view prefix : joined) {
        if (argument.rfind(prefix, 0) == 0)
            return QtOption::Flag;
    }
    return QtOption::None;
}

// The count of --top, or 0 when `text` is not a whole number from 1 to MaxTop.
std::size_t parseTop(std::string_view text)
{
    std::size_t count = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be digits, so "10x" is refused. "0" also yields 0, which the caller
    // reads as refusal.
    if (status != std::errc() || end != text.data() + text.size() || count > MaxTop)
        return 0;
    return count;
}

std::string quoted(std::string_view argument)
{
    return "'" + terminalText(argument) + "'";
}

} // namespace

std::vector<std::uint64_t> htmlCandidates()
{
    std::vector<std::uint64_t> sizes;
    // The doubling runs from 2^9 to 2^20, which gives twelve sizes.
    for (std::uint64_t size = 512; size <= 1024 * 1024; size *= 2)
        sizes.push_back(size);
    return sizes;
}

std::vector<std::uint64_t> parseClusterSizes(const std::string &list, std::string &error)
{
    std::vector<std::uint64_t> sizes;
    std::string_view rest(list);
    for (;;) {
        const std::size_t comma = rest.find(',');
        // For the last token, comma is npos and substr takes the whole of the rest.
        const std::string_view token = rest.substr(0, comma);
        const auto size = parseSize(token, error);
        // The first bad token ends the parse with an empty result; `error` holds parseSize's
        // reason.
        if (!size)
            return {};
        sizes.push_back(*size);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // For example, "1M,4K,4096" becomes [4096, 1048576].
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

ReportOptions parseArguments(const std::vector<std::string> &arguments)
{
    ReportOptions options;
    bool report = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> format;
    std::optional<std::string> sizes;
    std::optional<std::string> top;
    // Holds canonical names, with -h stored as --help, so "-h --help" is refused as given twice.
    std::vector<std::string> seen; // our options given so far
    std::string error;             // the first thing wrong
    // Keeps only the first error while the walk goes on, so a later --help or --version still
    // wins.
    auto refuse = [&](const std::string &text) {
        if (error.empty())
            error = text;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        std::string name = argument;
        std::optional<std::string> value;
        // Only "--" arguments are split at "=". An argument such as "-h=x" therefore matches
        // nothing and ends as an unknown option.
        if (argument.rfind("--", 0) == 0) {
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
        }
        // The value of an option: after "=" or the next argument.
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            // The next argument is taken whatever it is, so "--report --top" takes "--top" as the
            // path.
            if (i + 1 < arguments.size())
                return arguments[++i];
            refuse(name + " needs a value");
            return std::nullopt;
        };
        const bool ours = name == "--help" || name == "-h" || name == "--version" ||
                          name == "--report" || name == "--format" || name == "--cluster-sizes" ||
                          name == "--top";
        if (ours) {
            const std::string same = name == "-h" ? "--help" : name;
            if (std::find(seen.begin(), seen.end(), same) != seen.end())
                refuse(same + " is given twice");
            seen.push_back(same);
        }

        if ((name == "--help" || name == "--version") && value) {
            refuse(name + " takes no value");
        } else if (name == "--help" || name == "-h") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--report") {
            report = true;
            if (auto path = takeValue())
                options.path = *path;
        } else if (name == "--format") {
            // A missing value becomes an empty string, so the option still counts as given in the
            // checks after the walk. The refusal is already recorded.
            format = takeValue();
            if (!format)
                format = std::string();
        } else if (name == "--cluster-sizes") {
            sizes = takeValue();
            if (!sizes)
                sizes = std::string();
        } else if (name == "--top") {
            top = takeValue();
            if (!top)
                top = std::string();
        } else if (const QtOption qt = qtOption(argument); qt != QtOption::None) {
            if (qt == QtOption::WithValue) {
                if (i + 1 < arguments.size()) {
                    ++i;
                    // Only -platform is kept. The values of other Qt options are skipped.
                    if (argument == "-platform" || argument == "--platform")
                        options.platform = arguments[i];
                } else {
                    refuse(terminalText(argument) + " needs a value");
                }
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            refuse("unknown option " + quoted(argument));
        } else {
            refuse("unexpected argument " + quoted(argument));
        }
    }

    // Checked before any error, so "--help --bogus" still gives Help.
    if (help) {
        options.mode = Mode::Help;
        return options;
    }
    if (version) {
        options.mode = Mode::Version;
        return options;
    }
    // Without our options and without an error, the default Window mode stands. Qt options alone
    // end here.
    if (!report && !format && !sizes && !top && error.empty())
        return options;

    options.mode = Mode::Invalid;
    if (!error.empty()) {
        options.error = error;
        return options;
    }
    if (!report) {
        // When several options lack --report, the first present in the order --format,
        // --cluster-sizes, --top is named.
        options.error = (format  ? "--format"
                         : sizes ? "--cluster-sizes"
                                 : "--top") +
                        std::string(" needs --report PATH");
        return options;
    }
    if (options.path.empty()) {
        options.error = "--report needs a folder";
        return options;
    }
    if (format) {
        const std::string chosen = lower(*format);
        if (chosen == "text")
            options.format = Format::Text;
        else if (chosen == "csv")
            options.format = Format::Csv;
        else if (chosen == "json")
            options.format = Format::Json;
        else if (chosen == "html")
            options.format = Format::Html;
        else {
            options.error =
                "--format takes text, csv, json or html, not \"" + terminalText(*format) + "\"";
            return options;
        }
    }
    if (top) {
        options.top = parseTop(*top);
        if (options.top == 0) {
            options.error = "--top takes a whole number from 1 to " + std::to_string(MaxTop) +
                            ", not \"" + terminalText(*top) + "\"";
            return options;
        }
    }
    if (sizes) {
        // `error` is still empty here because any earlier error has already returned, so it
        // receives only parseSize's reason.
        options.clusterSizes = parseClusterSizes(*sizes, error);
        if (options.clusterSizes.empty()) {
            options.error = "--cluster-sizes: " + error;
            return options;
        }
    } else {
        // The format is parsed before this step, so an html report without --cluster-sizes gets
        // htmlCandidates.
        options.clusterSizes =
            options.format == Format::Html ? htmlCandidates() : analysis::windowCandidates();
    }
    options.mode = Mode::Report;
    return options;
}

} // namespace vastrel::report
