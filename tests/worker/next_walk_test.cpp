#include "driver.h"
#include "search.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string NextPath(const std::string& path, int32_t size) {
    return DirectionsToPath(StepsToDirections(NextWalk(DirectionsToSteps(Codes(path)), size)));
}

struct NextCase {
    int32_t size;
    std::string path;
    std::string next;
};

TEST(NextWalk, AdvancesTheLastMoveThatCanAdvance) {
    const std::vector<NextCase> cases = {
        {4, "EES", "ES"},  // S and W are spent at (3,0); the E before advances to S
        {4, "ESSS", "ESSW"},
        {4, "SWSE", "SWSS"},
        {4, "SSSW", "SSW"},
        {3, "ESWWSEE", "S"},    // a perfect walk: everything up to the first move is spent
        {4, "ESSSS", "ESSSW"},  // the last move leaves the field
        {3, "EEEN", "ES"},      // the second move already leaves the field
        {4, "SENWS", "SEE"},    // the fourth move re-enters (1,0) and is never kept
        {4, "SESNE", "SESE"},   // the fourth move re-enters (2,1); E is free
    };
    for (const NextCase& c : cases) {
        EXPECT_EQ(NextPath(c.path, c.size), c.next) << c.path << " on side " << c.size;
    }
}

TEST(NextWalk, AdvancesTheFirstMoveWhenNoLaterWalkKeepsIt) {
    const std::vector<NextCase> cases = {
        {4, "ES", "S"},  // W from (2,0) would re-enter (1,0)
        {4, "E", "S"},
        {2, "E", "S"},  // E leaves a 2 x 2 field
        {2, "EN", "S"},
        {4, "N", "E"},  // N leaves every field
        {4, "NEE", "E"},
        {2, "N", "S"},
        {4, "S", ""},  // W would enter the corner
        {4, "W", ""},
        {4, "WSE", ""},
        {4, "", ""},
    };
    for (const NextCase& c : cases) {
        EXPECT_EQ(NextPath(c.path, c.size), c.next) << c.path << " on side " << c.size;
    }
}

// Every code sequence up to `length` moves, in no particular order.
std::vector<Directions> AllSequences(size_t length) {
    std::vector<Directions> all = {{}};
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].size() == length) continue;
        for (uint8_t d = 0; d < 4; ++d) {
            Directions longer = all[i];
            longer.push_back(d);
            all.push_back(longer);
        }
    }
    return all;
}

TEST(NextWalk, IsTheFirstWalkAfterThePathAndItsExtensions) {
    for (int32_t size : {2, 3}) {
        const std::vector<Directions> walks = AllWalks(size);  // in path order
        for (const Directions& path : AllSequences(8)) {
            const auto expected = std::find_if(walks.begin(), walks.end(), [&](const Directions& w) {
                return PathLess(path, w) && !Extends(w, path);
            });
            const Directions got = StepsToDirections(NextWalk(DirectionsToSteps(path), size));
            ASSERT_EQ(got, expected == walks.end() ? Directions{} : *expected)
                << DirectionsToPath(path) << " on side " << size;
        }
    }
}

TEST(NextWalk, StepsOfTheResultFollowFromEachOther) {
    const Steps next = NextWalk(DirectionsToSteps(Codes("SWSE")), 4);
    EXPECT_TRUE(IsValidWalk(next, 4));
    const Steps expected = DirectionsToSteps(Codes("SWSS"));
    ASSERT_EQ(next.size(), expected.size());
    for (size_t i = 0; i < next.size(); ++i) {
        EXPECT_EQ(next[i].x, expected[i].x);
        EXPECT_EQ(next[i].y, expected[i].y);
        EXPECT_EQ(next[i].dir, expected[i].dir);
    }
}

struct InitCase {
    int32_t size;
    std::string start, end;
    int32_t result;
    std::string startAfter;  // the start walk the engine was set up with
};

TEST(InitEngine, MovesARejectedStartOnUntilTheEngineTakesOne) {
    const std::vector<InitCase> cases = {
        {6, "ESE", "W", 0, "ESE"},  // accepted as given
        {6, "N", "W", 0, "E"},      // searches from the first walk
        {6, "NWNW", "W", 0, "E"},
        {2, "E", "W", 0, "S"},      // the first move leaves the field
        {3, "SS", "W", 0, "SW"},    // SS is pruned at its second move; SW is taken
        {4, "SES", "W", 0, "SS"},   // SES is pruned at its third move
        {4, "ESNE", "W", 0, "ESS"},  // ESN re-enters (2,0); ESE is pruned
        {6, "W", "W", 1, ""},        // nothing lies after a first move W
        {4, "ES", "ES", 1, "ES"},    // start equals end
        {4, "S", "E", 1, "S"},       // start after end
        {2, "E", "S", 1, "S"},       // the next walk is the end
    };
    for (const InitCase& c : cases) {
        WorkerShare share;
        share.fieldSize = c.size;
        share.startDirections = Codes(c.start);
        share.endDirections = Codes(c.end);
        EXPECT_EQ(InitEngine(share), c.result) << c.start << " to " << c.end;
        EXPECT_EQ(DirectionsToPath(share.startDirections), c.startAfter)
            << c.start << " to " << c.end;
    }
}

TEST(CurrentDirections, FollowsTheEnginesWalk) {
    WorkerShare share;
    share.fieldSize = 3;
    share.endDirections = Codes("W");
    ASSERT_EQ(InitEngine(share), 0);
    EXPECT_EQ(DirectionsToPath(CurrentDirections()), "");
    for (const char* expected : {"E", "ES", "ESS", "ESSW"}) {
        ASSERT_EQ(searchAdvance(1), 0);
        EXPECT_EQ(DirectionsToPath(CurrentDirections()), expected);
    }
}

}  // namespace
