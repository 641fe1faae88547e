#include "analysis/ClusterArithmetic.h"

#include <gtest/gtest.h>

namespace vastrel::analysis {
namespace {

TEST(ClusterSizes, SixCandidatesFromTwoToSixtyFourKB)
{
    const int kb[] = {2, 4, 8, 16, 32, 64};
    for (int i = 1; i <= ClusterSizes::count; ++i) {
        EXPECT_EQ(ClusterSizes::kb(i), kb[i - 1]);
        EXPECT_EQ(ClusterSizes::bytes(i), kb[i - 1] * 1024);
    }
}

// One formula for clusters, their space and the bytes left unused, at any
// cluster size above 0; the candidate sizes (powers of two) take its fast path.
TEST(ClusterFormulas, ClustersSpaceAndUnusedBytes)
{
    constexpr std::uint64_t max = UINT64_MAX;
    constexpr std::uint64_t maxSigned = INT64_MAX;
    struct Case {
        std::uint64_t size, cluster, clusters;
        const char *space; // clusters × cluster, in decimal: it can pass 2^64
        std::uint64_t unused;
    } cases[] = {
        {0, 4096, 0, "0", 0},
        {1, 2048, 1, "2048", 2047},
        {1, 65536, 1, "65536", 65535},
        {5000, 4096, 2, "8192", 3192},
        {5000, 65536, 1, "65536", 60536},
        {4096, 4096, 1, "4096", 0},
        {4096, 16384, 1, "16384", 12288},
        {65536, 2048, 32, "65536", 0},
        {1, 32768, 1, "32768", 32767},
        {5000, 2048, 3, "6144", 1144},
        {1000, 512, 2, "1024", 24},
        {std::uint64_t{3} << 40, 65536, std::uint64_t{3} << 24, "3298534883328", 0},
        {(std::uint64_t{5} << 32) + 1, 2048, (std::uint64_t{5} << 21) + 1, "21474838528", 2047},
        // The largest sizes: their last cluster ends past 2^64 − 1.
        {std::uint64_t{1} << 32, 4096, 1 << 20, "4294967296", 0},
        {maxSigned, 4096, std::uint64_t{1} << 51, "9223372036854775808", 1},
        {max, 4096, std::uint64_t{1} << 52, "18446744073709551616", 1},
        {max, 65536, std::uint64_t{1} << 48, "18446744073709551616", 1},
        {maxSigned, std::uint64_t{1} << 63, 1, "9223372036854775808", 1},
        // Sizes that are no power of two take the division.
        {max, 1, max, "18446744073709551615", 0},
        {max, 3, max / 3, "18446744073709551615", 0},
        {max, 1000, max / 1000 + 1, "18446744073709552000", 385},
        {5000, 3000, 2, "6000", 1000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(clustersUsed(c.size, c.cluster), c.clusters) << c.size << " on " << c.cluster;
        EXPECT_EQ(vastrel::support::decimalDigits(clusterSpace(c.size, c.cluster)), c.space)
            << c.size << " on " << c.cluster;
        EXPECT_EQ(unusedBytes(c.size, c.cluster), c.unused) << c.size << " on " << c.cluster;
    }
}

// The totals add that same figure for every candidate of any list, exactly,
// past what a float or 64 bits could hold.
TEST(CandidateTotals, SumUnusedBytesExactlyPerCandidate)
{
    CandidateTotals totals(windowCandidates());
    ASSERT_EQ(totals.count(), 6u);
    // Ten million one-byte files: a float sum would stop at 16,777,216.
    for (int n = 0; n < 10'000'000; ++n)
        totals.add(1);
    totals.add(5000);
    totals.add(UINT64_MAX);
    for (std::size_t i = 0; i < totals.count(); ++i) {
        const std::uint64_t size = totals.clusterBytes(i);
        EXPECT_EQ(size, std::uint64_t(ClusterSizes::bytes(int(i) + 1)));
        EXPECT_EQ(totals.unused(i),
                  vastrel::support::UInt128{10'000'000} * (size - 1) + unusedBytes(5000, size) + 1)
            << size;
    }

    CandidateTotals large({512, std::uint64_t{32} << 20});
    large.add(UINT64_MAX);
    large.add(UINT64_MAX);
    EXPECT_EQ(large.unused(0), 2u);
    EXPECT_EQ(large.unused(1), 2u);
}

TEST(ClusterFormulas, EquivalentDrivesUseOneDivisor)
{
    struct Case {
        std::int64_t totalMB;
        std::int64_t drives[6];
    } cases[] = {
        {2047, {16, 8, 4, 2, 1, 1}},
        {0, {0, 0, 0, 0, 0, 0}},
        {255, {2, 1, 1, 1, 1, 1}},
        {256, {2, 1, 1, 1, 1, 1}},
        {4096, {32, 16, 8, 4, 2, 1}},
        {4'000'000'000, {31'250'000, 15'625'000, 7'812'500, 3'906'250, 1'953'125, 976'563}},
    };
    for (const auto &c : cases)
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(equivalentDrives(c.totalMB, std::uint64_t(ClusterSizes::bytes(i))),
                      c.drives[i - 1])
                << c.totalMB << " at " << i;
    // The smallest and largest candidates of a report's list.
    EXPECT_EQ(equivalentDrives(1000, 512), 32);
    EXPECT_EQ(equivalentDrives(4096, std::uint64_t{32} << 20), 1);
}

TEST(ClusterFormulas, MegabytesAndShare)
{
    EXPECT_DOUBLE_EQ(megabytes(123'456'789), 120.5632705078125);
    EXPECT_DOUBLE_EQ(megabytes(1'024'000), 1.0);
    // Two files of 2^64 − 1 bytes: 2^65 − 2 bytes, past every 64-bit integer.
    const vastrel::support::UInt128 twoLargest = vastrel::support::UInt128{UINT64_MAX} * 2;
    EXPECT_DOUBLE_EQ(megabytes(twoLargest), 36028797018963.968);
    // 123.45 MB unused against 1,234.5 MB used is 10 %.
    EXPECT_NEAR(shareOfUsed(126'412'800, 1'264'128'000), 0.1, 1e-12);
    // 35,072 bytes unused against 51,200 used is 68.5 %, though the used space
    // shows as 0.1 MB.
    EXPECT_DOUBLE_EQ(shareOfUsed(35'072, 51'200), 0.685);
}

TEST(DriveGeometry, ClusterKBAndCapacityRoundHalfToEven)
{
    EXPECT_EQ(driveClusterKB(512), 0);
    EXPECT_EQ(driveClusterKB(4096), 4);
    EXPECT_EQ(driveClusterKB(32768), 32);
    EXPECT_EQ(driveClusterKB(0), 0);

    EXPECT_EQ(driveTotalMB(32768, 65000), 2080);
    EXPECT_EQ(driveTotalMB(1024, 1'234'500), 1234); // half to even, down
    EXPECT_EQ(driveTotalMB(1024, 1'235'500), 1236); // half to even, up
    EXPECT_EQ(driveTotalMB(1024, 1'234'501), 1235);
    // Clusters under 1 KB count with their exact size: 512 bytes × 4,000,000.
    EXPECT_EQ(driveTotalMB(512, 4'000'000), 2000);
    // 4 TB of 4 KB clusters stays exact.
    EXPECT_EQ(driveTotalMB(4096, std::int64_t{1} << 30), 4'294'967);
    EXPECT_EQ(driveTotalMB(0, 100), 0);
}

} // namespace
} // namespace vastrel::analysis
