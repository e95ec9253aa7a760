// The worker's driver: command line, engine set-up with retry, and the batch
// loop that runs the search once per timer tick and writes progress lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io.h"
#include "walk.h"

// ---- walks and engine set-up ----------------------------------------------

// The first walk after `steps` and all of its extensions, in path order, that
// stays inside the field, never enters (0,0) or (1,0) and enters no cell
// twice; empty when there is none. Every move may advance, the first one too
// (N -> E -> S); only the moves before the advanced one are kept, and the
// leading moves that already break those rules are never kept.
// InitEngine leaves the moving on to the engine's set-up, which gives the
// same walks without a set-up per walk; this is the plain definition.
Steps NextWalk(const Steps& steps, int32_t fieldSize);

// One share as the worker hands it to the engine.
struct WorkerShare {
    int32_t fieldSize = 0;
    Steps startSteps;  // moved on by NextWalk while the engine rejects it
    Steps endSteps;
    Directions startDirections;
    // The engine keeps a reference to these codes after a successful set-up:
    // they must stay alive and unchanged while the search runs.
    Directions endDirections;
    // Perfect walks of the share that the search does not count: the start
    // walk when it was moved on to a perfect walk before the end path.
    int64_t perfectsBeforeSearch = 0;
};

// Sets up the engine for the share, moving the start on to the next walk for
// as long as the engine rejects it (startSteps becomes that walk).
// 0: ready to search; 1: nothing to search, apart from perfectsBeforeSearch.
int32_t InitEngine(WorkerShare& share);

// Path order: move by move, a path before its extensions.
bool PathBefore(const Directions& a, const Directions& b);

// Direction codes of the engine's current walk.
Directions CurrentDirections();

// Largest field side whose cell count fits a 32-bit signed integer.
constexpr int32_t kMaxFieldSize = 46340;

// A progress line holds the current walk's path, up to one letter per cell.
// While it is written, the previous and the current path, the line, and the
// two copies that the writer makes while it appends the line end take up to
// 8 bytes per cell; 10 leaves some room for the rest of the process.
constexpr uint64_t kLineBytesPerCell = 10;

// The memory the worker needs for a field of `size`: the engine's buffers
// (searchBufferBytes) and its progress lines. 0 for a size the engine refuses.
uint64_t WorkerBytesFor(int32_t size);

// Empty when the worker can search a field of `size` (read from `text`) with
// `availableBytes` of memory (WorkerBytesFor must fit). Otherwise a one-line
// complaint that names the value. Also sets up the engine once to learn
// whether its buffers can be allocated.
std::string FieldSizeProblem(const std::string& text, int32_t size, uint64_t availableBytes);

// The largest field side from 18 up (where the needs grow with the side)
// that fits in availableBytes; 17 when none does.
int32_t LargestFieldSizeFor(uint64_t availableBytes);

// ---- the batch loop ---------------------------------------------------------

// What the batch loop needs of the search.
class SearchEngine {
public:
    virtual ~SearchEngine() = default;
    // 1 when the share is finished, 0 when the budget is used up.
    virtual int32_t Advance(int32_t budget) = 0;
    virtual int64_t PerfectCount() = 0;
    virtual void ResetPerfectCount() = 0;
    virtual Directions CurrentDirections() = 0;
};

// The process's search engine.
class ModuleSearchEngine : public SearchEngine {
public:
    // perfectsBeforeSearch: walks of the share that the search does not
    // meet, counted with the first read.
    explicit ModuleSearchEngine(int64_t perfectsBeforeSearch = 0)
        : perfectsBeforeSearch_(perfectsBeforeSearch) {}
    int32_t Advance(int32_t budget) override;
    int64_t PerfectCount() override;
    void ResetPerfectCount() override;
    Directions CurrentDirections() override;

private:
    int64_t perfectsBeforeSearch_;
};

constexpr double kFirstBudgetEstimate = 2000000.0;
constexpr int32_t kBudgetLimit = 2147483647;
constexpr int kBatchesPerLine = 10;
constexpr int64_t kBatchPeriodMs = 1000;

// The budget of the next batch: the estimate truncated, at most kBudgetLimit.
int32_t BatchBudget(double budgetEstimate);

// The estimate after a batch of `budget` pushes that took `ms` milliseconds:
// a tenth of the way toward what that speed allows in 900 ms. A batch
// measured at 0 ms counts as 1 ms.
double NextBudgetEstimate(double budgetEstimate, int32_t budget, int64_t ms);

// "previous;current;perfects;milliseconds".
std::string ProgressLine(const std::string& previousPath, const std::string& currentPath,
                         int64_t perfects, int64_t ms);

// Runs one batch per timer tick until the share is finished, writing a
// progress line after every tenth batch and the final line after the last.
void RunBatches(SearchEngine& engine, MonotonicClock& clock, TickTimer& batchTimer,
                LineSink& out, const std::string& startPath, const std::string& endPath);

// ---- the program --------------------------------------------------------------

struct WorkerIo {
    MonotonicClock& clock;
    LineSink& out;  // standard output
    LineSink& err;  // standard error
    // The memory the process may take; empty: AvailableMemoryBytes().
    std::function<uint64_t()> availableMemory{};
};

constexpr int kExitBadFieldSize = 2;

// The whole worker for an argument list (program name first); returns the
// exit status.
int RunWorker(const std::vector<std::string>& args, WorkerIo& io);
