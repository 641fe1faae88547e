/*
 * Checks the cluster model: six candidate cluster sizes, a per-drive table of unused-byte totals
 * and the formulas for clusters, space, waste, equivalent drives, megabytes and drive geometry. An
 * UnusedTotals is sized with create(n) before drives are added to, read or cleared, and each add
 * puts one entry's last-cluster slack into all six candidate totals of that drive. Edge sizes near
 * 2^64 check that counts and spaces stay exact where 64 bits would overflow.
 */
#include "analysis/ClusterModel.h"

#include "support/Failure.h"

#include <gtest/gtest.h>

namespace vastrel::analysis {
namespace {

// Candidate i, from 1 to 6, is 2^i KB.
TEST(ClusterSizes, SixCandidatesFromTwoToSixtyFourKB)
{
    const int kb[] = {2, 4, 8, 16, 32, 64};
    for (int i = 1; i <= ClusterSizes::count; ++i) {
        EXPECT_EQ(ClusterSizes::kb(i), kb[i - 1]);
        EXPECT_EQ(ClusterSizes::bytes(i), kb[i - 1] * 1024);
    }
}

// What one entry adds to the six totals: the bytes it leaves unused in its
// last cluster, not the bytes it uses there.
TEST(UnusedTotals, AddsTheSlackOfTheLastCluster)
{
    // Worked case: 5000 bytes at 2 KB take three clusters of 2048, 6144 bytes, leaving 1144; at 8
    // KB one cluster leaves 3192.
    struct Case {
        std::uint64_t size;
        std::uint64_t added[6];
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0}},
        {1, {2047, 4095, 8191, 16383, 32767, 65535}},
        {4096, {0, 0, 4096, 12288, 28672, 61440}},
        {5000, {1144, 3192, 3192, 11384, 27768, 60536}},
        {65536, {0, 0, 0, 0, 0, 0}},
        {(std::uint64_t{5} << 32) + 1, {2047, 4095, 8191, 16383, 32767, 65535}},
        {std::uint64_t{1} << 32, {0, 0, 0, 0, 0, 0}},
        {INT64_MAX, {1, 1, 1, 1, 1, 1}},
        {UINT64_MAX, {1, 1, 1, 1, 1, 1}},
    };
    for (const auto &c : cases) {
        UnusedTotals totals;
        // Two drives are made and the entry goes to drive 2, so the checks on drive 1 show that an
        // add touches only its own drive.
        totals.create(2);
        totals.add(2, c.size);
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(totals.value(2, i), c.added[i - 1])
                << "size " << c.size << " candidate " << i;
            EXPECT_EQ(totals.value(1, i), 0u);
        }
    }
}

TEST(UnusedTotals, SumsExactlyBeyondFloatPrecisionAndClearsOneDrive)
{
    UnusedTotals totals;
    totals.create(3);
    // Ten million one-byte files: a float sum would stop at 16,777,216.
    for (int n = 0; n < 10'000'000; ++n)
        totals.add(1, 1);
    totals.add(3, 1);
    // Each one-byte file leaves 2047 bytes of a 2 KB cluster, so the total is 20,470,000,000, past
    // 32 bits.
    EXPECT_EQ(totals.value(1, 1), 10'000'000ull * 2047);
    EXPECT_EQ(totals.value(1, 6), 10'000'000ull * 65535);

    // Only drive 1 is emptied.
    totals.clear(1);
    EXPECT_EQ(totals.value(1, 6), 0u);
    EXPECT_EQ(totals.value(3, 6), 65535u) << "another drive's totals survive";
    EXPECT_EQ(totals.driveCount(), 3);
}

TEST(UnusedTotals, OutOfRangeIsAFailure)
{
    UnusedTotals totals;
    // With no drives, value(0, 1) still reads 0, while an add to drive 1, a negative drive and
    // candidate 7 all throw.
    totals.create(0);
    EXPECT_EQ(totals.value(0, 1), 0u);
    EXPECT_THROW(totals.add(1, 10), vastrel::support::Failure);
    EXPECT_THROW(totals.clear(-1), vastrel::support::Failure);
    EXPECT_THROW((void)totals.value(0, 7), vastrel::support::Failure);
}

TEST(ClusterFormulas, ClustersUsedAndWaste)
{
    constexpr std::uint64_t max = UINT64_MAX;
    constexpr std::uint64_t maxSigned = INT64_MAX;
    // Worked case: UINT64_MAX over 1000 leaves 615, so one more cluster is needed; the space is
    // 18,446,744,073,709,552,000, past 2^64, and the waste is 1000 − 615 = 385.
    struct Case {
        std::uint64_t size, cluster, clusters;
        const char *space; // clusters × cluster, in decimal: it can pass 2^64
        std::uint64_t waste;
    } cases[] = {
        {0, 4096, 0, "0", 0},
        {5000, 4096, 2, "8192", 3192},
        {4096, 4096, 1, "4096", 0},
        {1, 32768, 1, "32768", 32767},
        {5000, 2048, 3, "6144", 1144},
        {1000, 512, 2, "1024", 24},
        {std::uint64_t{3} << 40, 65536, std::uint64_t{3} << 24, "3298534883328", 0},
        // The largest sizes: their last cluster ends past 2^64 − 1.
        {std::uint64_t{1} << 32, 4096, 1 << 20, "4294967296", 0},
        {maxSigned, 4096, std::uint64_t{1} << 51, "9223372036854775808", 1},
        {max, 4096, std::uint64_t{1} << 52, "18446744073709551616", 1},
        {max, 65536, std::uint64_t{1} << 48, "18446744073709551616", 1},
        {max, 1, max, "18446744073709551615", 0},
        {max, 3, max / 3, "18446744073709551615", 0},
        {max, 1000, max / 1000 + 1, "18446744073709552000", 385},
        {maxSigned, std::uint64_t{1} << 63, 1, "9223372036854775808", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(clustersUsed(c.size, c.cluster), c.clusters) << c.size << " on " << c.cluster;
        EXPECT_EQ(vastrel::support::decimalDigits(clusterSpace(c.size, c.cluster)), c.space)
            << c.size << " on " << c.cluster;
        EXPECT_EQ(waste(c.size, c.cluster), c.waste) << c.size << " on " << c.cluster;
    }
    // A cluster size of 0 throws a Failure rather than dividing.
    EXPECT_THROW(clustersUsed(10, 0), vastrel::support::Failure);
    EXPECT_THROW(waste(10, 0), vastrel::support::Failure);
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
    // The divisor is 128 MB at 2 KB and doubles with each candidate; results round up, so 255 MB
    // at 4 KB gives 1 and 4,000,000,000 at 64 KB gives 976,563.
    for (const auto &c : cases)
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(equivalentDrives(c.totalMB, i), c.drives[i - 1]) << c.totalMB << " at " << i;
}

TEST(ClusterFormulas, MegabytesAndShare)
{
    // A megabyte here is 1,024,000 bytes, so 1,024,000 bytes read as exactly 1.0.
    EXPECT_DOUBLE_EQ(megabytes(123'456'789), 120.5632705078125);
    EXPECT_DOUBLE_EQ(megabytes(1'024'000), 1.0);
    // Two files of 2^64 − 1 bytes: 2^65 − 2 bytes, past every 64-bit integer.
    const vastrel::support::UInt128 twoLargest = vastrel::support::UInt128{UINT64_MAX} * 2;
    // The 128-bit sum divides without wrapping: (2^65 − 2) / 1,024,000.
    EXPECT_DOUBLE_EQ(megabytes(twoLargest), 36028797018963.968);
    // 123.45 MB unused against 1,234.5 MB used is 10 %.
    EXPECT_NEAR(shareOfUsed(126'412'800, 1'264'128'000), 0.1, 1e-12);
    // 35,072 bytes unused against 51,200 used is 68.5 %, though the used space
    // shows as 0.1 MB.
    EXPECT_DOUBLE_EQ(shareOfUsed(35'072, 51'200), 0.685);
}

TEST(DriveGeometry, ClusterKBAndCapacityRoundHalfToEven)
{
    // Clusters under 1 KB show as 0 KB.
    EXPECT_EQ(driveClusterKB(512), 0);
    EXPECT_EQ(driveClusterKB(4096), 4);
    EXPECT_EQ(driveClusterKB(32768), 32);
    EXPECT_EQ(driveClusterKB(0), 0);

    // 32 KB × 65,000 clusters is 2,080,000 KB, and 1000 KB make one MB here.
    EXPECT_EQ(driveTotalMB(32768, 65000), 2080);
    EXPECT_EQ(driveTotalMB(1024, 1'234'500), 1234); // half to even, down
    EXPECT_EQ(driveTotalMB(1024, 1'235'500), 1236); // half to even, up
    EXPECT_EQ(driveTotalMB(1024, 1'234'501), 1235);
    // Clusters under 1 KB count with their exact size: 512 bytes × 4,000,000.
    EXPECT_EQ(driveTotalMB(512, 4'000'000), 2000);
    // 4 TB of 4 KB clusters stays exact.
    EXPECT_EQ(driveTotalMB(4096, std::int64_t{1} << 30), 4'294'967);
    // A cluster size of 0 gives 0 MB, not a Failure.
    EXPECT_EQ(driveTotalMB(0, 100), 0);
}

} // namespace
} // namespace vastrel::analysis
