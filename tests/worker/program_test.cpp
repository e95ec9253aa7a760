// The real worker executable, started as the controller starts it.
#include "child_process.h"
#include "driver.h"
#include "memory_limit.h"
#include "walk.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

const std::string kWorker = KIVO_WORKER_PATH;

ChildResult Worker(const std::vector<std::string>& args, const ChildOptions& options = {}) {
    return RunChild(kWorker, args, options);
}

void ExpectCleanExit(const ChildResult& r) {
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "");
}

TEST(WorkerProgram, UsageNamesTheProgramAsTyped) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"./kivo_worker"}, {"kivo_worker", "9"}, {"some name", "9", "E"}, {"", "9", "E"}}) {
        const ChildResult r = Worker(args);
        ExpectCleanExit(r);
        EXPECT_EQ(r.out, "Usage: " + args[0] +
                             " [field size] [start path] [end path]\r\n"
                             "ATTENTION: No error checking is done!\r\n");
    }
}

TEST(WorkerProgram, NoArgumentListWritesNothing) {
    const ChildResult r = Worker({});
    ExpectCleanExit(r);
    EXPECT_EQ(r.out, "");
}

TEST(WorkerProgram, EmptyShareWritesNothing) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"kivo_worker", "9", "ESE", "ESE"}, {"kivo_worker", "9", "S", "ESS"},
             {"kivo_worker", "9", "W", "W"}}) {
        const ChildResult r = Worker(args);
        ExpectCleanExit(r);
        EXPECT_EQ(r.out, "") << args[2] << " to " << args[3];
    }
}

TEST(WorkerProgram, BadFieldSizeIsReportedOnStandardError) {
    struct Case {
        std::string text;
        std::string named;  // how the message must name it
    };
    for (const Case& c : std::vector<Case>{{"1", "\"1\" (read as 1)"},
                                           {"0", "\"0\" (read as 0)"},
                                           {"-7", "\"-7\" (read as -7)"},
                                           {"nine", "\"nine\" (read as 0)"},
                                           {"", "\"\" (read as 0)"},
                                           {"x\ny", "\"x?y\" (read as 0)"},
                                           {"46341", "\"46341\" (read as 46341)"},
                                           {"$B505", "\"$B505\" (read as 46341)"},
                                           {"99999999999", "\"99999999999\" (read as 2147483647)"}}) {
        const ChildResult r = Worker({"kivo_worker", c.text, "E", "W"});
        EXPECT_EQ(r.exitStatus, 2) << c.text;
        EXPECT_EQ(r.out, "") << c.text;
        ASSERT_FALSE(r.err.empty()) << c.text;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n') << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

TEST(WorkerProgram, FieldSizeBeyondMemoryIsReportedOnStandardError) {
    ChildOptions limited;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own reservations do not fit under an address space
    // limit; cap its allocations instead.
    limited.extraEnv = {"ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024"};
#else
    limited.addressSpaceLimit = 1L << 30;
#endif
    const ChildResult r = Worker({"kivo_worker", "30000", "E", "W"}, limited);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("\"30000\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
}

// With no limit set, every size whose search buffers exceed the memory
// available is refused at once, before anything is allocated.
TEST(WorkerProgram, FieldSizeWhoseBuffersExceedTheAvailableMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory changes what the process may take";
#endif
    // A twentieth to spare: the worker reads the available memory afresh.
    const uint64_t available = AvailableMemoryBytes();
    const int32_t smallest = LargestFieldSizeFor(available + available / 20, 0, 1) + 1;
    if (smallest > kMaxFieldSize) GTEST_SKIP() << "every field size fits in this machine's memory";
    for (int32_t size : {smallest, (smallest + kMaxFieldSize) / 2, kMaxFieldSize}) {
        const ChildResult r = Worker({"kivo_worker", std::to_string(size), "", "W"});
        EXPECT_EQ(r.exitStatus, 2) << size;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("\"" + std::to_string(size) + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("not enough memory"), std::string::npos) << r.err;
    }
}

// ---- the largest size named under an address space limit runs -------------

// What the run of one limit came to.
struct LimitedRun {
    std::vector<int32_t> refusedSizes;  // sizes refused before any line, in order
    int32_t size = 0;                   // the size that ran
    ChildResult result;                 // its end (its output is not kept)
    int lines = 0;                      // its progress lines
    bool wellFormed = true;             // each of them four fields, CR LF
    size_t longestLine = 0;             // in bytes
};

// The largest size that a refusal names; 0 when it names none.
int32_t NamedLargestSize(const std::string& message) {
    const std::string key = "the largest size is ";
    const size_t at = message.find(key);
    return at == std::string::npos ? 0 : std::atoi(message.c_str() + at + key.size());
}

// Under an address space limit of `limit` bytes (set in the child before it
// starts the worker), the largest size that the worker names for the paths,
// run until it has written `lines` progress lines. A size that the check
// refuses (what the process may take is read anew at each start, and may be
// a page less) is followed by the size that its refusal names, a few times at
// most.
LimitedRun RunLargestNamedSize(long limit, const std::string& endPath, int lines) {
    ChildOptions limited;
    limited.addressSpaceLimit = limit;
    LimitedRun run;
    run.size = NamedLargestSize(
        Worker({"kivo_worker", std::to_string(kMaxFieldSize), "", endPath}, limited).err);
    for (int attempt = 0; attempt < 4 && run.size > 0; ++attempt) {
        run.lines = 0;
        run.wellFormed = true;
        run.longestLine = 0;
        int semicolons = 0;
        size_t lineLength = 0;
        char last = 0;
        const auto count = [&](std::string_view piece) {
            for (char c : piece) {
                ++lineLength;
                if (c == ';') ++semicolons;
                if (c == '\n') {
                    run.wellFormed = run.wellFormed && last == '\r' && semicolons == 3;
                    run.longestLine = std::max(run.longestLine, lineLength);
                    ++run.lines;
                    semicolons = 0;
                    lineLength = 0;
                }
                last = c;
            }
            return run.lines < lines;
        };
        ChildProcess worker(kWorker, {"kivo_worker", std::to_string(run.size), "", endPath},
                            limited);
        // Bounded only to end a hung test: lines come every ten seconds.
        run.result = worker.Finish(count, 300000);
        // The check's refusal, before the search: no line, the size it names.
        const int32_t named = NamedLargestSize(run.result.err);
        if (run.result.exitStatus != kExitBadFieldSize || run.lines > 0 || named <= 0 ||
            named >= run.size) {
            break;
        }
        run.refusedSizes.push_back(run.size);
        run.size = named;
    }
    return run;
}

// The worker's check must leave room for everything the search allocates,
// its lines above all. The limits are those of `ulimit -v` 10,000, 200,000
// and 2,000,000 (KiB), each with a long end path that lies after every walk,
// so that no field of these sizes finishes: each run is stopped after its
// third line, about half a minute in (a line follows every tenth batch of
// one second). By then both path buffers have held the engine's walk, one of
// them twice; the old worker failed at its second line. The three runs go
// side by side.
TEST(WorkerProgram, TheLargestSizeNamedUnderAnAddressSpaceLimitRuns) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address space limit";
#endif
    constexpr int kLines = 3;
    const std::string endPath = "W" + std::string(130000, 'N');
    const std::vector<long> limits = {10000L << 10, 200000L << 10, 2000000L << 10};
    std::vector<LimitedRun> runs(limits.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < limits.size(); ++i) {
        threads.emplace_back([&, i] { runs[i] = RunLargestNamedSize(limits[i], endPath, kLines); });
    }
    for (std::thread& t : threads) t.join();

    for (size_t i = 0; i < limits.size(); ++i) {
        const LimitedRun& run = runs[i];
        SCOPED_TRACE("limit " + std::to_string(limits[i] >> 10) + " KiB, size " +
                     std::to_string(run.size));
        ASSERT_GT(run.size, 17) << "no largest size named";
        const ChildResult& r = run.result;
        EXPECT_NE(r.exitStatus, 134);
        EXPECT_NE(r.signal, SIGABRT);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(run.wellFormed);
        if (r.signal == SIGKILL) {
            EXPECT_EQ(run.lines, kLines);  // stopped by the test, after its lines
        } else {
            EXPECT_EQ(r.exitStatus, 0);  // or finished
            EXPECT_GE(run.lines, 1);
        }
        std::cout << "[ info ] limit " << (limits[i] >> 10) << " KiB: size " << run.size
                  << (run.refusedSizes.empty() ? "" : " after a refusal") << ", " << run.lines
                  << " lines, the longest " << run.longestLine << " bytes\n";
    }
}

TEST(WorkerProgram, ShortShareWritesOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string linePrefix;
    };
    const std::vector<Case> cases = {
        {{"kivo_worker", "7", "E", "W"}, "E;W;755223;"},
        {{"./kivo_worker", " +6x", "", "W", "ignored"}, ";W;11072;"},
        {{"kivo_worker", "5", "N-n", "WS"}, "N-n;WS;412;"},
        // An empty end path lies before every walk; the engine finishes at once.
        {{"kivo_worker", "5", "ES", ""}, "ES;;0;"},
    };
    std::vector<std::unique_ptr<ChildProcess>> running;
    for (const Case& c : cases) running.push_back(std::make_unique<ChildProcess>(kWorker, c.args));
    for (size_t i = 0; i < cases.size(); ++i) {
        const ChildResult r = running[i]->Finish();
        ExpectCleanExit(r);
        const std::vector<std::string> lines = CrLfLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        const std::string& prefix = cases[i].linePrefix;
        EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
        CheckedPerfectSum(lines, cases[i].args[2], cases[i].args[3]);
    }
}

TEST(WorkerProgram, RunsInTheDirectoryOfItsExecutable) {
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(kWorker.c_str(), resolved), nullptr);
    std::string expected = resolved;
    expected.resize(expected.rfind('/'));

    ChildOptions fromRoot;
    fromRoot.workingDirectory = "/";
    // A 9 x 9 share runs far longer than this test looks at it.
    ChildProcess worker(kWorker, {"kivo_worker", "9", "E", "W"}, fromRoot);
    ASSERT_TRUE(worker.started());
    const std::string proc = "/proc/" + std::to_string(worker.pid());
    const std::string workerFile = resolved;
    std::string exe, cwd;
    auto readLink = [](const std::string& link) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    // The child enters "/" before it runs the worker; wait until the worker
    // runs and has left "/" (bounded only to end a hung test).
    for (int i = 0; i < 3000; ++i) {
        exe = readLink(proc + "/exe");
        cwd = readLink(proc + "/cwd");
        if (exe == workerFile && cwd != "/") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.Kill();
    worker.Finish();
    EXPECT_EQ(cwd, expected);
}

// ---- shares cut at arbitrary paths add up to the whole field ----------------

// A random walk of the field, continued with arbitrary characters.
std::string RandomCut(std::mt19937& rng, int32_t size) {
    static const std::string kAny = "NESWNESWNESWxn-";
    std::string cut;
    std::uniform_int_distribution<int> coin(0, 2);
    if (coin(rng) != 0) {
        // Follow legal moves for a while.
        const int length = std::uniform_int_distribution<int>(0, size * size - 2)(rng);
        for (int i = 0; i < length; ++i) {
            std::string moves;
            for (char m : std::string("NESW")) {
                if (IsWalk(Codes(cut + m), size)) moves.push_back(m);
            }
            if (moves.empty()) break;
            cut.push_back(moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)]);
        }
    }
    const int tail = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < tail; ++i) {
        cut.push_back(kAny[std::uniform_int_distribution<size_t>(0, kAny.size() - 1)(rng)]);
    }
    return cut;
}

TEST(WorkerProgram, SharesOfAFieldAddUpToAllItsPerfectWalks) {
    constexpr int32_t kSize = 6;
    constexpr int64_t kPerfectWalks = 11072;
    const std::string snake = "EEEESWWWWWSEEEEESWWWWWSEEEEESWWWWW";  // covers the field
    ASSERT_TRUE(IsPerfectWalk(Codes(snake), kSize));

    struct Round {
        std::vector<std::string> bounds;  // sorted in path order
        std::vector<std::unique_ptr<ChildProcess>> workers;
    };
    std::vector<Round> rounds;
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        Round round;
        round.bounds = {snake, "N", "W", "SWx"};
        for (int i = 0; i < 10; ++i) round.bounds.push_back(RandomCut(rng, kSize));
        std::stable_sort(round.bounds.begin(), round.bounds.end(),
                         [](const std::string& a, const std::string& b) {
                             return PathLess(Codes(a), Codes(b));
                         });
        // From before the first walk to after the last one.
        round.bounds.insert(round.bounds.begin(), "");
        round.bounds.push_back(seed == 1 ? "W" : "WN");
        rounds.push_back(std::move(round));
    }
    // Every worker waits a second for its first batch: run them all at once.
    for (Round& round : rounds) {
        for (size_t i = 0; i + 1 < round.bounds.size(); ++i) {
            round.workers.push_back(std::make_unique<ChildProcess>(
                kWorker, std::vector<std::string>{"./kivo_worker", std::to_string(kSize),
                                                  round.bounds[i], round.bounds[i + 1]}));
        }
    }
    for (Round& round : rounds) {
        int64_t sum = 0;
        for (size_t i = 0; i < round.workers.size(); ++i) {
            SCOPED_TRACE(round.bounds[i] + " to " + round.bounds[i + 1]);
            const ChildResult r = round.workers[i]->Finish();
            ExpectCleanExit(r);
            sum += CheckedPerfectSum(CrLfLines(r.out), round.bounds[i], round.bounds[i + 1]);
        }
        // A cut that is itself a perfect walk is counted by neither share.
        std::set<std::string> perfectCuts;  // as clean path text
        for (const std::string& cut : round.bounds) {
            if (IsPerfectWalk(Codes(cut), kSize)) perfectCuts.insert(DirectionsToPath(Codes(cut)));
        }
        EXPECT_GE(perfectCuts.size(), 1u);
        EXPECT_EQ(sum + static_cast<int64_t>(perfectCuts.size()), kPerfectWalks);
    }
}

}  // namespace
