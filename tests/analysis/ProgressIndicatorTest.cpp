/*
 * Checks what ProgressIndicator::tick gives for a RunState: the window caption, the count text for
 * the box, and the animation frame. The caption and box cases run over locales, the analysing flag
 * and the minimised flag. The frame tests check that an idle tick shows frame 1 and writes it back
 * into the state, that a run spreads ticks evenly over frames 1 to 5, and that two new indicators
 * give the same frames.
 */
#include "analysis/ProgressIndicator.h"

#include <array>
#include <gtest/gtest.h>

namespace vastrel::analysis {
namespace {

struct TickCase {
    const char *locale;
    std::int64_t count;
    bool analyzing;
    bool minimised;
    const char *caption;
    const char *box; // nullptr: the box is left alone
};

class ProgressTickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(ProgressTickTest, WritesTheCountInTheBoxOrTheMinimisedCaption)
{
    const TickCase &c = GetParam();
    support::NumberFormat format{QLocale(QString::fromLatin1(c.locale))};
    ProgressIndicator indicator(format, QStringLiteral("Vastrel"));
    RunState state;
    state.setFileCount(c.count);
    state.setAnalyzing(c.analyzing);

    const ProgressTick tick = indicator.tick(state, c.minimised);

    EXPECT_EQ(tick.caption, QString::fromUtf8(c.caption));
    if (c.box) {
        ASSERT_TRUE(tick.countText.has_value());
        EXPECT_EQ(*tick.countText, QString::fromUtf8(c.box));
    } else {
        EXPECT_FALSE(tick.countText.has_value());
    }
}

// Only a run that is both analysing and minimised puts the count in the caption and leaves the box
// alone. Every other case shows the bare name and gives the box the count in the locale's digit
// grouping.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTickTest,
    ::testing::Values(TickCase{"en_US", 0, false, false, "Vastrel", "0"},
                      TickCase{"en_US", 12345, true, false, "Vastrel", "12,345"},
                      TickCase{"en_US", 12345, true, true, "Vastrel - 12,345 files", nullptr},
                      // Minimised while idle (the closing tick of a run): the box gets the count.
                      TickCase{"en_US", 12345, false, true, "Vastrel", "12,345"},
                      TickCase{"de_DE", 1234567, true, true, "Vastrel - 1.234.567 files", nullptr},
                      TickCase{"de_DE", 1234567, false, false, "Vastrel", "1.234.567"}));

TEST(ProgressFrames, IdleShowsFrameOneAndARunDrawsEveryFrameEvenly)
{
    support::NumberFormat format{QLocale(QLocale::English, QLocale::UnitedStates)};
    ProgressIndicator indicator(format, QStringLiteral("Vastrel"));
    RunState state;
    state.setAniFrame(4);
    EXPECT_EQ(indicator.tick(state, false).frame, 1);
    EXPECT_EQ(state.aniFrame(), 1);

    state.setAnalyzing(true);
    // Six slots, so frames 1 to 5 index the array directly; slot 0 stays unused.
    std::array<int, 6> seen{};
    constexpr int draws = 5000;
    for (int i = 0; i < draws; ++i) {
        // Switching the minimised flag on every tick shows that it does not change which frame is
        // drawn.
        const int frame = indicator.tick(state, i % 2 == 0).frame;
        ASSERT_GE(frame, 1);
        ASSERT_LE(frame, 5);
        EXPECT_EQ(state.aniFrame(), frame);
        ++seen[frame];
    }
    for (int frame = 1; frame <= 5; ++frame) {
        // With 5000 draws each frame's fair share is 1000, so each must appear more than 800 and
        // fewer than 1200 times.
        EXPECT_GT(seen[frame], draws / 5 * 8 / 10) << "frame " << frame;
        EXPECT_LT(seen[frame], draws / 5 * 12 / 10) << "frame " << frame;
    }

    state.setAnalyzing(false);
    EXPECT_EQ(indicator.tick(state, true).frame, 1);
}

TEST(ProgressFrames, TheSequenceIsTheSameAtEveryStart)
{
    support::NumberFormat format;
    ProgressIndicator first(format, QStringLiteral("Vastrel"));
    ProgressIndicator second(format, QStringLiteral("Vastrel"));
    RunState a, b;
    a.setAnalyzing(true);
    b.setAnalyzing(true);
    // Two indicators over two fresh states must agree on all 20 frames, so the sequence is the
    // same at every start.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(first.tick(a, false).frame, second.tick(b, false).frame);
}

} // namespace
} // namespace vastrel::analysis
