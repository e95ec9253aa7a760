// The worker's driver: command line, engine set-up with retry, and the batch
// loop that runs the search once per timer tick and writes progress lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
    Directions startDirections;  // moved on while the engine rejects it
    // The engine keeps a reference to these codes after a successful set-up:
    // they must stay alive and unchanged while the search runs.
    Directions endDirections;
    // Perfect walks of the share that the search does not count: the start
    // walk when it was moved on to a perfect walk before the end path.
    int64_t perfectsBeforeSearch = 0;
};

// Sets up the engine for the share, moving the start on to the next walk for
// as long as the engine rejects it (startDirections becomes that walk).
// 0: ready to search; 1: nothing to search, apart from perfectsBeforeSearch.
int32_t InitEngine(WorkerShare& share);

// Path order: move by move, a path before its extensions.
bool PathBefore(const Directions& a, const Directions& b);

// Direction codes of the engine's current walk.
Directions CurrentDirections();

// Largest field side whose cell count fits a 32-bit signed integer.
constexpr int32_t kMaxFieldSize = 46340;

// ---- memory ---------------------------------------------------------------

// What the worker allocates once it has read how much memory it may take,
// for a field of `size` cells a side, a start path of `startLetters` and an
// end path of `endLetters` letters; 0 for a size the engine refuses:
// - the engine's buffers (searchBufferBytes);
// - two path buffers, each with room for the longest walk's path (a letter
//   per cell, less 2): one holds the current path of the last line written,
//   the other takes that of the next line; lines are written from them
//   without copies;
// - the start path's codes, and while the engine sets up with them its replay
//   marks, kReplayBytesPerMove for each move replayed (at most one per cell);
// - the end path's codes, which the engine compares with until the end;
// - kAllocatorMarginBytes for the allocator and the small things.
// The path texts themselves are allocated before (the argument list).
uint64_t WorkerBytesFor(int32_t size, uint64_t startLetters, uint64_t endLetters);

// The engine keeps 8 bytes per move while a set-up replays the start path
// (searchBufferBytes); they are held in a growing array, which can take
// twice that, and the array it grows from is alive while it grows.
constexpr uint64_t kReplayBytesPerMove = 3 * 8;

// Page rounding of each allocation, the heap's growth beyond what is asked
// of it, the stack and the small allocations along the way.
constexpr uint64_t kAllocatorMarginBytes = uint64_t{1} << 20;

// Empty when the worker can search a field of `size` (read from `text`) with
// the two paths in `availableBytes` of memory (WorkerBytesFor must fit).
// Otherwise a one-line complaint that names the value. Also sets up the
// engine once to learn whether its buffers can be allocated.
std::string FieldSizeProblem(const std::string& text, int32_t size, uint64_t availableBytes,
                             uint64_t startLetters, uint64_t endLetters);

// The largest field side that fits in availableBytes with the two paths; 0
// when none does.
int32_t LargestFieldSizeFor(uint64_t availableBytes, uint64_t startLetters,
                            uint64_t endLetters);

// A number of bytes for a message: in KiB below 1 MiB, otherwise in MiB;
// rounded up or down to the unit.
std::string MemoryAmount(uint64_t bytes, bool roundUp);

// ---- the batch loop ---------------------------------------------------------

// What the batch loop needs of the search.
class SearchEngine {
public:
    virtual ~SearchEngine() = default;
    // 1 when the share is finished, 0 when the budget is used up.
    virtual int32_t Advance(int32_t budget) = 0;
    virtual int64_t PerfectCount() = 0;
    virtual void ResetPerfectCount() = 0;
    // The letters of the current walk's path, in `path`, whose room it uses
    // where it can.
    virtual void CurrentPath(std::string& path) = 0;
    // The most letters CurrentPath can give; 0 when not known.
    virtual size_t LongestPath() { return 0; }
};

// The process's search engine.
class ModuleSearchEngine : public SearchEngine {
public:
    // perfectsBeforeSearch: walks of the share that the search does not
    // meet, counted with the first read.
    explicit ModuleSearchEngine(int32_t fieldSize, int64_t perfectsBeforeSearch = 0)
        : fieldSize_(fieldSize), perfectsBeforeSearch_(perfectsBeforeSearch) {}
    int32_t Advance(int32_t budget) override;
    int64_t PerfectCount() override;
    void ResetPerfectCount() override;
    // Copied by the engine into `path` and turned into letters there.
    void CurrentPath(std::string& path) override;
    // A walk of the field has at most its number of cells less 2 moves.
    size_t LongestPath() override;

private:
    int32_t fieldSize_;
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

// Writes the line "previous;current;perfects;milliseconds", the paths
// straight from where they are held. 0, or the error number of a line that
// could not be written whole (LineSink).
int WriteProgressLine(LineSink& out, std::string_view previousPath,
                      std::string_view currentPath, int64_t perfects, int64_t ms);

// Runs one batch per timer tick until the share is finished, writing a
// progress line after every tenth batch and the final line after the last.
// Room for the paths of its lines is made before the first batch
// (LongestPath), so that writing a line allocates nothing. 0 once the share
// is finished and every line written; a line that cannot be written ends
// the loop at once, with its error number: the count it carries is lost, so
// the share must not pass for searched.
int RunBatches(SearchEngine& engine, MonotonicClock& clock, TickTimer& batchTimer,
               LineSink& out, std::string_view startPath, std::string_view endPath);

// ---- the program --------------------------------------------------------------

struct WorkerIo {
    MonotonicClock& clock;
    LineSink& out;  // standard output
    LineSink& err;  // standard error
    // The memory the process may take; empty: AvailableMemoryBytes().
    std::function<uint64_t()> availableMemory{};
};

// A refused field size; also an allocation that fails all the same (the
// memory the process may take shrank after the check, say).
constexpr int kExitBadFieldSize = 2;
constexpr int kExitOutOfMemory = kExitBadFieldSize;
// A line on standard output that could not be written whole (a full disk,
// the file-size limit, a descriptor that takes no writes).
constexpr int kExitWriteFailed = kExitBadFieldSize;

// Writes the message of a failed allocation, without allocating; returns
// kExitOutOfMemory.
int ReportOutOfMemory(LineSink& err);

// Writes "kivo_worker: could not write <what>: <the error's text>" without
// allocating, followed by what stays of the line in the output when
// anything does (`left`): "; the output ends in a partial line", or
// "; the output holds a partial line, followed by what another writer has
// added". Returns kExitWriteFailed.
int ReportWriteFailure(LineSink& err, std::string_view what, int error, TLeftBehind left);

// The whole worker for an argument list (program name first); returns the
// exit status.
int RunWorker(const std::vector<std::string>& args, WorkerIo& io);
