#include "report/ReportOptions.h"

#include "analysis/ClusterArithmetic.h"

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
    const std::string quoted = "\"" + std::string(token) + "\"";
    std::uint64_t number = 0;
    const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (status == std::errc::result_out_of_range) {
        error = quoted + " is above 32M";
        return std::nullopt;
    }
    if (status != std::errc() || end == token.data()) {
        error = quoted + " is not a size";
        return std::nullopt;
    }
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
    if (number > (analysis::MaxClusterBytes >> shift)) {
        error = quoted + " is above 32M";
        return std::nullopt;
    }
    const std::uint64_t bytes = number << shift;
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

} // namespace

std::vector<std::uint64_t> parseClusterSizes(const std::string &list, std::string &error)
{
    std::vector<std::uint64_t> sizes;
    std::string_view rest(list);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view token = rest.substr(0, comma);
        const auto size = parseSize(token, error);
        if (!size)
            return {};
        sizes.push_back(*size);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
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
    std::optional<std::string> stray; // the first argument that is not ours
    std::string error;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        std::string name = argument;
        std::optional<std::string> value;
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
            if (i + 1 < arguments.size())
                return arguments[++i];
            if (error.empty())
                error = name + " needs a value";
            return std::nullopt;
        };

        if (name == "--help" || name == "-h") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--report") {
            report = true;
            if (auto path = takeValue())
                options.path = *path;
        } else if (name == "--format") {
            format = takeValue();
            if (!format)
                format = std::string();
        } else if (name == "--cluster-sizes") {
            sizes = takeValue();
            if (!sizes)
                sizes = std::string();
        } else if (!stray) {
            stray = argument;
        }
    }
    // Arguments of our own mixed with others: the others are errors.
    if (stray && error.empty())
        error = stray->rfind("-", 0) == 0 ? "unknown option " + *stray
                                          : "unexpected argument \"" + *stray + "\"";

    if (help) {
        options.mode = Mode::Help;
        return options;
    }
    if (version) {
        options.mode = Mode::Version;
        return options;
    }
    if (!report && !format && !sizes)
        return options;

    options.mode = Mode::Invalid;
    if (!error.empty()) {
        options.error = error;
        return options;
    }
    if (!report) {
        options.error =
            (format ? "--format" : "--cluster-sizes") + std::string(" needs --report PATH");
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
        else {
            options.error = "--format takes text, csv or json, not \"" + *format + "\"";
            return options;
        }
    }
    if (sizes) {
        options.clusterSizes = parseClusterSizes(*sizes, error);
        if (options.clusterSizes.empty()) {
            options.error = "--cluster-sizes: " + error;
            return options;
        }
    } else {
        options.clusterSizes = analysis::windowCandidates();
    }
    options.mode = Mode::Report;
    return options;
}

} // namespace vastrel::report
