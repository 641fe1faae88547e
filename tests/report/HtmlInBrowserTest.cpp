// The HTML report in a real browser, Debian's chromium without a window: the
// page loads with no console message (a page that breaks its own policy
// shows that the check sees one), the page the browser built holds both
// charts with the figures in their text alternatives, and screenshots in the
// light and the dark theme show each theme. Skipped where chromium is not
// installed (`make test` installs it).

#include "report/HtmlCharts.h"
#include "report/HtmlReport.h"
#include "report/ReportOptions.h"
#include "report/ReportTable.h"
#include "report/ReportWalk.h"
#include "tests/TempTree.h"
#include "tests/WaitFactor.h"
#include "tests/report/FixedDiskWalk.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace vastrel::report {
namespace html_in_browser_test {

using tests::TempTree;

// What one run of the browser left.
struct BrowserRun {
    int status = -1;
    std::string out; // the page it built, with --dump-dom
    std::string log; // its log, console messages included
};

// Runs chromium headless on the page `page` with `options`, in a profile and
// a home of its own below `scratch`, logging to standard error. A browser
// that has not ended after a minute (a page takes a second or two) is
// stopped and run once more, as a headless chromium now and then stays on
// after it has done its work; a second one that stays fails the run.
BrowserRun runBrowser(const QString &chromium, const TempTree &scratch, const std::string &page,
                      const QStringList &options, bool again = false)
{
    static int runs = 0;
    const QString home = QString::fromStdString(scratch / ("browser-" + std::to_string(++runs)));
    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    browser.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--user-data-dir=") + home + QStringLiteral("/profile"),
                          QStringLiteral("--enable-logging=stderr"),
                          QStringLiteral("--v=0")};
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0 && !options.contains(QStringLiteral("--no-sandbox")))
        arguments << QStringLiteral("--no-sandbox");
    arguments << options
              << QUrl::fromLocalFile(QString::fromStdString(page)).toString(QUrl::FullyEncoded);
    // In a process group of its own, so that a browser stopped is stopped whole.
    browser.setChildProcessModifier([] { ::setpgid(0, 0); });
    browser.start(chromium, arguments);
    const auto wait = tests::patience(std::chrono::milliseconds(std::chrono::minutes(1)));
    if (!browser.waitForFinished(int(wait.count()))) {
        ::kill(-pid_t(browser.processId()), SIGKILL);
        browser.waitForFinished(-1);
        if (!again)
            return runBrowser(chromium, scratch, page, options, true);
        return BrowserRun{-1, {}, "chromium did not end, twice"};
    }
    BrowserRun run;
    run.status = browser.exitStatus() == QProcess::NormalExit ? browser.exitCode() : -1;
    run.out = browser.readAllStandardOutput().toStdString();
    run.log = browser.readAllStandardError().toStdString();
    // Where the system lets no one make the namespaces the sandbox needs (in
    // a chroot, say), the page, which is the test's own, is shown without it.
    if (run.status != 0 && run.log.find("No usable sandbox!") != std::string::npos &&
        !options.contains(QStringLiteral("--no-sandbox")))
        return runBrowser(chromium, scratch, page, QStringList(options) << "--no-sandbox");
    return run;
}

// The console messages in a browser's log.
std::vector<std::string> consoleMessages(const std::string &log)
{
    std::vector<std::string> messages;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        if (line.find(":CONSOLE") != std::string::npos)
            messages.push_back(line);
        start = end + 1;
    }
    return messages;
}

void writeFile(const std::string &path, const std::string &text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text.data(), qint64(text.size())), qint64(text.size()));
}

// How many colours an image holds, up to `most`.
std::size_t colours(const QImage &image, std::size_t most)
{
    std::set<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < most; y += 3)
        for (int x = 0; x < image.width() && seen.size() < most; x += 3)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

TEST(HtmlInBrowser, LoadsCleanlyWithItsFiguresInBothThemes)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";

    TempTree tree;
    tree.dir("cache");
    for (int i = 0; i < 300; ++i)
        tree.file("cache/c" + std::to_string(i), 700 + i);
    tree.dir("photos");
    tree.file("photos/p", 3'000'001);
    ReportFigures figures;
    ASSERT_EQ(tests::walkOnFixedDisk(tree.path(), htmlCandidates(), 3, figures), WalkEnd::Done);
    const support::NumberFormat format(QLocale(QLocale::English, QLocale::UnitedStates));

    TempTree scratch;
    const std::string page = scratch / "report.html";
    writeFile(page, htmlReport(figures, format));

    // The page as the browser built it: both charts, each named by its
    // title and its description, which hold the figures of the tables.
    const BrowserRun dom = runBrowser(chromium, scratch, page, {QStringLiteral("--dump-dom")});
    ASSERT_EQ(dom.status, 0) << dom.log;
    EXPECT_EQ(consoleMessages(dom.log), std::vector<std::string>());
    for (const std::string chart : {"unused-chart", "size-chart"}) {
        EXPECT_NE(dom.out.find("role=\"img\" viewBox=\"0 0 720.0 320.0\" aria-labelledby=\"" +
                               chart + "-title " + chart + "-desc\""),
                  std::string::npos)
            << chart << "\n"
            << dom.out;
        EXPECT_NE(dom.out.find("<title id=\"" + chart + "-title\">"), std::string::npos);
        EXPECT_NE(dom.out.find("<desc id=\"" + chart + "-desc\">"), std::string::npos);
    }
    const std::size_t unusedStart = dom.out.find("<desc id=\"unused-chart-desc\">");
    const std::string unusedText =
        dom.out.substr(unusedStart, dom.out.find("</desc>", unusedStart) - unusedStart);
    for (const TableRow &row : comparisonRows(figures, format))
        EXPECT_NE(unusedText.find(htmlEscaped(row[0] + QStringLiteral(": ") + row[2] +
                                              QStringLiteral(" unused, ") + row[3])),
                  std::string::npos)
            << unusedText;
    EXPECT_NE(dom.out.find("from 512 B to under 1 KB"), std::string::npos);

    // Screenshots: the page's own background in each theme, and a page drawn
    // in more than a few colours.
    struct Theme {
        const char *name;
        QStringList options;
        QColor background;
    };
    for (const Theme &theme :
         {Theme{"light", {}, QColor(0xff, 0xff, 0xff)},
          Theme{"dark", {QStringLiteral("--force-dark-mode")}, QColor(0x16, 0x16, 0x1a)}}) {
        SCOPED_TRACE(theme.name);
        const std::string shot = scratch / (std::string(theme.name) + ".png");
        QStringList options = theme.options;
        options << QStringLiteral("--window-size=1000,1400") << QStringLiteral("--hide-scrollbars")
                << QStringLiteral("--screenshot=") + QString::fromStdString(shot);
        const BrowserRun run = runBrowser(chromium, scratch, page, options);
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(consoleMessages(run.log), std::vector<std::string>());
        QImage image(QString::fromStdString(shot));
        ASSERT_FALSE(image.isNull()) << run.log;
        EXPECT_EQ(image.size(), QSize(1000, 1400));
        EXPECT_EQ(QColor(image.pixel(4, 4)), theme.background);
        EXPECT_GT(colours(image, 50), 10u);
    }

    // A page that breaks its own policy shows up in the log: the check
    // above would see a console message of the report.
    const std::string bad = scratch / "bad.html";
    writeFile(bad, "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Security-Policy\" "
                   "content=\"default-src 'none'\"></head><body><img src=\"x.png\"></body></html>");
    const BrowserRun broken = runBrowser(chromium, scratch, bad, {QStringLiteral("--dump-dom")});
    EXPECT_EQ(consoleMessages(broken.log).size(), 1u) << broken.log;
}

} // namespace html_in_browser_test
} // namespace vastrel::report
