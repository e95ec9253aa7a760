#include "driver.h"
#include "grid_timer.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One scripted batch: how long it takes, what it finds, where it leaves the
// walk. The last batch of a script finishes the share.
struct Batch {
    int64_t ms = 100;
    int64_t perfects = 0;
    std::string path = "E";
};

class ScriptedEngine : public SearchEngine {
public:
    ScriptedEngine(FakeClock& clock, std::vector<Batch> script)
        : clock_(clock), script_(std::move(script)) {}

    int32_t Advance(int32_t budget) override {
        const Batch& b = script_.at(budgets.size());
        budgets.push_back(budget);
        startedAt.push_back(clock_.now);
        clock_.now += b.ms;
        count_ += b.perfects;
        path_ = b.path;
        return budgets.size() == script_.size() ? 1 : 0;
    }
    int64_t PerfectCount() override { return count_; }
    void ResetPerfectCount() override { count_ = 0; }
    void CurrentPath(std::string& path) override { path = path_; }

    std::vector<int32_t> budgets;
    std::vector<int64_t> startedAt;

private:
    FakeClock& clock_;
    std::vector<Batch> script_;
    int64_t count_ = 0;
    std::string path_;
};

// Counts waits and returns at once.
class ImmediateTimer : public TickTimer {
public:
    void Wait() override { ++waits; }
    int waits = 0;
};

struct ScriptRun {
    std::vector<std::string> lines;
    std::vector<int32_t> budgets;
    std::vector<int64_t> startedAt;
    int waits = 0;
    int error = 0;          // what RunBatches returned
    size_t lineWrites = 0;  // lines it tried to write
};

ScriptRun RunScript(const std::vector<Batch>& script, const std::string& start = "ES",
              const std::string& end = "SW", RecordingSink out = {}) {
    FakeClock clock;
    clock.now = 5000;
    ScriptedEngine engine(clock, script);
    ImmediateTimer timer;
    const int error = RunBatches(engine, clock, timer, out, start, end);
    return {out.lines, engine.budgets, engine.startedAt, timer.waits, error, out.attempts};
}

TEST(BatchLoop, BudgetFollowsTheMeasuredSpeed) {
    struct Case {
        int64_t firstMs;
        int32_t secondBudget;
    };
    // The weights add up to slightly less than 1, so 900 ms does not keep
    // the budget at 2,000,000.
    for (const Case& c : {Case{500, 2159999}, Case{1000, 1979999}, Case{900, 1999999}}) {
        const ScriptRun run = RunScript({{c.firstMs}, {100}});
        ASSERT_EQ(run.budgets.size(), 2u);
        EXPECT_EQ(run.budgets[0], 2000000);
        EXPECT_EQ(run.budgets[1], c.secondBudget) << c.firstMs << " ms";
    }
}

TEST(BatchLoop, BatchesOfZeroMillisecondsCountAsOneAndTheBudgetStopsAtTheLimit) {
    const ScriptRun run = RunScript({{0}, {0}, {0}, {0}});
    EXPECT_EQ(run.budgets, (std::vector<int32_t>{2000000, 181800002, kBudgetLimit, kBudgetLimit}));
}

TEST(BatchLoop, EstimateUpdate) {
    EXPECT_NEAR(NextBudgetEstimate(2000000.0, 2000000, 500), 2159999.957, 0.001);
    EXPECT_NEAR(NextBudgetEstimate(2000000.0, 2000000, 1000), 1979999.954, 0.001);
    EXPECT_NEAR(NextBudgetEstimate(2000000.0, 2000000, 900), 1999999.955, 0.001);
    // A batch measured at 0 ms counts as 1 ms.
    EXPECT_EQ(NextBudgetEstimate(1000.0, 1000, 0), NextBudgetEstimate(1000.0, 1000, 1));
    EXPECT_TRUE(std::isfinite(NextBudgetEstimate(1e300, kBudgetLimit, 0)));
}

TEST(BatchLoop, BudgetIsTheEstimateTruncatedAndLimited) {
    EXPECT_EQ(BatchBudget(2159999.957), 2159999);
    EXPECT_EQ(BatchBudget(0.99), 0);
    EXPECT_EQ(BatchBudget(2147483646.9), 2147483646);
    EXPECT_EQ(BatchBudget(2147483647.0), kBudgetLimit);
    EXPECT_EQ(BatchBudget(1e30), kBudgetLimit);
}

TEST(BatchLoop, WritesALineAfterEveryTenthBatchAndAFinalLine) {
    std::vector<Batch> script;
    for (int i = 1; i <= 25; ++i) {
        script.push_back({i, i == 3 ? 5000000000 : int64_t{i % 4}, i == 10 ? "ESSW" : "ESE"});
    }
    const ScriptRun run = RunScript(script, "EEx", "S-");
    EXPECT_EQ(run.waits, 25);
    // Counts and milliseconds are the sums over batches 1-10, 11-20, 21-25.
    const std::vector<std::string> expected = {
        "EEx;ESSW;5000000012;55",
        "ESSW;ESE;15;155",
        "ESE;S-;7;115",
    };
    EXPECT_EQ(run.lines, expected);
}

TEST(BatchLoop, WritesOnlyTheFinalLineForATenthBatchThatFinishes) {
    const ScriptRun twenty = RunScript(std::vector<Batch>(20, Batch{50, 1, "ES"}));
    EXPECT_EQ(twenty.lines, (std::vector<std::string>{"ES;ES;10;500", "ES;SW;10;500"}));
    const ScriptRun one = RunScript({{7, 3}});
    EXPECT_EQ(one.lines, std::vector<std::string>{"ES;SW;3;7"});
}

// A line that cannot be written ends the loop at once, with the error of
// the write: no batch runs after it and no line follows it.
TEST(BatchLoop, StopsAtALineThatCannotBeWritten) {
    struct Case {
        const char* name;
        size_t refusedFrom;  // the first line refused
        int error;
        size_t batches;      // those run, the refused line's included
    };
    const Case cases[] = {
        {"the first line", 0, ENOSPC, 10},
        {"a later line", 1, EFBIG, 20},
        {"the final line", 2, EBADF, 25},
    };
    const std::vector<Batch> script(25, Batch{10, 1, "ESE"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run = RunScript(script, "ES", "SW", RecordingSink(c.refusedFrom, c.error));
        EXPECT_EQ(run.error, c.error);
        EXPECT_EQ(run.budgets.size(), c.batches);
        EXPECT_EQ(run.waits, static_cast<int>(c.batches));
        EXPECT_EQ(run.lineWrites, c.refusedFrom + 1);
        EXPECT_EQ(run.lines.size(), c.refusedFrom);
    }
    // Every line written: the share is finished, no error.
    const ScriptRun whole = RunScript(script);
    EXPECT_EQ(whole.error, 0);
    EXPECT_EQ(whole.lines.size(), 3u);
}

TEST(BatchLoop, LongBatchIsFollowedByOneBatchAtOnce) {
    FakeClock clock;
    clock.now = 40;
    GridTimer timer(clock, 1000);  // ticks at 1040, 2040, 3040 ...
    ScriptedEngine engine(clock, {{100}, {3500}, {100}, {2000}, {100}, {100}});
    RecordingSink out;
    RunBatches(engine, clock, timer, out, "", "W");
    // The second batch ends at 5540 with ticks 3 to 5 passed: the third
    // starts at once, the fourth at the next tick. The fourth ends exactly
    // on tick 8 (8040): the fifth starts at once, the sixth on tick 9.
    EXPECT_EQ(engine.startedAt, (std::vector<int64_t>{1040, 2040, 5540, 6040, 8040, 9040}));
    EXPECT_EQ(out.lines, std::vector<std::string>{";W;0;5900"});
}

// The process's engine with every batch cut down to a few pushes.
class CappedEngine : public ModuleSearchEngine {
public:
    using ModuleSearchEngine::ModuleSearchEngine;
    int32_t Advance(int32_t budget) override {
        return ModuleSearchEngine::Advance(std::min(budget, 10));
    }
};

TEST(BatchLoop, LinesFollowTheEngineThroughAWholeShare) {
    WorkerShare share;
    share.fieldSize = 5;
    share.endDirections = Codes("W");
    ASSERT_EQ(InitEngine(share), 0);
    FakeClock clock;
    ImmediateTimer timer;
    RecordingSink out;
    CappedEngine engine(share.fieldSize);
    RunBatches(engine, clock, timer, out, "", "W");
    EXPECT_EQ(CheckedPerfectSum(out.lines, "", "W"), 412);
    ASSERT_GT(out.lines.size(), 10u);
    // Every line but the last shows a walk of the field, later than the one before.
    Directions previous;
    for (size_t i = 0; i + 1 < out.lines.size(); ++i) {
        const Directions current = Codes(SplitFields(out.lines[i])[1]);
        EXPECT_TRUE(IsWalk(current, 5)) << out.lines[i];
        EXPECT_TRUE(PathLess(previous, current)) << out.lines[i];
        previous = current;
    }
}

TEST(GridTimer, FirstWaitEndsOnTheFirstTick) {
    FakeClock clock;
    clock.now = 123;
    GridTimer timer(clock, 1000);
    clock.now = 999;
    timer.Wait();
    EXPECT_EQ(clock.now, 1123);
    timer.Wait();
    EXPECT_EQ(clock.now, 2123);
}

}  // namespace
