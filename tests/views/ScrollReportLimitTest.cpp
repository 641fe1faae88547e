// What scroll bars may tell screen readers: one position change per interval
// per bar, the held-back change told at the interval's end.

#include "views/ScrollReportLimit.h"

#include <QObject>
#include <gtest/gtest.h>
#include <vector>

using vastrel::views::ScrollReportLimit;

namespace {

struct Limit : ::testing::Test {
    static constexpr qint64 interval = ScrollReportLimit::IntervalMs;
    QObject first, second;
    Limit() { ScrollReportLimit::reset(); }
    ~Limit() override { ScrollReportLimit::reset(); }
};

} // namespace

// A flood of changes, one every 4 ms, is told as one change at its start and
// one at the end of each interval, with the position then; each bar counts
// on its own.
TEST_F(Limit, TellsOneChangePerIntervalPerBarAndHoldsBackTheRest)
{
    std::vector<qint64> told;
    qint64 due = -1;
    for (qint64 now = 1; now <= 3 * interval; now += 4) {
        if (due >= 0 && now >= due) { // the held-back report, as its timer makes it
            ScrollReportLimit::release(&first);
            qint64 none = -1;
            EXPECT_TRUE(ScrollReportLimit::passNow(&first, now, &none));
            told.push_back(now);
            due = -1;
        }
        qint64 at = -1;
        if (ScrollReportLimit::passNow(&first, now, &at)) {
            told.push_back(now);
        } else if (at >= 0) {
            EXPECT_EQ(due, -1) << "one report due at a time";
            due = at;
        }
    }
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], 1);
    for (std::size_t i = 1; i < told.size(); ++i)
        EXPECT_GE(told[i] - told[i - 1], interval);
    EXPECT_GE(due, 0); // the last changes wait for their report

    qint64 at = -1;
    EXPECT_TRUE(ScrollReportLimit::passNow(&second, 5, &at));
    EXPECT_EQ(at, -1);
}

// Changes further apart than the interval are all told at once.
TEST_F(Limit, TellsSparseChangesAtOnce)
{
    qint64 at = -1;
    for (const qint64 now : {qint64{1}, 1 + interval, 1 + 3 * interval}) {
        EXPECT_TRUE(ScrollReportLimit::passNow(&first, now, &at)) << now;
        EXPECT_EQ(at, -1);
    }
}
