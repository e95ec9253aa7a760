// Moving a rejected start on inside the engine's set-up gives what setting
// up again with each next walk in turn gives, at the cost of one set-up.
#include "driver.h"
#include "search.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const int8_t* EngineCodes(const Directions& codes) {
    return reinterpret_cast<const int8_t*>(codes.data());
}
int32_t Length(const Directions& codes) { return static_cast<int32_t>(codes.size()); }

Directions EngineWalk() {
    Directions codes(static_cast<size_t>(searchPathLength()));
    searchCopyPath(codes.data());
    return codes;
}

struct Outcome {
    int32_t result = 0;
    Directions start;  // the start walk set up; empty when none is left
    int64_t perfects = 0;  // what the search then counts
};

int64_t SearchToTheEnd() {
    while (searchAdvance(1000000) == 0) {
    }
    return searchPerfectCount();
}

// The plain way: a full set-up for every next walk until one is taken.
Outcome OneWalkAtATime(int32_t size, const Directions& start, const Directions& end,
                       bool search) {
    Steps steps = DirectionsToSteps(start);
    Outcome s;
    for (;;) {
        const Directions codes = StepsToDirections(steps);
        s.result = searchInit(size, EngineCodes(codes), Length(codes), EngineCodes(end),
                              Length(end));
        s.start = codes;
        if (s.result != -1) break;
        steps = NextWalk(steps, size);
        if (steps.empty()) {
            s.result = 1;
            s.start.clear();
            break;
        }
    }
    if (s.result == 0 && search) s.perfects = SearchToTheEnd();
    return s;
}

Outcome MovingOn(int32_t size, const Directions& start, const Directions& end, bool search) {
    Outcome s;
    s.result = searchInitMovingOn(size, EngineCodes(start), Length(start), EngineCodes(end),
                                  Length(end));
    s.start = searchStartMoved() ? EngineWalk() : start;
    if (s.result == 0) {
        EXPECT_EQ(EngineWalk(), s.start);
        if (search) s.perfects = SearchToTheEnd();
    }
    return s;
}

// A random walk from (1,0) that stops when it is stuck or has `length` moves,
// then has a few random codes appended: mostly a start that set-up rejects
// somewhere along it.
Directions RandomStart(std::mt19937& rng, int32_t size, size_t length) {
    std::vector<char> on(static_cast<size_t>(size) * size, 0);
    on[0] = on[1] = 1;
    int32_t x = 1, y = 0;
    Directions path;
    while (path.size() < length) {
        uint8_t options[4];
        int n = 0;
        for (uint8_t d = 0; d < 4; ++d) {
            const int32_t nx = x + dirDx[d], ny = y + dirDy[d];
            if (nx >= 0 && ny >= 0 && nx < size && ny < size && !on[nx + ny * size]) {
                options[n++] = d;
            }
        }
        if (n == 0) break;
        const uint8_t d = options[rng() % n];
        x += dirDx[d];
        y += dirDy[d];
        on[x + y * size] = 1;
        path.push_back(d);
    }
    for (size_t n = rng() % 3; n > 0; --n) path.push_back(static_cast<uint8_t>(rng() % 4));
    return path;
}

TEST(MovingOn, GivesTheWalkAndCountOfOneSetUpPerNextWalk) {
    const uint32_t seed = 3011;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    struct Field {
        int32_t size;
        size_t maxLength;
        int trials;
        bool search;  // also search the share to its end
    };
    // Fields of both grid layouts (tri-rows up to side 17, bytes above).
    for (const Field& f : {Field{3, 9, 300, true}, Field{4, 16, 300, true},
                           Field{5, 25, 300, true}, Field{6, 40, 200, true},
                           Field{17, 300, 60, false}, Field{18, 300, 60, false},
                           Field{40, 1600, 40, false}}) {
        int moved = 0;
        for (int trial = 0; trial < f.trials; ++trial) {
            const Directions start = RandomStart(rng, f.size, rng() % (f.maxLength + 1));
            Directions end = {3};  // W: after every walk
            if (rng() % 2) end = RandomStart(rng, f.size, rng() % (f.maxLength + 1));
            if (!f.search && end.size() <= 1) end = {2, 3};  // keeps the search short
            const Outcome plain = OneWalkAtATime(f.size, start, end, f.search);
            const Outcome fast = MovingOn(f.size, start, end, f.search);
            SCOPED_TRACE(DirectionsToPath(start) + " to " + DirectionsToPath(end) + " on side " +
                         std::to_string(f.size));
            ASSERT_EQ(fast.result, plain.result);
            ASSERT_EQ(fast.start, plain.start);
            if (f.search) {
                EXPECT_EQ(fast.perfects, plain.perfects);
            }
            if (fast.start != start) ++moved;
        }
        EXPECT_GT(moved, f.trials / 4) << "side " << f.size;
    }
}

TEST(MovingOn, NoWalkLeftLeavesAnEmptyWalk) {
    for (const char* start : {"W", "WSE", "WWN"}) {
        const Directions codes = Codes(start);
        EXPECT_EQ(searchInitMovingOn(4, EngineCodes(codes), Length(codes), nullptr, 0), 1);
        EXPECT_EQ(searchStartMoved(), 1);
        EXPECT_EQ(searchPathLength(), 0) << start;
    }
    const Directions accepted = Codes("ESE");
    const Directions end = Codes("W");
    EXPECT_EQ(searchInitMovingOn(6, EngineCodes(accepted), 3, EngineCodes(end), 1), 0);
    EXPECT_EQ(searchStartMoved(), 0);
    EXPECT_EQ(searchInitMovingOn(1, EngineCodes(accepted), 3, EngineCodes(end), 1), -1);
}

// "SE" (rejected by the dead-end rule on a large field) followed by a snake
// through the columns from x = 2.
std::string LongRejectedStart(int32_t size, size_t letters) {
    std::string p = "SE";
    int32_t x = 2;
    bool east = true;
    while (p.size() < letters) {
        if (east ? x < size - 1 : x > 2) {
            p.push_back(east ? 'E' : 'W');
            x += east ? 1 : -1;
        } else {
            p.push_back('S');
            east = !east;
        }
    }
    return p;
}

// How long its set-up takes is measured by bench_search
// (setup/rejected_100000_letters_1000x1000).
TEST(MovingOn, LongRejectedStartMovesOnToTheNextWalk) {
    WorkerShare share;
    share.fieldSize = 1000;
    share.startDirections = Codes(LongRejectedStart(1000, 100000));
    share.endDirections = Codes("W");
    ASSERT_EQ(InitEngine(share), 0);
    EXPECT_EQ(DirectionsToPath(share.startDirections), "SS");
}

}  // namespace
