// Whole shares run through the worker in this process, on virtual time.
#include "driver.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "search.h"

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
        // Rejected starts whose next walk is a perfect walk of the share.
        {2, "SN", "W", 1},  // SN re-enters (1,0); SW is the one walk
        {2, "SN", "SWN", 1},  // SW comes before an end path that extends it
        {2, "SN", "SW", 0},   // but never when it is the end path
        {3, "ESSWNWN", "WW", 4},
        {7, "EEEEESSSSSSWNNNNNWSSSSSWNNNNNWSSSSSWNNNNNWSSSSN", "W", 755223},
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

// Every perfect walk of the field, in path order.
std::vector<Directions> PerfectWalks(int32_t size) {
    std::vector<Directions> out;
    std::vector<char> on(static_cast<size_t>(size * size), 0);
    on[0] = on[1] = 1;
    Directions path;
    const auto walk = [&](const auto& self, int32_t x, int32_t y) -> void {
        if (path.size() + 2 == on.size()) {
            out.push_back(path);
            return;
        }
        for (uint8_t d = 0; d < 4; ++d) {
            const int32_t nx = x + dirDx[d], ny = y + dirDy[d];
            if (nx < 0 || ny < 0 || nx >= size || ny >= size || on[nx + ny * size]) continue;
            on[nx + ny * size] = 1;
            path.push_back(d);
            self(self, nx, ny);
            path.pop_back();
            on[nx + ny * size] = 0;
        }
    };
    walk(walk, 1, 0);
    return out;
}

bool SetUpRejects(int32_t size, const std::string& start) {
    const Directions codes = Codes(start);
    return searchInit(size, reinterpret_cast<const int8_t*>(codes.data()),
                      static_cast<int32_t>(codes.size()), nullptr, 0) == -1;
}

// A start made from a perfect walk by replacing its last move with a smaller
// letter or another character is rejected, and the next walk after it is
// that perfect walk: the share counts it, against every end path after it.
TEST(Share, CountsThePerfectWalkThatARejectedStartMovesOnTo) {
    for (int32_t size : {3, 4, 5}) {
        const std::vector<Directions> perfect = PerfectWalks(size);
        ASSERT_EQ(perfect.size(), (std::vector<size_t>{4, 26, 412})[size - 3]);
        for (size_t i = 0; i < perfect.size(); ++i) {
            const std::string walk = DirectionsToPath(perfect[i]);
            const std::string next = i + 1 < perfect.size() ? DirectionsToPath(perfect[i + 1]) : "W";
            std::vector<std::string> starts;
            const std::string letters = "NESW";
            for (size_t d = 0; d < letters.find(walk.back()); ++d) {
                starts.push_back(walk.substr(0, walk.size() - 1) + letters[d]);
            }
            if (walk.back() != 'N') starts.push_back(walk.substr(0, walk.size() - 1) + "x");
            for (const std::string& start : starts) {
                SCOPED_TRACE(start + " on side " + std::to_string(size));
                ASSERT_TRUE(SetUpRejects(size, start));
                for (const std::string& end : {walk + "N", next, std::string("W"), walk}) {
                    EXPECT_EQ(ShareCount(size, start, end),
                              PerfectWalksBetween(perfect, Codes(start), Codes(end)))
                        << "to " << end;
                }
            }
        }
    }
}

// Random shares of the 3 x 3 to 5 x 5 fields whose starts set-up rejects
// count what the brute-force list holds between their bounds.
TEST(Share, SharesWithRejectedStartsMatchTheBruteForceList) {
    const uint32_t seed = 1104;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int32_t size : {3, 4, 5}) {
        const std::vector<Directions> perfect = PerfectWalks(size);
        const auto randomPath = [&] {
            // A piece of a perfect walk with a random tail, or noise.
            std::string p;
            if (rng() % 4 != 0) {
                const Directions& w = perfect[rng() % perfect.size()];
                p = DirectionsToPath(Directions(w.begin(), w.begin() + rng() % (w.size() + 1)));
                for (size_t n = rng() % 4; n > 0; --n) p.push_back("NESWx"[rng() % 5]);
            } else {
                for (size_t n = rng() % 12; n > 0; --n) p.push_back("NESW"[rng() % 4]);
            }
            return p;
        };
        int rejected = 0;
        for (int trial = 0; trial < 600; ++trial) {
            const std::string start = randomPath();
            if (!SetUpRejects(size, start)) continue;
            ++rejected;
            for (const std::string& end : {randomPath(), randomPath(), std::string("W")}) {
                EXPECT_EQ(ShareCount(size, start, end),
                          PerfectWalksBetween(perfect, Codes(start), Codes(end)))
                    << start << " to " << end << " on side " << size;
            }
        }
        EXPECT_GT(rejected, 100) << "side " << size;
    }
}

}  // namespace
