// Differential test of the engine against the plain reference engine kept in
// oracle_search.cpp: on random set-ups and random shares of fields 3 to 7,
// driven with random budgets, every result, the walk after every call, the
// perfect-walk count and the number of pushes must be identical.
//
// The seed is fixed and printed; KIVO_DIFF_SEED=<n> replays another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "oracle_search.h"
#include "search.h"

namespace {

using Codes = std::vector<int8_t>;

uint64_t seedFor(const char* what, uint64_t salt) {
    uint64_t seed = 20240505;
    if (const char* env = std::getenv("KIVO_DIFF_SEED")) seed = std::strtoull(env, nullptr, 10);
    std::printf("[%s] seed %llu (KIVO_DIFF_SEED to change)\n", what,
                static_cast<unsigned long long>(seed));
    return seed * 1000003u + salt;
}

std::string text(const Codes& c) {
    std::string s;
    for (int8_t d : c) s += (d >= 0 && d <= 3) ? "NESW"[d] : '?';
    return s;
}

std::vector<uint8_t> enginePath() {
    std::vector<uint8_t> p(static_cast<size_t>(std::max(searchPathLength(), 0)));
    searchCopyPath(p.data());
    return p;
}

std::vector<uint8_t> oraclePath() {
    std::vector<uint8_t> p(static_cast<size_t>(std::max(oracle::searchPathLength(), 0)));
    oracle::searchCopyPath(p.data());
    return p;
}

// Everything the engine shows between calls.
void expectSameState(const std::string& where) {
    ASSERT_EQ(searchPathLength(), oracle::searchPathLength()) << where;
    ASSERT_EQ(enginePath(), oraclePath()) << where;
    ASSERT_EQ(searchPerfectCount(), oracle::searchPerfectCount()) << where;
    ASSERT_EQ(searchPushCount(), oracle::searchPushCount()) << where;
    ASSERT_EQ(searchFinished(), oracle::searchFinished()) << where;
}

int32_t randomBudget(std::mt19937_64& rng) {
    const int kind = static_cast<int>(rng() % 20);
    if (kind < 2) return 0;
    if (kind < 5) return 1;
    if (kind < 10) return 2 + static_cast<int32_t>(rng() % 15);
    if (kind < 15) return 17 + static_cast<int32_t>(rng() % 5000);
    if (kind < 19) return 5000 + static_cast<int32_t>(rng() % 200000);
    return INT32_MAX;
}

// Runs both engines in step on a share that both have set up, with random
// budgets, until it finishes or maxPushes have been made. Returns the walks
// after some of the calls, in path order, as cuts for later shares.
std::vector<Codes> runInStep(std::mt19937_64& rng, const std::string& share, int64_t maxPushes,
                             int cutEvery) {
    std::vector<Codes> cuts;
    for (int call = 1;; ++call) {
        int32_t budget = randomBudget(rng);
        if (maxPushes < INT64_MAX) {
            // A capped share: one large budget must not run it to its end.
            budget = static_cast<int32_t>(
                std::min<int64_t>(budget, maxPushes - oracle::searchPushCount() + 1));
        }
        const int32_t got = searchAdvance(budget);
        const int32_t want = oracle::searchAdvance(budget);
        const std::string where = share + ", call " + std::to_string(call) + ", budget " +
                                  std::to_string(budget);
        EXPECT_EQ(got, want) << where;
        expectSameState(where);
        if (got != want || ::testing::Test::HasFatalFailure()) return cuts;
        if (rng() % 23 == 0) {
            searchResetPerfectCount();
            oracle::searchResetPerfectCount();
        }
        if (got != 0) {
            // A finished search stays finished and unchanged.
            EXPECT_EQ(searchAdvance(1000), 1) << where;
            EXPECT_EQ(oracle::searchAdvance(1000), 1) << where;
            expectSameState(where + ", after the end");
            return cuts;
        }
        if (cutEvery > 0 && call % cutEvery == 0) {
            const std::vector<uint8_t> p = oraclePath();
            cuts.emplace_back(p.begin(), p.end());
        }
        if (oracle::searchPushCount() >= maxPushes) return cuts;
    }
}

// Sets up both engines; true when both returned 0.
bool setUpBoth(int32_t size, const Codes& start, const Codes& end, const std::string& where) {
    const auto len = [](const Codes& c) { return static_cast<int32_t>(c.size()); };
    const int32_t got = searchInit(size, start.data(), len(start), end.data(), len(end));
    const int32_t want = oracle::searchInit(size, start.data(), len(start), end.data(), len(end));
    EXPECT_EQ(got, want) << where;
    expectSameState(where + ", after set-up");
    return got == 0 && want == 0;
}

Codes randomText(std::mt19937_64& rng, size_t maxLen) {
    Codes c(rng() % (maxLen + 1));
    for (int8_t& d : c) d = static_cast<int8_t>(rng() % 4);
    return c;
}

// A random self-avoiding walk from (1,0) inside the field; set-up may still
// reject it under the pruning rules.
Codes randomWalk(std::mt19937_64& rng, int32_t w) {
    static constexpr int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
    std::vector<char> used(static_cast<size_t>(w * w), 0);
    used[0] = used[1] = 1;
    int x = 1, y = 0;
    Codes c;
    const size_t len = rng() % static_cast<size_t>(w * w);
    while (c.size() < len) {
        int options[4], n = 0;
        for (int d = 0; d < 4; ++d) {
            const int nx = x + dx[d], ny = y + dy[d];
            if (nx >= 0 && ny >= 0 && nx < w && ny < w && !used[nx + ny * w]) options[n++] = d;
        }
        if (n == 0) break;
        const int d = options[rng() % n];
        x += dx[d];
        y += dy[d];
        used[x + y * w] = 1;
        c.push_back(static_cast<int8_t>(d));
    }
    return c;
}

TEST(EngineDifferential, SetUpAgreesOnRandomAndInvalidPaths) {
    std::mt19937_64 rng(seedFor("SetUpAgreesOnRandomAndInvalidPaths", 1));
    const int32_t oddSizes[] = {INT32_MIN, -7, -1, 0, 1, 46341, 50000, INT32_MAX};
    const int8_t oddCodes[] = {-128, -2, -1, 4, 5, 100, 127};
    for (int round = 0; round < 20000 && !HasFatalFailure(); ++round) {
        int32_t size = 2 + static_cast<int32_t>(rng() % 8);
        if (rng() % 10 == 0) size = 10 + static_cast<int32_t>(rng() % 8);  // both grid layouts
        if (rng() % 20 == 0) size = oddSizes[rng() % std::size(oddSizes)];
        const int32_t w = std::max<int32_t>(size, 2);
        Codes start = rng() % 2 ? randomWalk(rng, std::min(w, 17)) : randomText(rng, 12);
        if (rng() % 3 == 0) {
            // Walk off the field or back onto the walk somewhere.
            start.push_back(static_cast<int8_t>(rng() % 4));
            start.push_back(static_cast<int8_t>(rng() % 4));
        }
        if (!start.empty() && rng() % 10 == 0) start[rng() % start.size()] = oddCodes[rng() % 7];
        Codes end = rng() % 4 == 0 ? Codes(start.begin(), start.begin() + rng() % (start.size() + 1))
                                   : randomText(rng, 10);
        if (rng() % 4 == 0) end.push_back(static_cast<int8_t>(rng() % 4));
        const std::string where = "size " + std::to_string(size) + ", start " + text(start) +
                                  ", end " + text(end);
        if (setUpBoth(size, start, end, where)) {
            for (int call = 0; call < 3; ++call) {
                const int32_t budget = randomBudget(rng) % 1000;
                ASSERT_EQ(searchAdvance(budget), oracle::searchAdvance(budget)) << where;
                expectSameState(where + ", after advance");
            }
        } else {
            // Nothing to advance: both report the search finished.
            ASSERT_EQ(searchAdvance(5), oracle::searchAdvance(5)) << where;
            expectSameState(where + ", advance after a refused set-up");
        }
    }
    searchFree();
    oracle::searchFree();
    expectSameState("after searchFree");
}

class EngineDifferentialField : public ::testing::TestWithParam<int32_t> {};

// The whole field from the empty start path to W, then random shares between
// the walks met on the way, random walks and random texts.
TEST_P(EngineDifferentialField, RandomSharesAgree) {
    const int32_t w = GetParam();
    std::mt19937_64 rng(seedFor("RandomSharesAgree", static_cast<uint64_t>(w)));
    const Codes west{3};

    std::vector<Codes> cuts;
    ASSERT_TRUE(setUpBoth(w, {}, west, "full field"));
    cuts = runInStep(rng, "full field " + std::to_string(w), INT64_MAX, w <= 5 ? 1 : 3);
    if (HasFatalFailure()) return;
    EXPECT_EQ(searchAdvance(0), 1);
    cuts.push_back({});

    const int shares = w <= 5 ? 400 : 120;
    const int64_t maxPushes = w <= 5 ? INT64_MAX : 150000;
    int ready = 0;
    for (int round = 0; round < shares && !HasFatalFailure(); ++round) {
        const Codes& cut = cuts[rng() % cuts.size()];
        Codes start;
        switch (rng() % 4) {
            case 0: start = randomWalk(rng, w); break;
            case 1: start = randomText(rng, static_cast<size_t>(w)); break;
            default: start = cut; break;
        }
        Codes end;
        switch (rng() % 6) {
            case 0: end = randomText(rng, static_cast<size_t>(w * w)); break;
            case 1: {  // an extension of the start path
                end = start;
                const Codes tail = randomText(rng, 3);
                end.insert(end.end(), tail.begin(), tail.end());
                break;
            }
            case 2: {  // branch off the start path later in path order
                const size_t keep = start.empty() ? 0 : rng() % start.size();
                end.assign(start.begin(), start.begin() + keep);
                const int8_t at = start.empty() ? 0 : start[keep];
                end.push_back(static_cast<int8_t>(std::min(3, at + 1 + static_cast<int>(rng() % 2))));
                const Codes tail = randomText(rng, 4);
                end.insert(end.end(), tail.begin(), tail.end());
                break;
            }
            case 3: end = rng() % 8 ? west : Codes{}; break;
            default: end = cuts[rng() % cuts.size()]; break;
        }
        const std::string where =
            std::to_string(w) + "x" + std::to_string(w) + " " + text(start) + ".." + text(end);
        if (setUpBoth(w, start, end, where)) {
            ++ready;
            runInStep(rng, where, maxPushes, 0);
        }
    }
    EXPECT_GT(ready, shares / 4) << "too few shares got past set-up to test anything";
}

// Fields from 8 on are far too long to finish, so each runs for a capped
// number of pushes from the empty start path and from random walks. The list
// covers every grid layout and the widths on either side of each change of
// layout.
TEST(EngineDifferential, WideFieldsAgreeOnTheirFirstPushes) {
    std::mt19937_64 rng(seedFor("WideFieldsAgreeOnTheirFirstPushes", 99));
    for (const int32_t w : {8, 9, 10, 11, 16, 17, 18, 19, 23}) {
        for (int round = 0; round < 6 && !HasFatalFailure(); ++round) {
            const Codes start = round == 0 ? Codes{} : randomWalk(rng, w);
            const Codes end = round % 2 ? Codes{3} : randomText(rng, 6);
            const std::string where = std::to_string(w) + "x" + std::to_string(w) + " " +
                                      text(start) + ".." + text(end);
            if (setUpBoth(w, start, end, where)) runInStep(rng, where, 60000, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, EngineDifferentialField, ::testing::Values(3, 4, 5, 6, 7),
                         [](const auto& info) {
                             std::string name = "w";
                             name += std::to_string(info.param);
                             return name;
                         });

}  // namespace
