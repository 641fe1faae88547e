// Reading the command line: which mode, which folder, format and sizes, and
// which arguments are refused with what words.

#include "report/ReportOptions.h"

#include "analysis/ClusterArithmetic.h"

#include <gtest/gtest.h>

namespace vastrel::report {
namespace {

using Sizes = std::vector<std::uint64_t>;

// One row of the argument table: the words after the program name, the mode parseArguments must
// return, and a fragment of the error message, which is checked only when the mode is Invalid.
struct ArgumentCase {
    std::vector<std::string> arguments;
    Mode mode;
    std::string errorPart; // a part of the error text when Invalid
};

// The arguments as a shell would show them, for the test's name.
void PrintTo(const ArgumentCase &c, std::ostream *out)
{
    *out << "vastrel";
    // Each argument is quoted, so an empty one stays visible in the case's name; for example,
    // {"--report", ""} prints as vastrel '--report' ''.
    for (const std::string &argument : c.arguments)
        *out << " '" << argument << "'";
}

// A parameterised fixture with no state of its own; each ArgumentCase listed below runs as one
// test.
class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, GiveTheModeAndTheError)
{
    const ArgumentCase &c = GetParam();
    // parseArguments returns options even when it refuses the arguments; a refusal shows only as
    // Mode::Invalid with the reason in error.
    const ReportOptions options = parseArguments(c.arguments);
    EXPECT_EQ(options.mode, c.mode);
    if (c.mode == Mode::Invalid) {
        // find rather than equality, so a case needs to give only the telling part of the message;
        // the full text is printed when the check fails.
        EXPECT_NE(options.error.find(c.errorPart), std::string::npos) << options.error;
    }
}

// The cases pin down several rules: a help request wins even after --report; --format, --top and
// --cluster-sizes need --report; each option may appear only once in either spelling; Qt's own
// options pass in window mode while unknown ones are refused; echoed arguments have their control
// bytes written as backslash-x escapes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        ArgumentCase{{}, Mode::Window, ""},
        // Qt's own options still reach the window.
        ArgumentCase{{"-platform", "offscreen"}, Mode::Window, ""},
        ArgumentCase{{"--help"}, Mode::Help, ""}, ArgumentCase{{"-h"}, Mode::Help, ""},
        ArgumentCase{{"--version"}, Mode::Version, ""},
        ArgumentCase{{"--report", "/x", "--help"}, Mode::Help, ""},
        ArgumentCase{{"--report", "/x"}, Mode::Report, ""},
        ArgumentCase{{"--report=/x", "--format=json"}, Mode::Report, ""},
        ArgumentCase{{"--report"}, Mode::Invalid, "--report needs a value"},
        ArgumentCase{{"--help=x"}, Mode::Invalid, "--help takes no value"},
        ArgumentCase{{"--version="}, Mode::Invalid, "--version takes no value"},
        ArgumentCase{{"--report", ""}, Mode::Invalid, "--report needs a folder"},
        ArgumentCase{{"--format", "csv"}, Mode::Invalid, "--format needs --report PATH"},
        ArgumentCase{{"--cluster-sizes", "4K"}, Mode::Invalid, "--cluster-sizes needs --report"},
        ArgumentCase{{"--report", "/x", "--format", "xml"},
                     Mode::Invalid,
                     "--format takes text, csv, json or html, not \"xml\""},
        ArgumentCase{{"--report", "/x", "--format"}, Mode::Invalid, "--format needs a value"},
        ArgumentCase{{"--report", "/x", "--cluster-sizes", "3K"},
                     Mode::Invalid,
                     "--cluster-sizes: \"3K\" is not a power of two"},
        ArgumentCase{{"--report", "/x", "--colour"}, Mode::Invalid, "unknown option '--colour'"},
        ArgumentCase{{"--report", "/x", "--top", "10000"}, Mode::Report, ""},
        ArgumentCase{{"--top", "3"}, Mode::Invalid, "--top needs --report PATH"},
        ArgumentCase{{"--report", "/x", "--top"}, Mode::Invalid, "--top needs a value"},
        ArgumentCase{
            {"--report", "/x", "--top", "1", "--top=2"}, Mode::Invalid, "--top is given twice"},
        ArgumentCase{{"--report", "/x", "/y"}, Mode::Invalid, "unexpected argument '/y'"},
        ArgumentCase{{"/y", "--report", "/x"}, Mode::Invalid, "unexpected argument '/y'"},
        // Without an option of ours, anything else is refused too.
        ArgumentCase{{"--bogus"}, Mode::Invalid, "unknown option '--bogus'"},
        ArgumentCase{{"-V"}, Mode::Invalid, "unknown option '-V'"},
        ArgumentCase{{"extra-arg"}, Mode::Invalid, "unexpected argument 'extra-arg'"},
        ArgumentCase{{"-"}, Mode::Invalid, "unexpected argument '-'"},
        ArgumentCase{{"--platform=xcb"}, Mode::Invalid, "unknown option '--platform=xcb'"},
        ArgumentCase{{"-platform"}, Mode::Invalid, "-platform needs a value"},
        // Qt's options, with one dash or two and their values, reach the window.
        ArgumentCase{{"-style", "fusion", "-reverse", "--platform", "xcb"}, Mode::Window, ""},
        ArgumentCase{
            {"-style=fusion", "--stylesheet=a.qss", "-qwindowtitle", "T"}, Mode::Window, ""},
        ArgumentCase{{"-display", ":1", "-name", "v", "-qmljsdebugger=port:1"}, Mode::Window, ""},
        // Each option once.
        ArgumentCase{
            {"--report", "/x", "--report", "/y"}, Mode::Invalid, "--report is given twice"},
        ArgumentCase{{"--report", "/x", "--format=csv", "--format", "csv"},
                     Mode::Invalid,
                     "--format is given twice"},
        ArgumentCase{{"--report", "/x", "--cluster-sizes", "4K", "--cluster-sizes=8K"},
                     Mode::Invalid,
                     "--cluster-sizes is given twice"},
        // What is echoed is escaped as names from the disk are.
        ArgumentCase{{"--report", "/x", "\x1b]0;owned\a"},
                     Mode::Invalid,
                     "unexpected argument '\\x1b]0;owned\\x07'"},
        ArgumentCase{
            {"--report", "/x", "--format", "\x1b[2J"}, Mode::Invalid, "not \"\\x1b[2J\""}));

// The platform comes from either the one-dash or the two-dash spelling, and stays empty when only
// other Qt options are given.
TEST(ReportOptions, KeepTheWindowsPlatform)
{
    EXPECT_EQ(parseArguments({"-platform", "offscreen"}).platform, "offscreen");
    EXPECT_EQ(parseArguments({"--platform", "wayland"}).platform, "wayland");
    EXPECT_EQ(parseArguments({"-style", "fusion"}).platform, "");
}

TEST(ReportOptions, TakeTheFolderFormatAndSizesAsGiven)
{
    // A folder that begins with a dash is still taken as the value of --report, and the format
    // name is matched regardless of case, so "CSV" gives Format::Csv.
    ReportOptions options = parseArguments({"--report", "-odd name", "--format", "CSV"});
    EXPECT_EQ(options.path, "-odd name");
    EXPECT_EQ(options.format, Format::Csv);
    // Without --cluster-sizes the list is windowCandidates(), which the next case spells out as
    // 512 doubling up to 1048576.
    EXPECT_EQ(options.clusterSizes, analysis::windowCandidates());

    options = parseArguments({"--report", "/x", "--format=html"});
    EXPECT_EQ(options.format, Format::Html);
    EXPECT_EQ(options.clusterSizes, (Sizes{512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072,
                                           262144, 524288, 1048576}));
    options = parseArguments({"--report", "/x", "--format=html", "--cluster-sizes=4K"});
    EXPECT_EQ(options.clusterSizes, (Sizes{4096}));

    // Options may come before --report, the format defaults to Text, and the sizes come back in
    // ascending order: "1M,4K" gives {4096, 1048576}.
    options = parseArguments({"--cluster-sizes=1M,4K", "--report", "/mnt/card"});
    EXPECT_EQ(options.path, "/mnt/card");
    EXPECT_EQ(options.format, Format::Text);
    EXPECT_EQ(options.clusterSizes, (Sizes{4096, 1 << 20}));
}

// top stays 0 when --top is absent; otherwise it must be 1 to MaxTop, which is 10000, written as
// plain digits.
TEST(ReportOptions, TakeTopAsAWholeNumberFromOneToTheMost)
{
    EXPECT_EQ(parseArguments({"--report", "/x"}).top, 0u);
    EXPECT_EQ(parseArguments({"--report", "/x", "--top", "1"}).top, 1u);
    EXPECT_EQ(parseArguments({"--top=25", "--report", "/x"}).top, 25u);
    EXPECT_EQ(parseArguments({"--report", "/x", "--top", "10000"}).top, MaxTop);
    // Each refused value is quoted back as given, including the empty string, a sign, a leading
    // space, trailing letters and a number too large for 64 bits.
    for (const char *bad : {"0", "-1", "+3", "3x", " 3", "", "10001", "99999999999999999999"}) {
        const ReportOptions options = parseArguments({"--report", "/x", "--top", bad});
        EXPECT_EQ(options.mode, Mode::Invalid) << bad;
        EXPECT_EQ(options.error,
                  "--top takes a whole number from 1 to 10000, not \"" + std::string(bad) + "\"");
    }
}

// One size list with the sizes it must yield, or no sizes and the exact error when the list is
// refused.
struct SizeCase {
    const char *list;
    Sizes sizes; // empty: refused
    const char *error;
};

void PrintTo(const SizeCase &c, std::ostream *out)
{
    *out << '"' << c.list << '"';
}

class SizeLists : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeLists, AreReadOrRefused)
{
    const SizeCase &c = GetParam();
    std::string error;
    // The error is passed by reference and compared in full, so an accepted list must leave it
    // empty.
    EXPECT_EQ(parseClusterSizes(c.list, error), c.sizes) << c.list;
    EXPECT_EQ(error, c.error) << c.list;
}

// K and M are case-insensitive and may carry a B, and a plain B or no suffix means bytes.
// Duplicates are merged and the result is sorted ascending, so "64k,2kb,1mb,4096B,4096" gives four
// sizes. Sizes must be powers of two from 512 up to 32M, and the first bad element is the one
// named, as "3000" is in "4K,3000". A number that overflows is reported as above 32M, and an empty
// element between commas is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeLists,
    ::testing::Values(
        SizeCase{"4K,32K,128K,1M", {4096, 32768, 131072, 1048576}, ""},
        SizeCase{"512,32M", {512, 33554432}, ""},
        SizeCase{"64k,2kb,1mb,4096B,4096", {2048, 4096, 65536, 1048576}, ""},
        SizeCase{"3K", {}, "\"3K\" is not a power of two"},
        SizeCase{"4K,3000", {}, "\"3000\" is not a power of two"},
        SizeCase{"256", {}, "\"256\" is below 512 bytes"},
        SizeCase{"0", {}, "\"0\" is below 512 bytes"}, SizeCase{"64M", {}, "\"64M\" is above 32M"},
        SizeCase{"99999999999999999999", {}, "\"99999999999999999999\" is above 32M"},
        SizeCase{"4X", {}, "\"4X\" is not a size (use K or M for 1024 and 1048576 bytes)"},
        SizeCase{"", {}, "\"\" is not a size"}, SizeCase{"4K,,8K", {}, "\"\" is not a size"},
        SizeCase{"-4K", {}, "\"-4K\" is not a size"}));

} // namespace
} // namespace vastrel::report
