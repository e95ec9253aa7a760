// The memory limit on the field size: the figures it is taken from, and the
// worker's refusal of sizes whose search buffers do not fit.
#include "driver.h"
#include "memory_limit.h"
#include "search.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

// Figures from a list of (field, value) pairs; every other one is absent.
using Figure = std::optional<uint64_t> MemoryFigures::*;
MemoryFigures Figures(std::vector<std::pair<Figure, uint64_t>> set) {
    MemoryFigures f;
    for (const auto& [field, value] : set) f.*field = value;
    return f;
}

TEST(MemoryRoom, IsTheLeastOfTheAvailableMemoryAndTheRoomUnderEachLimit) {
    constexpr Figure kAvail = &MemoryFigures::machineAvailable;
    constexpr Figure kAs = &MemoryFigures::addressSpaceLimit;
    constexpr Figure kAsUsed = &MemoryFigures::addressSpaceInUse;
    constexpr Figure kData = &MemoryFigures::dataLimit;
    constexpr Figure kDataUsed = &MemoryFigures::dataInUse;
    constexpr Figure kGroup = &MemoryFigures::groupLimit;
    constexpr Figure kGroupUsed = &MemoryFigures::groupInUse;
    struct Case {
        MemoryFigures figures;
        uint64_t room;
    };
    const std::vector<Case> cases = {
        {Figures({}), kNone},
        {Figures({{kAvail, 5000}}), 5000},
        {Figures({{kAvail, 5000}, {kAs, 9000}, {kAsUsed, 3000}}), 5000},
        {Figures({{kAvail, 5000}, {kAs, 7000}, {kAsUsed, 3000}}), 4000},
        {Figures({{kAvail, 5000}, {kAs, 2000}, {kAsUsed, 3000}}), 0},
        {Figures({{kAvail, 5000}, {kData, 4500}}), 4500},  // nothing known in use
        {Figures({{kAvail, 5000}, {kData, 4500}, {kDataUsed, 1000}}), 3500},
        {Figures({{kAvail, 5000}, {kGroup, 6000}, {kGroupUsed, 2500}}), 3500},
        {Figures({{kAs, 7000}, {kAsUsed, 1000}, {kGroup, 4000}}), 4000},
        {Figures({{kAsUsed, 1000}, {kDataUsed, 1000}, {kGroupUsed, 1000}}), kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(MemoryRoom(c.figures), c.room);
}

TEST(MemoryFigures, ReadersTakeTheSystemsTexts) {
    const std::string meminfo =
        "MemTotal:       24682156 kB\nMemFree:        24123832 kB\n"
        "MemAvailable:   24309248 kB\nBuffers:          1000 kB\n";
    EXPECT_EQ(KilobyteEntry(meminfo, "MemAvailable"), uint64_t{24309248} * 1024);
    EXPECT_EQ(KilobyteEntry(meminfo, "MemTotal"), uint64_t{24682156} * 1024);
    EXPECT_EQ(KilobyteEntry(meminfo, "Mem"), std::nullopt);
    EXPECT_EQ(KilobyteEntry("VmSize:\t  12 kB\n", "VmSize"), 12u * 1024);
    EXPECT_EQ(KilobyteEntry("VmSize: kB\n", "VmSize"), std::nullopt);

    EXPECT_EQ(LimitValue("max\n"), std::nullopt);
    EXPECT_EQ(LimitValue("9223372036854771712\n"), std::nullopt);  // v1's "no limit"
    EXPECT_EQ(LimitValue("8589934592\n"), uint64_t{8589934592});
    EXPECT_EQ(LimitValue(""), std::nullopt);

    const auto v1 = MemoryCgroup("9:name=systemd:/\n4:memory:/jobs/a\n0::/\n");
    ASSERT_TRUE(v1.has_value());
    EXPECT_EQ(v1->path, "/jobs/a");
    EXPECT_FALSE(v1->v2);
    const auto joint = MemoryCgroup("5:cpu,memory:/b\n");
    ASSERT_TRUE(joint.has_value());
    EXPECT_EQ(joint->path, "/b");
    const auto v2 = MemoryCgroup("0::/user.slice/c\n");
    ASSERT_TRUE(v2.has_value());
    EXPECT_EQ(v2->path, "/user.slice/c");
    EXPECT_TRUE(v2->v2);
    EXPECT_EQ(MemoryCgroup("2:cpuacct:/\n"), std::nullopt);
}

TEST(MemoryFigures, OfThisProcessBoundWhatItCanTake) {
    const MemoryFigures f = ReadMemoryFigures();
    EXPECT_TRUE(f.machineAvailable.has_value());
    EXPECT_GT(AvailableMemoryBytes(), 0u);
    // Compared within one reading: the machine's available memory changes
    // from one moment to the next.
    EXPECT_LE(MemoryRoom(f), f.machineAvailable.value_or(kNone));
}

TEST(SearchBufferBytes, GrowsWithTheSideOfEachLayout) {
    EXPECT_EQ(searchBufferBytes(1), 0u);
    EXPECT_EQ(searchBufferBytes(46341), 0u);
    EXPECT_GT(searchBufferBytes(2), 0u);
    for (int32_t size = 3; size <= 17; ++size) {
        EXPECT_GT(searchBufferBytes(size), searchBufferBytes(size - 1)) << size;
    }
    for (int32_t size = 19; size <= 2000; ++size) {
        EXPECT_GT(searchBufferBytes(size), searchBufferBytes(size - 1)) << size;
    }
    // Wide fields: one byte per grid cell and a 12-byte record per cell.
    EXPECT_EQ(searchBufferBytes(1000), uint64_t{1004} * 1004 + uint64_t{1000} * 1000 * 12);
    EXPECT_EQ(searchBufferBytes(46340), uint64_t{46344} * 46344 + uint64_t{46340} * 46340 * 12);
}

struct WorkerRun {
    int status = -1;
    std::vector<std::string> out, err;
};

WorkerRun RunWithMemory(const std::string& size, uint64_t availableBytes,
                        const std::string& endPath = "W") {
    FakeClock clock;
    RecordingSink out, err;
    WorkerIo io{clock, out, err, [availableBytes] { return availableBytes; }};
    WorkerRun run;
    // W re-enters the corner and no walk lies after it: a field that is
    // accepted is set up and ends at once without a line.
    run.status = RunWorker({"kivo_worker", size, "W", endPath}, io);
    run.out = out.lines;
    run.err = err.lines;
    return run;
}

TEST(FieldSizeLimit, ASizeWhoseNeedsExceedTheMemoryIsRefused) {
    for (int32_t size : {300, 1000}) {
        const uint64_t fits = WorkerBytesFor(size, 1, 1);
        EXPECT_EQ(LargestFieldSizeFor(fits, 1, 1), size);
        EXPECT_EQ(LargestFieldSizeFor(fits - 1, 1, 1), size - 1);

        const WorkerRun below = RunWithMemory(std::to_string(size), fits);
        EXPECT_EQ(below.status, 0) << size;
        EXPECT_TRUE(below.out.empty());
        EXPECT_TRUE(below.err.empty());

        for (const auto& [sizeText, bytes] : {std::pair{std::to_string(size + 1), fits},
                                              std::pair{std::to_string(size), fits - 1}}) {
            const WorkerRun above = RunWithMemory(sizeText, bytes);
            EXPECT_EQ(above.status, kExitBadFieldSize) << size;
            EXPECT_TRUE(above.out.empty());
            ASSERT_EQ(above.err.size(), 1u);
            EXPECT_NE(above.err[0].find("not enough memory"), std::string::npos) << above.err[0];
            EXPECT_NE(above.err[0].find("the largest size is " +
                                        std::to_string(LargestFieldSizeFor(bytes, 1, 1)) + ")"),
                      std::string::npos)
                << above.err[0];
        }
    }
    // A longer end path takes its letters from the room of the field.
    const std::string longEnd = "W" + std::string(100000, 'N');
    const uint64_t withLongEnd = WorkerBytesFor(1000, 1, longEnd.size());
    EXPECT_EQ(RunWithMemory("1000", withLongEnd, longEnd).status, 0);
    EXPECT_EQ(RunWithMemory("1000", withLongEnd - 1, longEnd).status, kExitBadFieldSize);
    EXPECT_EQ(RunWithMemory("1000", withLongEnd - 1).status, 0);
}

TEST(FieldSizeLimit, SmallSizesAndNoSizeAtAll) {
    // 17, the last size of the small layout, needs more than 18.
    EXPECT_GT(WorkerBytesFor(17, 0, 1), WorkerBytesFor(18, 0, 1));
    EXPECT_EQ(LargestFieldSizeFor(WorkerBytesFor(18, 0, 1), 0, 1), 18);
    // Below that, the largest of the small sizes that fits.
    const uint64_t below18 = WorkerBytesFor(18, 0, 1) - 1;
    const int32_t small = LargestFieldSizeFor(below18, 0, 1);
    ASSERT_GE(small, 2);
    EXPECT_LE(WorkerBytesFor(small, 0, 1), below18);
    for (int32_t size = small + 1; size <= 17; ++size) {
        EXPECT_GT(WorkerBytesFor(size, 0, 1), below18) << size;
    }
    EXPECT_EQ(LargestFieldSizeFor(WorkerBytesFor(2, 0, 1), 0, 1), 2);
    EXPECT_EQ(LargestFieldSizeFor(WorkerBytesFor(2, 0, 1) - 1, 0, 1), 0);
    EXPECT_EQ(LargestFieldSizeFor(0, 0, 1), 0);
    EXPECT_EQ(RunWithMemory("17", WorkerBytesFor(17, 1, 1)).status, 0);
    EXPECT_EQ(RunWithMemory("17", WorkerBytesFor(17, 1, 1) - 1).status, kExitBadFieldSize);

    // Under a small limit the figures are in KiB, and when not even the
    // smallest field fits, the message says so.
    const WorkerRun none = RunWithMemory("434", 600 * 1024);
    ASSERT_EQ(none.err.size(), 1u);
    EXPECT_NE(none.err[0].find("(it needs " + MemoryAmount(WorkerBytesFor(434, 1, 1), true) +
                               ", 600 KiB are available; no size fits)"),
              std::string::npos)
        << none.err[0];
    const WorkerRun some = RunWithMemory("434", 2 * 1024 * 1024 + 1000);
    ASSERT_EQ(some.err.size(), 1u);
    EXPECT_NE(some.err[0].find(", 2 MiB are available; the largest size is " +
                               std::to_string(LargestFieldSizeFor(2 * 1024 * 1024 + 1000, 1, 1)) +
                               ")"),
              std::string::npos)
        << some.err[0];
}

TEST(FieldSizeLimit, WhatTheWorkerAllocatesIsCounted) {
    constexpr uint64_t kCells = 1000 * 1000;
    // The engine's buffers, two path buffers of a letter per cell, the start
    // path's codes and replay marks, the end path's codes, and the margin.
    EXPECT_EQ(WorkerBytesFor(1000, 100, 7),
              searchBufferBytes(1000) + 2 * (kCells - 2) + 100 + kReplayBytesPerMove * 100 + 7 +
                  kAllocatorMarginBytes);
    // No more moves are replayed than the field has cells.
    EXPECT_EQ(WorkerBytesFor(20, 1000, 0),
              searchBufferBytes(20) + 2 * (400 - 2) + 1000 + kReplayBytesPerMove * 400 +
                  kAllocatorMarginBytes);
    EXPECT_EQ(WorkerBytesFor(1, 0, 0), 0u);
    EXPECT_EQ(WorkerBytesFor(46341, 0, 0), 0u);
}

TEST(FieldSizeLimit, AmountsAreInKiBBelowOneMiB) {
    EXPECT_EQ(MemoryAmount(0, false), "0 KiB");
    EXPECT_EQ(MemoryAmount(1023, false), "0 KiB");
    EXPECT_EQ(MemoryAmount(1023, true), "1 KiB");
    EXPECT_EQ(MemoryAmount(600 * 1024, true), "600 KiB");
    EXPECT_EQ(MemoryAmount(1024 * 1024 - 1, false), "1023 KiB");
    EXPECT_EQ(MemoryAmount(1024 * 1024, false), "1 MiB");
    EXPECT_EQ(MemoryAmount(1024 * 1024 + 1, false), "1 MiB");
    EXPECT_EQ(MemoryAmount(1024 * 1024 + 1, true), "2 MiB");
    EXPECT_EQ(MemoryAmount(uint64_t{47103} * 1024 * 1024, true), "47103 MiB");
}

// The out sink stands for any allocation that fails after the check.
class FailingSink : public LineSink {
public:
    int WritePieces(std::span<const std::string_view>) override { throw std::bad_alloc(); }
};

TEST(FieldSizeLimit, AFailedAllocationEndsWithAMessageAndStatus2) {
    FakeClock clock;
    FailingSink out;
    RecordingSink err;
    WorkerIo io{clock, out, err, [] { return uint64_t{1} << 30; }};
    // A whole 5 x 5 field: its first batch finishes it, and the final line fails.
    EXPECT_EQ(RunWorker({"kivo_worker", "5", "", "W"}, io), kExitOutOfMemory);
    EXPECT_EQ(err.lines, std::vector<std::string>{
                             "kivo_worker: not enough memory to go on with the search (an "
                             "allocation failed)"});
    // The usage lines too.
    RecordingSink usageErr;
    WorkerIo usageIo{clock, out, usageErr, {}};
    EXPECT_EQ(RunWorker({"kivo_worker", "5"}, usageIo), kExitOutOfMemory);
    EXPECT_EQ(usageErr.lines.size(), 1u);
}

}  // namespace
