#include "search.h"
#include "walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int8_t> codesOf(const std::string& path) {
    const Directions d = PathToDirections(path);
    return std::vector<int8_t>(d.begin(), d.end());
}

// Keeps the paths alive for as long as the engine refers to the end path.
struct Share {
    std::vector<int8_t> start, end;
    Share(const std::string& s, const std::string& e) : start(codesOf(s)), end(codesOf(e)) {}
    int32_t init(int32_t size) {
        return searchInit(size, start.data(), static_cast<int32_t>(start.size()), end.data(),
                          static_cast<int32_t>(end.size()));
    }
};

std::string currentPath() {
    std::vector<uint8_t> buf(static_cast<size_t>(searchPathLength()));
    searchCopyPath(buf.data());
    return DirectionsToPath(Directions(buf.begin(), buf.end()));
}

struct RunResult {
    int32_t init = 0;
    int64_t perfects = 0;
    int64_t pushes = 0;
};

// Runs a whole share; budgetOf gives the budget of each call.
template <typename BudgetFn>
RunResult runShare(int32_t size, const std::string& start, const std::string& end,
                   BudgetFn budgetOf) {
    Share share(start, end);
    RunResult r;
    r.init = share.init(size);
    if (r.init != 0) return r;
    while (searchAdvance(budgetOf()) == 0) {
    }
    r.perfects = searchPerfectCount();
    r.pushes = searchPushCount();
    return r;
}

RunResult runShare(int32_t size, const std::string& start, const std::string& end) {
    return runShare(size, start, end, [] { return 1000000; });
}

// ---- a brute-force reference: every perfect walk, in path order -----------
void enumerate(int32_t w, std::vector<char>& on, int x, int y, int cells, Directions& path,
               std::vector<Directions>& out) {
    if (cells == w * w) {
        out.push_back(path);
        return;
    }
    for (uint8_t d = 0; d < 4; ++d) {
        const int nx = x + dirDx[d], ny = y + dirDy[d];
        if (nx < 0 || ny < 0 || nx >= w || ny >= w || on[nx + ny * w]) continue;
        on[nx + ny * w] = 1;
        path.push_back(d);
        enumerate(w, on, nx, ny, cells + 1, path, out);
        path.pop_back();
        on[nx + ny * w] = 0;
    }
}

std::vector<Directions> allPerfectWalks(int32_t w) {
    std::vector<char> on(static_cast<size_t>(w * w), 0);
    on[0] = on[1] = 1;
    Directions path;
    std::vector<Directions> out;
    enumerate(w, on, 1, 0, 2, path, out);
    return out;
}

bool pathLess(const Directions& a, const Directions& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// ---------------------------------------------------------------------------

TEST(Search, CountsEveryPerfectWalkOfSmallFieldsWhateverTheBudgets) {
    const int64_t expected[] = {0, 0, 1, 4, 26, 412, 11072, 755223};
    const int32_t budgets[] = {1, 2, 3, 7, 1000, 1000000000};
    for (int32_t size = 2; size <= 7; ++size) {
        for (int32_t budget : budgets) {
            if (size == 7 && budget < 1000) continue;  // keeps the table quick
            const RunResult r = runShare(size, "", "W", [budget] { return budget; });
            EXPECT_EQ(r.init, 0);
            EXPECT_EQ(r.perfects, expected[size]) << "size " << size << " budget " << budget;
        }
    }
    // One large call finishes a whole field.
    Share share("", "W");
    ASSERT_EQ(share.init(6), 0);
    EXPECT_EQ(searchAdvance(1000000000), 1);
    EXPECT_EQ(searchPerfectCount(), 11072);
}

TEST(Search, ThreeByThreeWithOnePushPerCall) {
    const std::vector<std::string> paths = {
        "E",     "ES",     "ESS",  "ESSW", "ESSWN", "ESSWNW", "ESSWWN", "ESWW",
        "ESWWS", "ESWWSE", "SW",   "SWS",  "SWSE",  "SWSEE",  "SWSEEN"};
    const std::vector<int64_t> countAfter = {0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 3, 3, 3, 3, 3};
    Share share("", "W");
    ASSERT_EQ(share.init(3), 0);
    int64_t pushesBefore = 0;
    for (size_t call = 0; call < paths.size(); ++call) {
        ASSERT_EQ(searchAdvance(1), 0) << "call " << call + 1;
        EXPECT_EQ(currentPath(), paths[call]) << "call " << call + 1;
        EXPECT_EQ(searchPerfectCount(), countAfter[call]) << "call " << call + 1;
        // Calls 7, 8 and 11 count a perfect walk in their only iteration and
        // are granted a second push.
        const bool granted = call + 1 == 7 || call + 1 == 8 || call + 1 == 11;
        EXPECT_EQ(searchPushCount() - pushesBefore, granted ? 2 : 1) << "call " << call + 1;
        pushesBefore = searchPushCount();
    }
    EXPECT_EQ(searchAdvance(1), 1);
    EXPECT_EQ(searchPushCount(), pushesBefore);
    EXPECT_EQ(searchPerfectCount(), 4);
}

TEST(Search, FourByFourWithFivePushesPerCall) {
    Share share("", "W");
    ASSERT_EQ(share.init(4), 0);
    int calls = 0;
    int64_t before = 0;
    int32_t result = 0;
    while (result == 0) {
        result = searchAdvance(5);
        ++calls;
        if (result == 0) {
            const int64_t made = searchPushCount() - before;
            EXPECT_TRUE(made == 5 || made == 6) << "call " << calls << " made " << made;
            // After every result of 0 the walk has at least one move and
            // leaves at least one free cell.
            EXPECT_GE(searchPathLength(), 1);
            EXPECT_LE(searchPathLength(), 4 * 4 - 3);
        }
        before = searchPushCount();
    }
    EXPECT_EQ(calls, 37);
    EXPECT_EQ(searchPerfectCount(), 26);
}

TEST(Search, SharesCountTheWalksStrictlyBetweenTheirBounds) {
    struct Case {
        int32_t size;
        std::string start, end;
        int32_t init;
        int64_t perfects;
    };
    const std::vector<Case> cases = {
        {3, "E", "SSW", 0, 3},
        {3, "ESSWNWS", "SWSEENN", 0, 2},  // neither perfect bound is counted
        {3, "ESS", "ESSWWNE", 0, 1},
        {3, "SW", "ES", 1, 0},            // start after the end
        {3, "ESWWSEE", "ESS", 1, 0},
        {3, "", "", 0, 0},                // empty end path: finished at once
        {3, "E", "E", 1, 0},
        {4, "", "E", 1, 0},
        {4, "ES", "W", 0, 9},
        {5, "", "S", 0, 293},
    };
    for (const Case& c : cases) {
        const RunResult r = runShare(c.size, c.start, c.end);
        EXPECT_EQ(r.init, c.init) << c.size << " " << c.start << ".." << c.end;
        EXPECT_EQ(r.perfects, c.perfects) << c.size << " " << c.start << ".." << c.end;
    }
}

TEST(Search, SetUpResults) {
    struct Case {
        int32_t size;
        std::string start, end;
        int32_t result;
    };
    const std::vector<Case> cases = {
        // Pruned start moves.
        {3, "SS", "W", -1},   // (1,2) would part (0,2) from (2,2)
        {3, "SE", "W", -1},   // (2,1) would part (2,0) from (2,2)
        {4, "SES", "W", -1},  // a second forced end cell
        {4, "ES", "W", 0},
        // The end path decides before a move is rejected.
        {4, "SES", "E", 1},
        {3, "", "E", 1},
        {3, "", "N", 1},
        {3, "", "NS", 1},
        {3, "", "S", 0},
        {3, "", "ES", 0},
        {3, "", "W", 0},
        {3, "E", "E", 1},
        {3, "E", "EN", 1},
        {3, "E", "ENS", 0},
        {3, "E", "ES", 0},
        {3, "ES", "E", 1},
        {3, "S", "E", 1},
        {3, "SW", "ES", 1},
        {3, "ESS", "ESSN", 1},  // the walk set up already reaches the end path
        // Start paths that leave the field or re-enter a cell.
        {3, "N", "W", -1},
        {3, "EEEEEEEEEE", "W", -1},
        {2, "EEEEEEEEEE", "W", -1},
        {3, "W", "WW", -1},
        {3, "ESWN", "W", -1},
        {3, "ESSWNE", "W", -1},
        {9, "EEEEEEEEEEE", "W", -1},
        {9, std::string(200, 'S'), "W", -1},
        // Sizes that the engine cannot hold.
        {1, "", "W", -1},
        {0, "", "W", -1},
        {-3, "", "W", -1},
        {46341, "", "W", -1},
        {INT_MAX, "", "W", -1},
    };
    for (const Case& c : cases) {
        Share share(c.start, c.end);
        EXPECT_EQ(share.init(c.size), c.result) << c.size << " " << c.start << ".." << c.end;
        if (c.result != 0) {
            EXPECT_EQ(searchAdvance(1000), 1) << "nothing to advance";
        }
    }
}

TEST(Search, RejectsDirectionCodesOutsideTheFourMoves) {
    const int8_t start[] = {1, 7};
    const int8_t end[] = {3};
    EXPECT_EQ(searchInit(4, start, 2, end, 1), -1);
    const int8_t negative[] = {-1};
    EXPECT_EQ(searchInit(4, negative, 1, end, 1), -1);
}

TEST(Search, SetUpGivesTheWalkOfTheStartPath) {
    Share share("ESS", "W");
    ASSERT_EQ(share.init(3), 0);
    EXPECT_EQ(searchPathLength(), 3);
    EXPECT_EQ(currentPath(), "ESS");
    EXPECT_EQ(searchPerfectCount(), 0);

    Share empty("", "W");
    ASSERT_EQ(empty.init(4), 0);
    EXPECT_EQ(searchPathLength(), 0);
    EXPECT_EQ(searchFinished(), 0);
}

TEST(Search, SetUpDoesNotDependOnAnEarlierOne) {
    const RunResult first = runShare(4, "ES", "W");
    runShare(5, "ESSS", "W");
    runShare(4, "SES", "W");  // rejected, leaves a forced end cell behind
    const RunResult again = runShare(4, "ES", "W");
    EXPECT_EQ(again.init, 0);
    EXPECT_EQ(again.perfects, first.perfects);
    EXPECT_EQ(again.pushes, first.pushes);
}

TEST(Search, ZeroBudgetAndFinishedSearchesChangeNothing) {
    Share share("", "W");
    ASSERT_EQ(share.init(4), 0);
    ASSERT_EQ(searchAdvance(10), 0);
    const std::string path = currentPath();
    const int64_t count = searchPerfectCount(), pushes = searchPushCount();
    EXPECT_EQ(searchAdvance(0), 0);
    EXPECT_EQ(searchAdvance(-5), 0);
    EXPECT_EQ(currentPath(), path);
    EXPECT_EQ(searchPushCount(), pushes);
    EXPECT_EQ(searchPerfectCount(), count);

    while (searchAdvance(7) == 0) {
    }
    EXPECT_EQ(searchFinished(), 1);
    const int64_t total = searchPerfectCount();
    const std::string finalPath = currentPath();
    for (int32_t budget : {0, 1, 1000}) {
        EXPECT_EQ(searchAdvance(budget), 1);
        EXPECT_EQ(searchFinished(), 1);
        EXPECT_EQ(searchPerfectCount(), total);
        EXPECT_EQ(currentPath(), finalPath);
    }
    searchResetPerfectCount();
    EXPECT_EQ(searchPerfectCount(), 0);
}

TEST(Search, EmptyEndPathFinishesAtOnce) {
    for (const std::string start : {"", "E"}) {
        const int8_t* noEnd = nullptr;  // an empty end path is never read
        const std::vector<int8_t> s = codesOf(start);
        ASSERT_EQ(searchInit(4, s.data(), static_cast<int32_t>(s.size()), noEnd, 0), 0);
        EXPECT_EQ(searchFinished(), 1);
        EXPECT_EQ(searchAdvance(100), 1);
        EXPECT_EQ(searchPerfectCount(), 0);
    }
}

TEST(Search, FreeReleasesAndAllowsANewSetUp) {
    runShare(5, "", "W");
    searchFree();
    EXPECT_EQ(searchAdvance(100), 1);
    EXPECT_EQ(runShare(5, "", "W").perfects, 412);
    searchFree();
}

// The brute-force enumeration lists the perfect walks of the 3 x 3 field in
// the order the search counts them.
TEST(Search, BruteForceAgreesOnTheSmallFields) {
    const std::vector<Directions> walks = allPerfectWalks(3);
    std::vector<std::string> texts;
    for (const Directions& d : walks) texts.push_back(DirectionsToPath(d));
    EXPECT_EQ(texts, (std::vector<std::string>{"ESSWNWS", "ESSWWNE", "ESWWSEE", "SWSEENN"}));
    EXPECT_EQ(allPerfectWalks(4).size(), 26u);
    EXPECT_EQ(allPerfectWalks(5).size(), 412u);
}

// Any share of a 5 x 5 field counts exactly the perfect walks that lie strictly
// between its bounds in path order, whatever the start and end paths.
TEST(Search, RandomSharesMatchTheBruteForceList) {
    const uint32_t seed = 20261214;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    const int32_t size = 5;
    std::vector<Directions> walks = allPerfectWalks(size);
    ASSERT_TRUE(std::is_sorted(walks.begin(), walks.end(), pathLess));

    auto randomPath = [&] {
        // Half the time a prefix of a perfect walk (likely accepted), else noise.
        std::string p;
        if (rng() % 2) {
            const Directions& w = walks[rng() % walks.size()];
            p = DirectionsToPath(Directions(w.begin(), w.begin() + rng() % (w.size() + 1)));
            if (rng() % 3 == 0 && !p.empty()) p.back() = "NESW"[rng() % 4];
        } else {
            const size_t len = rng() % 10;
            for (size_t i = 0; i < len; ++i) p.push_back("NESW"[rng() % 4]);
        }
        return p;
    };

    int searched = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const std::string s = randomPath(), e = randomPath();
        const Directions sd = PathToDirections(s), ed = PathToDirections(e);
        const RunResult r = runShare(size, s, e, [&] { return int32_t(rng() % 50); });
        if (r.init == -1) continue;  // a rejected start has no perfect extension
        int64_t expected = 0;
        for (const Directions& w : walks)
            if (pathLess(sd, w) && pathLess(w, ed)) ++expected;
        EXPECT_EQ(r.perfects, expected) << s << ".." << e << " init " << r.init;
        if (r.init == 0) ++searched;
    }
    EXPECT_GT(searched, 100);
}

// A rejected start path has no perfect walk among its extensions.
TEST(Search, RejectedStartsHaveNoPerfectExtension) {
    for (int32_t size : {3, 4}) {
        const std::vector<Directions> walks = allPerfectWalks(size);
        // Every path of up to six moves.
        for (int len = 1; len <= 6; ++len) {
            for (int n = 0; n < (1 << (2 * len)); ++n) {
                Directions d;
                for (int i = 0; i < len; ++i) d.push_back(static_cast<uint8_t>((n >> (2 * i)) & 3));
                Share share(DirectionsToPath(d), "W");
                if (share.init(size) != -1) continue;
                for (const Directions& w : walks) {
                    const bool extends = w.size() >= d.size() && std::equal(d.begin(), d.end(), w.begin());
                    EXPECT_FALSE(extends) << DirectionsToPath(d) << " on " << size;
                }
            }
        }
    }
}

// Cutting a field's path order into consecutive shares at walks that the
// search passes through: the shares add up to the whole field.
TEST(Search, ConsecutiveSharesAddUpToTheWholeField) {
    const uint32_t seed = 7091;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int32_t size : {5, 6}) {
        const int64_t total = size == 5 ? 412 : 11072;
        for (int round = 0; round < 4; ++round) {
            // Cuts: the current walk after random numbers of pushes of a full run.
            std::vector<std::string> cuts = {""};
            Share full("", "W");
            ASSERT_EQ(full.init(size), 0);
            const int32_t spacing = size == 5 ? 300 : 8000;
            while (searchAdvance(1 + int32_t(rng() % spacing)) == 0) cuts.push_back(currentPath());
            cuts.push_back("W");

            int64_t sum = 0;
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                const RunResult r =
                    runShare(size, cuts[i], cuts[i + 1], [&] { return int32_t(rng() % 2000); });
                ASSERT_EQ(r.init, 0) << cuts[i] << ".." << cuts[i + 1];
                sum += r.perfects;
            }
            // A walk where a call stopped never covers the field, so no cut is
            // itself a perfect walk.
            EXPECT_EQ(sum, total) << "size " << size << " with " << cuts.size() - 2 << " cuts";
        }
    }
}

}  // namespace
