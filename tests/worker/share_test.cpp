// Whole shares run through the worker in this process, on virtual time.
#include "driver.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct WorkerRun {
    int status = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

WorkerRun RunInProcess(const std::vector<std::string>& args) {
    FakeClock clock;
    RecordingSink out, err;
    WorkerIo io{clock, out, err};
    WorkerRun run;
    run.status = RunWorker(args, io);
    run.out = out.lines;
    run.err = err.lines;
    return run;
}

// The perfect walks that the share counts, checking its lines on the way.
int64_t ShareCount(int32_t size, const std::string& start, const std::string& end) {
    const WorkerRun run = RunInProcess({"kivo_worker", std::to_string(size), start, end});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty());
    return CheckedPerfectSum(run.out, start, end);
}

struct ShareCase {
    int32_t size;
    std::string start, end;
    int64_t count;
};

TEST(Share, CountsTheWalksBetweenItsPaths) {
    const std::vector<ShareCase> cases = {
        {6, "", "W", 11072},
        {7, "E", "W", 755223},
        {6, "N", "W", 11072},    // a start beginning with N searches from the first walk
        {6, "Nxx", "W", 11072},  // any other character is an N
        {2, "E", "W", 1},        // E leaves a 2 x 2 field at once; SW lies after it
        {6, "W", "W", 0},        // nothing lies after a first move W
        {6, "WSSE", "WN", 0},
        {3, "E", "SSW", 3},
        {3, "ESSWNWS", "SWSEENN", 2},  // neither bound, both perfect walks, is counted
        {3, "SW", "ES", 0},            // start after end
        {6, "ESE", "ESE", 0},
        {6, "", "", 0},
    };
    for (const ShareCase& c : cases) {
        EXPECT_EQ(ShareCount(c.size, c.start, c.end), c.count)
            << c.start << " to " << c.end << " on side " << c.size;
    }
}

TEST(Share, EmptyShareWritesNothing) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"w", "6", "ESE", "ESE"}, {"w", "6", "S", "E"}, {"w", "6", "W", "W"}}) {
        const WorkerRun run = RunInProcess(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.empty()) << args[2] << " to " << args[3];
        EXPECT_TRUE(run.err.empty());
    }
}

// Every start and end path from a set of cuts on a 4 x 4 field: short code
// sequences, texts with other characters, perfect walks and overlong paths.
TEST(Share, EveryPairOfCutsCountsWhatLiesBetween) {
    std::vector<std::string> cuts = {"", "x", "Nx-", "W", "WWW", "ENNN", "EESSWWWW",
                                     "ESSEENNNN", "SSSEENWNEN"};
    for (const Directions& walk : AllWalks(4)) {
        if (walk.size() <= 2 || IsPerfectWalk(walk, 4)) cuts.push_back(DirectionsToPath(walk));
    }
    std::vector<Directions> perfect;
    for (const Directions& walk : AllWalks(4)) {
        if (IsPerfectWalk(walk, 4)) perfect.push_back(walk);
    }
    ASSERT_EQ(perfect.size(), 26u);
    for (const std::string& start : cuts) {
        for (const std::string& end : cuts) {
            ASSERT_EQ(ShareCount(4, start, end),
                      PerfectWalksBetween(perfect, Codes(start), Codes(end)))
                << start << " to " << end;
        }
    }
}

}  // namespace
