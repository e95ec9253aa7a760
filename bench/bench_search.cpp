// Speed of searchAdvance in pushes per second (items_per_second).
//
// Every case runs both the engine (engine/...) and the plain reference engine
// kept for the differential test (oracle/...), so one run gives the speed-up
// on the same machine and core, e.g.
//   taskset -c 2 bench_search --benchmark_filter=9x9
// and then both again taking turns batch by batch (paired/...), whose speed-up
// counter holds up best on a machine whose speed drifts.
// The search is driven the way the worker does it: set-up, then calls of
// searchAdvance with a budget of 2,000,000 pushes each until the share is
// finished or the case's push limit is reached.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "oracle_search.h"
#include "search.h"

namespace {

struct Engine {
    int32_t (*init)(int32_t, const int8_t*, int32_t, const int8_t*, int32_t);
    int32_t (*advance)(int32_t);
    int64_t (*pushCount)();
    int64_t (*perfectCount)();
};

const Engine kEngine{searchInit, searchAdvance, searchPushCount, searchPerfectCount};
const Engine kOracle{oracle::searchInit, oracle::searchAdvance, oracle::searchPushCount,
                     oracle::searchPerfectCount};

struct Share {
    const char* name;
    int32_t width;
    const char* start;  // path letters N E S W after the fixed first move
    const char* end;
    int64_t pushLimit;  // 0: run the share to its end
};

// The full 7x7 field: 8,864,334 pushes, 755,223 perfect walks.
// The full 8x8 field is far too long for a benchmark: its first 300 M pushes.
// The 9x9 share EEEESSS..EEEESSSW: 422,222,297 pushes.
// The 8x8 share ESSE..ESSW: 58,564,481 pushes, 4,508,985 perfect walks.
const Share kShares[] = {
    {"full_7x7", 7, "", "W", 0},
    {"full_8x8", 8, "", "W", 300'000'000},
    {"share_9x9", 9, "EEEESSS", "EEEESSSW", 0},
    {"share_8x8", 8, "ESSE", "ESSW", 0},
};

std::vector<int8_t> codes(const char* letters) {
    std::vector<int8_t> v;
    for (const char* p = letters; *p; ++p) {
        v.push_back(static_cast<int8_t>(std::strchr("NESW", *p) - "NESW"));
    }
    return v;
}

constexpr int32_t kBatch = 2'000'000;  // the worker's first budget

void runShare(benchmark::State& state, const Engine& engine, const Share& share) {
    const std::vector<int8_t> start = codes(share.start);
    const std::vector<int8_t> end = codes(share.end);
    int64_t pushes = 0;
    int64_t walks = 0;
    for (auto _ : state) {
        if (engine.init(share.width, start.data(), static_cast<int32_t>(start.size()),
                        end.data(), static_cast<int32_t>(end.size())) != 0) {
            state.SkipWithError("set-up did not return 0");
            return;
        }
        for (;;) {
            int32_t budget = kBatch;
            if (share.pushLimit > 0) {
                const int64_t left = share.pushLimit - engine.pushCount();
                if (left <= 0) break;
                if (left < budget) budget = static_cast<int32_t>(left);
            }
            if (engine.advance(budget) != 0) break;
        }
        pushes += engine.pushCount();
        walks += engine.perfectCount();
    }
    state.SetItemsProcessed(pushes);
    state.counters["pushes"] = benchmark::Counter(static_cast<double>(pushes),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["walks"] = benchmark::Counter(static_cast<double>(walks),
                                                 benchmark::Counter::kAvgIterations);
}

// Both engines on the same share, taking turns batch by batch, so that a
// machine whose speed drifts (a shared host, clock changes) slows both alike:
// the speed-up from this pair is steadier than the ratio of two separate
// runs. Counters: each engine's pushes per second and their ratio.
void runPaired(benchmark::State& state, const Share& share) {
    const std::vector<int8_t> start = codes(share.start);
    const std::vector<int8_t> end = codes(share.end);
    const Engine* engines[2] = {&kEngine, &kOracle};
    double seconds[2] = {0, 0};
    int64_t pushes[2] = {0, 0};
    for (auto _ : state) {
        bool done[2] = {false, false};
        for (const Engine* engine : engines) {
            if (engine->init(share.width, start.data(), static_cast<int32_t>(start.size()),
                             end.data(), static_cast<int32_t>(end.size())) != 0) {
                state.SkipWithError("set-up did not return 0");
                return;
            }
        }
        while (!done[0] || !done[1]) {
            for (int i = 0; i < 2; ++i) {
                if (done[i]) continue;
                const Engine& engine = *engines[i];
                int32_t budget = kBatch;
                if (share.pushLimit > 0) {
                    const int64_t left = share.pushLimit - engine.pushCount();
                    if (left <= 0) {
                        done[i] = true;
                        continue;
                    }
                    if (left < budget) budget = static_cast<int32_t>(left);
                }
                const auto t0 = std::chrono::steady_clock::now();
                done[i] = engine.advance(budget) != 0;
                seconds[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                                  .count();
            }
        }
        for (int i = 0; i < 2; ++i) pushes[i] += engines[i]->pushCount();
        if (engines[0]->perfectCount() != engines[1]->perfectCount()) {
            state.SkipWithError("the engines counted different walks");
            return;
        }
    }
    const double engineRate = static_cast<double>(pushes[0]) / seconds[0];
    const double oracleRate = static_cast<double>(pushes[1]) / seconds[1];
    state.counters["engine_pushes_per_s"] = engineRate;
    state.counters["oracle_pushes_per_s"] = oracleRate;
    state.counters["speedup"] = engineRate / oracleRate;
}

// Set-up of the 1000 x 1000 field: with the empty start, and with a start of
// 100,000 letters that set-up rejects at its second move (SE leaves a dead
// end behind) followed by a snake through the field. The second must take
// about the time of the first: set-up moves the start on without setting up
// again for every next walk.
std::vector<int8_t> longRejectedStart() {
    std::string p = "SE";
    int32_t x = 2;
    bool east = true;
    while (p.size() < 100000) {
        if (east ? x < 999 : x > 2) {
            p.push_back(east ? 'E' : 'W');
            x += east ? 1 : -1;
        } else {
            p.push_back('S');
            east = !east;
        }
    }
    return codes(p.c_str());
}

void runSetUp(benchmark::State& state, const std::vector<int8_t>& start) {
    const std::vector<int8_t> end = codes("W");
    for (auto _ : state) {
        if (searchInitMovingOn(1000, start.data(), static_cast<int32_t>(start.size()), end.data(),
                               1) != 0) {
            state.SkipWithError("set-up did not return 0");
            return;
        }
    }
}

int registerAll() {
    benchmark::RegisterBenchmark("setup/empty_start_1000x1000", [](benchmark::State& st) {
        runSetUp(st, {});
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("setup/rejected_100000_letters_1000x1000",
                                 [](benchmark::State& st) { runSetUp(st, longRejectedStart()); })
        ->Unit(benchmark::kMillisecond);
    for (const Share& share : kShares) {
        for (const auto& [prefix, engine] :
             {std::pair{"engine/", &kEngine}, std::pair{"oracle/", &kOracle}}) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string(prefix) + share.name).c_str(),
                [engine, &share](benchmark::State& st) { runShare(st, *engine, share); });
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            // One pass over a long share is plenty; short ones repeat.
            if (share.pushLimit > 0 || share.width >= 9) b->Iterations(1);
        }
        auto* b = benchmark::RegisterBenchmark(
            (std::string("paired/") + share.name).c_str(),
            [&share](benchmark::State& st) { runPaired(st, share); });
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
    return 0;
}

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
