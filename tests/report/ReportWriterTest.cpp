// The three formats of a report, byte for byte, from figures made for the
// test: exact bytes beyond 64 bits, an empty walk, and names from the disk
// with control characters, direction marks and bytes that are not UTF-8.

#include "report/ReportWriter.h"

#include "report/PlainText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace vastrel::report {
namespace {

// Figures shared by most tests: two candidate sizes with their equivalent drives and unused bytes,
// one unreadable folder and no read errors. Every expected output below is worked out from these
// values.
ReportFigures sample()
{
    ReportFigures f;
    f.path = "/media/card";
    f.volumeClusterBytes = 32768;
    f.volumeTotalMB = 31166;
    f.entries = 1234;
    f.usedBytes = 1234567890;
    f.allocatedBytes = 1300000768;
    // The expected model_bytes, 1254567890, is usedBytes plus this value: 1234567890 + 20000000.
    f.volumeUnusedBytes = 20000000;
    // Each candidate is cluster bytes, equivalent drives and unused bytes, in the same order as
    // the first three CSV columns.
    f.candidates = {{4096, 244, 1500000}, {131072, 8, 85000000}};
    f.unreadableCount = 1;
    f.unreadable = {{"/media/card/private", "Permission denied"}};
    return f;
}

TEST(ReportWriter, CsvHasOneLinePerSizeWithTheWholeWalksFigures)
{
    // percent_of_used is unused over used, rounded to two places. 1500000 / 1234567890 is about
    // 0.1215 %, so 0.12, and 85000000 / 1234567890 is about 6.885 %, so 6.89. Each row then
    // repeats the whole walk's figures after its own three.
    EXPECT_EQ(csvReport(sample()),
              "cluster_bytes,equivalent_drives,unused_bytes,percent_of_used,entries,used_bytes,"
              "allocated_bytes,volume_cluster_bytes,volume_capacity_mb,model_bytes,"
              "unreadable_folders,read_errors\n"
              "4096,244,1500000,0.12,1234,1234567890,1300000768,32768,31166,1254567890,1,0\n"
              "131072,8,85000000,6.89,1234,1234567890,1300000768,32768,31166,1254567890,1,0\n");
}

TEST(ReportWriter, JsonHasStableKeysAndExactBytes)
{
    // Keys come in a fixed order, one per line, and byte counts are written as plain integers.
    EXPECT_EQ(jsonReport(sample()),
              "{\n"
              "  \"path\": \"/media/card\",\n"
              "  \"volume_cluster_bytes\": 32768,\n"
              "  \"volume_capacity_mb\": 31166,\n"
              "  \"entries\": 1234,\n"
              "  \"used_bytes\": 1234567890,\n"
              "  \"allocated_bytes\": 1300000768,\n"
              "  \"model_bytes\": 1254567890,\n"
              "  \"cluster_sizes\": [\n"
              "    {\"cluster_bytes\": 4096, \"equivalent_drives\": 244, \"unused_bytes\": "
              "1500000, \"percent_of_used\": 0.12},\n"
              "    {\"cluster_bytes\": 131072, \"equivalent_drives\": 8, \"unused_bytes\": "
              "85000000, \"percent_of_used\": 6.89}\n"
              "  ],\n"
              "  \"unreadable_folders\": 1,\n"
              "  \"unreadable_folder_list\": [\n"
              "    {\"path\": \"/media/card/private\", \"reason\": \"Permission denied\"}\n"
              "  ],\n"
              "  \"read_errors\": 0\n"
              "}\n");
}

// A name that is not valid UTF-8 stays valid JSON for every tool, and its
// bytes come back exactly from the base64 beside it.
TEST(ReportWriter, JsonKeepsTheBytesOfNamesThatAreNotUtf8)
{
    ReportFigures figures = sample();
    figures.path = "/media/bad\xff\xfe";
    figures.unreadable = {{"/media/bad\xff\xfe/d\x80", "Permission denied"}};
    // Each invalid byte becomes U+FFFD in the readable member, so the two trailing bytes show as
    // two replacement characters. The base64 member beside it carries the exact bytes.
    const std::string json = jsonReport(figures);
    EXPECT_NE(json.find("  \"path\": \"/media/bad\ufffd\ufffd\", \"path_base64\": "
                        "\"L21lZGlhL2JhZP/+\",\n"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"path\": \"/media/bad\ufffd\ufffd/d\ufffd\", \"path_base64\": "
                        "\"L21lZGlhL2JhZP/+L2SA\", \"reason\": \"Permission denied\"}"),
              std::string::npos)
        << json;
    // Valid names have no second member.
    EXPECT_EQ(jsonReport(sample()).find("_base64"), std::string::npos);

    // Lengths 0 to 3 cover every padding case: one leftover byte gives two '=' signs, two give
    // one, and three give none.
    for (const auto &[bytes, encoded] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xff\xfe\xfd", "//79"}})
        EXPECT_EQ(base64(bytes), encoded) << encoded;
}

TEST(ReportWriter, EmptyWalkAndUnknownVolumeLeaveSharesAndModelOpen)
{
    // volumeTotalMB, usedBytes and every other count stay at their defaults, so there is no used
    // space to take a share of and no model to add up.
    ReportFigures f;
    f.path = "/empty";
    f.candidates = {{2048, 0, 0}};
    const std::string json = jsonReport(f);
    EXPECT_NE(json.find("\"model_bytes\": null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"percent_of_used\": null}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"unreadable_folder_list\": [],"), std::string::npos) << json;
    // Only the row after the header is checked. percent_of_used and model_bytes are left empty
    // here, where the JSON writes null.
    EXPECT_EQ(csvReport(f).substr(csvReport(f).find('\n') + 1), "2048,0,0,,0,0,0,0,0,,0,0\n");
}

// With --top, CSV repeats each size's row before every folder listed, and
// keeps a size without folders with its folder columns empty; a quote in a
// name is doubled.
TEST(ReportWriter, TopFoldersInCsvAndJson)
{
    ReportFigures f = sample();
    f.topCount = 2;
    // There is one list per candidate, in candidate order, and each folder is path, files, used
    // bytes and unused bytes. The second candidate's list is empty.
    f.topFolders = {{{"/media/card/say \"cheese\"", 300, 30000, 1198800},
                     {"/media/card/raw\xff", 2, 50000000, 6928}},
                    {}};
    const std::string csv = csvReport(f);
    // The CSV writes the stray byte as the escape \xff, as terminalText does. The JSON below
    // replaces it with U+FFFD and adds a base64 member.
    EXPECT_EQ(
        csv.substr(csv.find('\n') + 1),
        "4096,244,1500000,0.12,1234,1234567890,1300000768,32768,31166,1254567890,1,0,1,"
        "\"/media/card/say \"\"cheese\"\"\",300,30000,1198800\n"
        "4096,244,1500000,0.12,1234,1234567890,1300000768,32768,31166,1254567890,1,0,2,"
        "\"/media/card/raw\\xff\",2,50000000,6928\n"
        "131072,8,85000000,6.89,1234,1234567890,1300000768,32768,31166,1254567890,1,0,,,,,\n");
    const std::string json = jsonReport(f);
    EXPECT_NE(json.find("\"percent_of_used\": 0.12, \"top_folders\": [\n"
                        "      {\"path\": \"/media/card/say \\\"cheese\\\"\", \"files\": 300, "
                        "\"used_bytes\": 30000, \"unused_bytes\": 1198800},\n"
                        "      {\"path\": \"/media/card/raw\ufffd\", \"path_base64\": "
                        "\"L21lZGlhL2NhcmQvcmF3/w==\", \"files\": 2, \"used_bytes\": 50000000, "
                        "\"unused_bytes\": 6928}\n"
                        "    ]},\n"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"percent_of_used\": 6.89, \"top_folders\": []}\n"), std::string::npos)
        << json;
}

TEST(ReportWriter, FiguresBeyondSixtyFourBitsStayExact)
{
    ReportFigures f = sample();
    // 3 × (2^63 − 1) = 27670116110564327421, which is larger than 2^64, so this value cannot fit
    // in 64 bits.
    f.usedBytes = support::UInt128(3) * ((support::UInt128(1) << 63) - 1);
    EXPECT_NE(jsonReport(f).find("\"used_bytes\": 27670116110564327421,"), std::string::npos);
}

TEST(ReportWriter, TextIsAnAlignedTableInTheUsersLocale)
{
    const support::NumberFormat english(QLocale(QLocale::English, QLocale::UnitedStates));
    // The expected megabyte figures match bytes divided by 1,024,000: 1,234,567,890 gives 1,205.6
    // and 1,500,000 gives 1.46. Cluster size captions are padded to two digits, as in 04 KB, which
    // lines up the table column.
    EXPECT_EQ(textReport(sample(), english),
              "Folder:                   /media/card\n"
              "Total Disk Space:         31,166 MB, clusters of 32 KB (the volume holding the "
              "folder)\n"
              "Entries:                  1,234 (files, folders and links)\n"
              "Space used:               1,205.6 MB (1,234,567,890 bytes)\n"
              "Allocated on disk:        1,269.5 MB (1,300,000,768 bytes), the blocks the files "
              "hold now\n"
              "In whole 32 KB clusters:  1,225.2 MB (1,254,567,890 bytes)\n"
              "\n"
              "Cluster Size  Equivalent Drives  Unused Space  % of Used\n"
              "04 KB                       244       1.46 MB     0.12 %\n"
              "128 KB                        8      83.01 MB     6.89 %\n"
              "\n"
              "Folders that could not be read: 1\n"
              "  /media/card/private (Permission denied)\n");

    // Only the separators change with the locale: German swaps the thousands mark and the decimal
    // mark, while the layout and digits stay the same.
    const support::NumberFormat german(QLocale(QLocale::German, QLocale::Germany));
    const std::string text = textReport(sample(), german);
    EXPECT_NE(text.find("Space used:               1.205,6 MB (1.234.567.890 bytes)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("04 KB                       244       1,46 MB     0,12 %\n"),
              std::string::npos)
        << text;
}

// One name in three forms: its raw bytes, what terminalText should give and what jsonText should
// give.
struct NameCase {
    const char *bytes;
    const char *terminal;
    const char *json;
};

// googletest calls this to print a parameter in failure messages. Printing the terminal form keeps
// the raw name's control bytes and direction marks out of the test log.
void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.terminal;
}

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, AreShownAsPlainText)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(terminalText(c.bytes), c.terminal);
    EXPECT_EQ(jsonText(c.bytes), c.json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Names,
    ::testing::Values(NameCase{"plain", "plain", "plain"},
                      NameCase{"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5",
                               "caf\xc3\xa9 \xe6\x97\xa5"},
                      NameCase{"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\\nb\\tc\\rd"},
                      NameCase{"esc\x1b[31m", "esc\\x1b[31m", "esc\\u001b[31m"},
                      NameCase{"quote\"back\\", "quote\"back\\\\", "quote\\\"back\\\\"},
                      // RIGHT-TO-LEFT OVERRIDE would turn "gpj.exe" round on screen.
                      NameCase{"x\xe2\x80\xaegpj.exe", "x\\u202egpj.exe", "x\\u202egpj.exe"},
                      NameCase{"bad\xff\xfe", "bad\\xff\\xfe", "bad\ufffd\ufffd"},
                      NameCase{"del\x7f", "del\\x7f", "del\\u007f"}));

} // namespace
} // namespace vastrel::report
